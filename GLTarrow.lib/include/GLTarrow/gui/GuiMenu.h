// A small frameless window listing items as labels, for drop-down lists and pop-up choices.
#pragma once

#include <GLTarrow/gui/GuiControl.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/Pointer.h>

#include <memory>

namespace Tarrow {

class GuiLabel;
class GuiScrollPane;

/**
 Highlights the item under the mouse or chosen with the arrow keys (which also write the index at
 once). Return or a click on an item chooses: the index is written, the callback runs and
 GUI_ACTION fires. Escape, a press outside, or the loss of the focus dismisses it with GUI_CANCEL
 (a press outside still reaches what lies below). Events name the event source given to show().
 Too many items for the window's height go into a scrolling pane.
*/
class GuiMenu : public GuiWindow {
public:
    /** The items are not copied: the menu must not outlive a change of them. */
    static std::shared_ptr<GuiMenu> create(const std::shared_ptr<GuiTheme>& theme, const Array<GuiText>* items,
                                           const Pointer<int>& indexValue);
    ~GuiMenu() override;

    void render(RenderDevice* renderDevice) const override;
    bool onEvent(const TEvent& event) override;

    /**
     Adds the menu to the manager at position (OS-window coordinates) pushed back inside the OS
     window, focuses it and shows it, or runs it modally on the superior's OS window.
    */
    virtual void show(const std::shared_ptr<WidgetManager>& manager, const std::shared_ptr<GuiWindow>& superior,
                      GuiControl* eventSource, const Vector2& position, bool modal = false,
                      const GuiControl::Callback& actionCallback = GuiControl::Callback());
    /** Hides the menu, leaves the manager and gives the focus back to the superior. */
    void hide();
    /** Whether the menu is shown under a manager. */
    bool showing() const;

    int highlightedIndex() const { return m_highlightIndex; }
    /** The label of the item under a point in OS-window coordinates, or -1. */
    int labelIndexUnderMouse(const Vector2& point) const;
    int numLabels() const { return m_labels.size(); }
    GuiLabel* label(int i) const { return m_labels[i]; }
    /** The scrolling pane holding the labels when they do not fit the window; null otherwise. */
    GuiScrollPane* innerScrollPane() const { return m_innerScrollPane; }

protected:
    GuiMenu(const std::shared_ptr<GuiTheme>& theme, const Rect2D& rect, const Array<GuiText>* items,
            const Pointer<int>& indexValue);

private:
    /** Writes the index, runs the callback, fires GUI_ACTION and hides. */
    void choose(int index);
    void fire(TEventType type);
    int count() const { return m_items != nullptr ? m_items->size() : 0; }
    /** Where the labels' container sits relative to the OS window. */
    Vector2 labelOrigin() const;

    GuiControl::Callback m_actionCallback;
    GuiControl* m_eventSource = nullptr;
    const Array<GuiText>* m_items;
    Array<GuiLabel*> m_labels;
    Pointer<int> m_indexValue;
    std::weak_ptr<GuiWindow> m_superior;
    std::weak_ptr<WidgetManager> m_shownManager;
    GuiScrollPane* m_innerScrollPane = nullptr;
    int m_highlightIndex = -1;
};

} // namespace Tarrow
