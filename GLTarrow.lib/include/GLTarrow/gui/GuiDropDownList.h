// A control that shows the selected item of a list and opens a menu of all items to change it.
#pragma once

#include <GLTarrow/gui/GuiControl.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/Pointer.h>

#include <memory>
#include <string>

namespace Tarrow {

class GuiMenu;

/**
 Edits an int index bound through a Pointer (its own index when the binding is null). A press
 opens a GuiMenu below the list; Up and Down step through the items without it (wrapping at the
 ends). A choice writes the index, runs the action callback and fires GUI_ACTION. The bound index
 may be anything: it is read clamped to the items.
*/
class GuiDropDownList : public GuiControl {
public:
    /** `listValue` is kept for callers that bind a list of strings; the control never reads it. */
    GuiDropDownList(GuiContainer* parent, const GuiText& caption, const Pointer<int>& indexValue,
                    const Array<GuiText>& items, const Pointer<Array<std::string>>& listValue = Pointer<Array<std::string>>(),
                    const Callback& actionCallback = Callback());
    /** Hides a menu that is still showing: it refers to this list and its items. */
    ~GuiDropDownList() override;

    /** The click rectangle is the list box right of the caption. */
    void setRect(const Rect2D& r) override;
    void render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const override;
    bool onEvent(const TEvent& event) override;

    /** -1 for an empty list, else the bound index clamped to the items. */
    int selectedIndex() const;
    /** The item at selectedIndex(); an empty text for an empty list. */
    const GuiText& selectedValue() const;
    void setSelectedIndex(int index) { m_indexValue.setValue(index); }

    void append(const GuiText& item);
    /** Removes every item and selects 0. */
    void clear();
    /** Replaces the items by plain texts and writes the clamped index (-1 when empty). */
    void setList(const Array<std::string>& items);
    void setList(const Array<GuiText>& items);
    /** Selects the first item whose text equals value; nothing when none does. */
    void setSelectedValue(const std::string& value);
    bool containsValue(const std::string& value) const;

    int numItems() const { return m_items.size(); }
    const GuiText& item(int i) const { return m_items[i]; }
    const Array<GuiText>& items() const { return m_items; }

    /** The menu of the items, made on first use and again after the items change. */
    std::shared_ptr<GuiMenu> menu();
    /** Opens the menu 10 pixels right of the list box's left edge and 10 below its bottom edge. */
    void showMenu();

private:
    /** Hides the menu when it is showing and forgets it: it points into the old items. */
    void dropMenu();
    /** Writes selectedIndex() back: the arrow keys start from a valid index. */
    void clampBoundIndex();

    std::shared_ptr<GuiMenu> m_menu;
    Pointer<int> m_indexValue;
    int m_myInt = 0;
    Array<GuiText> m_items;
    Pointer<Array<std::string>> m_listValue;
    Callback m_actionCallback;
};

} // namespace Tarrow
