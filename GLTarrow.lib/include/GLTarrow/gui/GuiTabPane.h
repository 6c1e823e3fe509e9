// A framed view that shows one of several content panes, chosen by a row of tab buttons.
#pragma once

#include <GLTarrow/gui/GuiContainer.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/Pointer.h>

namespace Tarrow {

class GuiDropDownList;
class GuiPane;

/**
 The selected tab is an int id bound through a Pointer (the pane's own id when the binding is
 null), so the program reads and sets the selection like any other value: the content pane whose
 id equals the bound value is shown from the next frame on. The tabs are tool-style radio
 buttons over that value; when their row is wider than the pane, a drop-down list of the captions
 takes its place (its index is the bound value itself).
*/
class GuiTabPane : public GuiContainer {
public:
    explicit GuiTabPane(GuiContainer* parent, const Pointer<int>& index = Pointer<int>());
    ~GuiTabPane() override;

    void setRect(const Rect2D& r) override;
    void findControlUnderMouse(const Vector2& point, GuiControl*& control) override;
    void render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const override;

    /** The content pane of a new tab; id -1 means the number of tabs so far. */
    GuiPane* addTab(const GuiText& caption, int id = -1);
    /** Fits every content pane, the view pane, then the tab pane around the view pane. */
    virtual void pack();

    int numTabs() const { return m_contentPaneArray.size(); }
    GuiPane* contentPane(int i) const { return m_contentPaneArray[i]; }
    int tabId(int i) const { return m_tabIdArray[i]; }
    int selectedTabId() const { return m_indexValue.getValue(); }
    void setSelectedTabId(int id) { m_indexValue.setValue(id); }
    GuiPane* tabButtonPane() const { return m_tabButtonPane; }
    GuiDropDownList* tabDropDown() const { return m_tabDropDown; }
    GuiPane* viewPane() const { return m_viewPane; }

private:
    /** Shows the selected content pane and the tab bar or the list, whichever fits. */
    void updateVisibility() const;

    int m_myInt = 0;
    GuiPane* m_tabButtonPane = nullptr;
    GuiDropDownList* m_tabDropDown = nullptr;
    GuiPane* m_viewPane = nullptr;
    Array<int> m_tabIdArray;
    Array<GuiPane*> m_contentPaneArray;
    Pointer<int> m_indexValue;
};

} // namespace Tarrow
