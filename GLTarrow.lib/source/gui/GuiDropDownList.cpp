// Drop-down lists and the menus they open: selection by keys and by menu, keeping the menu inside
// the OS window, and scrolling menus for lists longer than the window.
#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiMenu.h>

#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gui/GuiContainer.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiScrollPane.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/OSWindow.h>
#include <GLTarrow/window/TKey.h>

#include <algorithm>
#include <limits>

namespace Tarrow {

namespace {

// Pixels counted per menu row when the menu decides whether all its rows fit on the OS window.
constexpr float menuItemHeight = 25.0f;

// A point in a control's own coordinates (relative to its corner) in OS-window coordinates,
// through the client areas of its containers and its window.
Vector2 controlToOSWindow(const GuiControl& control, const Vector2& point) {
    // Example: point (10, 30) in a control at (20, 40), inside a pane whose client corner is (5,
    // 5), in a window whose client corner is (100, 60), gives (135, 135).
    Vector2 result = point + control.rect().min();
    for (const GuiContainer* c = control.parent(); c != nullptr; c = c->parent()) {
        result += c->clientRect().min();
    }
    if (control.window() != nullptr) {
        result += control.window()->clientRect().min();
    }
    return result;
}

// The size of the OS window a menu opens on: the superior's, else the current device's.
bool osWindowSize(const std::shared_ptr<GuiWindow>& superior, Vector2& size) {
    // Tries the superior's OS window first, then the current device's. When neither exists, size
    // is left untouched and false is returned, so callers preset size to infinity as the "no
    // limit" value.
    const OSWindow* osWindow = superior != nullptr ? superior->window() : nullptr;
    if (osWindow == nullptr && RenderDevice::current() != nullptr) {
        osWindow = RenderDevice::current()->window();
    }
    if (osWindow == nullptr) {
        return false;
    }
    size = Vector2(float(osWindow->width()), float(osWindow->height()));
    return true;
}

} // namespace

// ---- Drop-down list ---------------------------------------------------------------------------------

GuiDropDownList::GuiDropDownList(GuiContainer* parent, const GuiText& caption, const Pointer<int>& indexValue,
                                 const Array<GuiText>& items, const Pointer<Array<std::string>>& listValue,
                                 const Callback& actionCallback)
    : GuiControl(parent, caption), m_indexValue(indexValue.isNull() ? Pointer<int>(&m_myInt) : indexValue),
      m_items(items), m_listValue(listValue), m_actionCallback(actionCallback) {}

// The shown menu was given this list as its event source, so it is hidden and removed from the
// widget manager before the list goes away.
GuiDropDownList::~GuiDropDownList() {
    dropMenu();
}

void GuiDropDownList::setRect(const Rect2D& r) {
    m_rect = r;
    const std::shared_ptr<GuiTheme> t = theme();
    // Without a theme the click area is just the rectangle; with one, the theme widens it using
    // the caption width.
    m_clickRect = t != nullptr ? t->dropDownListToClickBounds(r, m_captionWidth) : r;
}

int GuiDropDownList::selectedIndex() const {
    if (m_items.size() == 0) {
        return -1;
    }
    // The bound value is clamped on read, not stored. With 3 items, a bound 7 reads as 2 and a
    // bound -4 reads as 0. An empty list reads -1.
    return std::clamp(m_indexValue.getValue(), 0, m_items.size() - 1);
}

const GuiText& GuiDropDownList::selectedValue() const {
    // A static empty text lets an empty list still return a reference.
    static const GuiText empty;
    const int i = selectedIndex();
    return i < 0 ? empty : m_items[i];
}

void GuiDropDownList::clampBoundIndex() {
    // Writes the clamped index back into the bound value; with no items this stores -1.
    m_indexValue.setValue(selectedIndex());
}

// The menu's labels are built from the items when the menu is created, so each change to the items
// drops it. menu() builds a fresh one on next use.
void GuiDropDownList::dropMenu() {
    if (m_menu != nullptr && m_menu->showing()) {
        m_menu->hide();
    }
    m_menu.reset();
}

void GuiDropDownList::append(const GuiText& item) {
    dropMenu();
    m_items.append(item);
}

void GuiDropDownList::clear() {
    dropMenu();
    m_items.clear();
    // Stores 0 even though the list is now empty; selectedIndex() still reads -1 until items are
    // added.
    m_indexValue.setValue(0);
}

void GuiDropDownList::setList(const Array<GuiText>& items) {
    dropMenu();
    m_items = items;
    // Keeps the old index where it is still valid, clamped into the new list's range.
    m_indexValue.setValue(selectedIndex());
}

void GuiDropDownList::setList(const Array<std::string>& items) {
    Array<GuiText> texts;
    for (int i = 0; i < items.size(); ++i) {
        texts.append(GuiText(items[i]));
    }
    setList(texts);
}

// The first item with matching text wins; with no match, the index is left unchanged.
void GuiDropDownList::setSelectedValue(const std::string& value) {
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].text() == value) {
            m_indexValue.setValue(i);
            return;
        }
    }
}

bool GuiDropDownList::containsValue(const std::string& value) const {
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].text() == value) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<GuiMenu> GuiDropDownList::menu() {
    if (m_menu == nullptr) {
        // The menu is created lazily and cached. It keeps a pointer to m_items and shares the
        // bound index, so its choices write straight into this list's selection.
        m_menu = GuiMenu::create(theme(), &m_items, m_indexValue);
    }
    return m_menu;
}

void GuiDropDownList::showMenu() {
    // The menu is added to the window's widget manager, so without a window or manager nothing
    // opens.
    if (m_window == nullptr || m_window->manager() == nullptr) {
        return;
    }
    const Rect2D click = m_clickRect;
    const float h = click.isEmpty() ? 0.0f : click.height();
    // The menu's corner sits 10 pixels right of the click area's left edge and 10 pixels below its
    // bottom, measured from the control's corner. Example: a click area from (20, 0) to (150, 24)
    // on a control at (0, 0) gives (30, 34), which is then converted to OS-window coordinates.
    const Vector2 below(click.x0() - m_rect.x0() + 10.0f, h + 10.0f + click.y0() - m_rect.y0());
    // show() takes owning pointers, so the raw manager and window pointers are turned into shared
    // ones.
    const std::shared_ptr<WidgetManager> manager = m_window->manager()->sharedThis<WidgetManager>();
    menu()->show(manager, m_window->sharedThis<GuiWindow>(), this, controlToOSWindow(*this, below), false,
                 m_actionCallback);
}

void GuiDropDownList::render(RenderDevice*, const std::shared_ptr<GuiTheme>& theme) const {
    if (m_visible) {
        // The list draws highlighted while it is focused or under the mouse.
        theme->renderDropDownList(m_rect, m_enabled, focused() || mouseOver(), false, selectedValue(), m_caption,
                                  m_captionWidth);
    }
}

bool GuiDropDownList::onEvent(const TEvent& event) {
    if (!m_visible) {
        return false;
    }
    if (event.type == TEventType::MOUSE_BUTTON_DOWN) {
        // A press opens the menu only if it is not already showing, and the press is consumed
        // either way.
        const std::shared_ptr<GuiMenu> m = menu();
        if (!m->showing()) {
            showMenu();
        }
        return true;
    }
    // Arrow keys change the selection without opening the menu and wrap at both ends: with 4
    // items, Up at 0 gives 3 and Down at 3 gives 0. Each step runs the callback and fires
    // GUI_ACTION.
    if (event.type == TEventType::KEY_DOWN && (event.key.sym == TKey::UP || event.key.sym == TKey::DOWN)) {
        // Clamping first means an out-of-range bound value steps from the nearest valid item.
        clampBoundIndex();
        const int i = m_indexValue.getValue();
        const int n = m_items.size();
        if (event.key.sym == TKey::UP) {
            m_indexValue.setValue(i < 1 ? n - 1 : i - 1);
        } else {
            m_indexValue.setValue(i < n - 1 ? i + 1 : 0);
        }
        m_actionCallback.execute();
        fireEvent(TEventType::GUI_ACTION);
        return true;
    }
    return false;
}

// ---- Menu -------------------------------------------------------------------------------------------

std::shared_ptr<GuiMenu> GuiMenu::create(const std::shared_ptr<GuiTheme>& theme, const Array<GuiText>* items,
                                         const Pointer<int>& indexValue) {
    // The menu starts 120 pixels wide and zero high; pack in the constructor sets its final size.
    return std::shared_ptr<GuiMenu>(new GuiMenu(theme, Rect2D::xyxy(0.0f, 0.0f, 120.0f, 0.0f), items, indexValue));
}

GuiMenu::GuiMenu(const std::shared_ptr<GuiTheme>& theme, const Rect2D& rect, const Array<GuiText>* items,
                 const Pointer<int>& indexValue)
    : GuiWindow(GuiText(), theme, rect, GuiTheme::WindowStyle::MENU, CLOSE_NONE), m_items(items),
      m_indexValue(indexValue) {
    // The height is preset to infinity, so when no OS window is known the menu never scrolls.
    Vector2 screen(0.0f, std::numeric_limits<float>::infinity());
    osWindowSize(nullptr, screen);
    const int n = count();
    GuiPane* container = pane();
    // A scroll pane is used when all rows plus the 4-pixel border would not fit. On a 600-pixel
    // window, 24 items need 604 pixels and scroll, while 23 need 579 and do not.
    if (float(n) * menuItemHeight + 4.0f >= screen.y) {
        // Without the text-box border: its white field would cover the highlight drawn beneath the labels.
        m_innerScrollPane = pane()->addScrollPane(true, false, 1);
        m_innerScrollPane->setPosition(Vector2(0.0f, 0.0f));
        // The scroll pane takes the window height minus the same 4-pixel border.
        m_innerScrollPane->setHeight(screen.y - 4.0f);
        container = m_innerScrollPane->viewPane();
    }
    container->setHeight(0.0f);
    for (int i = 0; i < n; ++i) {
        m_labels.append(container->addLabel((*m_items)[i], TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE));
    }
    if (m_innerScrollPane != nullptr) {
        // The inner pane is packed first, then the window is packed around it.
        m_innerScrollPane->pack();
    }
    GuiWindow::pack();
    // Every row is an item across the whole menu, not only where its text is.
    const float rowWidth = container->clientRect().isEmpty() ? 0.0f : container->clientRect().width();
    for (int i = 0; i < m_labels.size(); ++i) {
        // Labels are widened to the container's right edge but never narrowed.
        m_labels[i]->setWidth(std::max(m_labels[i]->rect().width(), rowWidth - m_labels[i]->rect().x0()));
    }
    // The highlight starts on the bound index.
    m_highlightIndex = m_indexValue.getValue();
}

GuiMenu::~GuiMenu() = default;

bool GuiMenu::showing() const {
    const std::shared_ptr<WidgetManager> manager = m_shownManager.lock();
    // A menu is showing only while visible and still held by the manager it was last shown on. The
    // manager is held weakly, so once that manager is gone the menu reads as not showing.
    return visible() && manager != nullptr && manager->contains(std::const_pointer_cast<GuiMenu>(sharedThis<GuiMenu>()));
}

void GuiMenu::show(const std::shared_ptr<WidgetManager>& manager, const std::shared_ptr<GuiWindow>& superior,
                   GuiControl* eventSource, const Vector2& position, bool modal,
                   const GuiControl::Callback& actionCallback) {
    m_actionCallback = actionCallback;
    // The superior and the manager are kept as weak references; hide() and fire() lock them before
    // use.
    m_superior = superior;
    m_eventSource = eventSource;
    m_shownManager = manager;
    const std::shared_ptr<GuiMenu> self = sharedThis<GuiMenu>();
    // A non-modal menu joins the manager before it is positioned; a modal menu is shown through
    // showModal instead.
    if (!modal && manager != nullptr) {
        manager->add(self);
    }
    Vector2 screen(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    osWindowSize(superior, screen);
    const Vector2 size = rect().extent();
    // Each axis is clamped so the whole menu stays on the OS window, and clamped to 0 when the
    // menu is larger than the window. Example: a 120×200 menu asked at (700, 500) on an 800×600
    // window moves to (680, 400). An unknown window leaves the position as asked, apart from
    // negatives, which become 0.
    moveTo(Vector2(std::max(0.0f, std::min(position.x, screen.x - size.x)),
                   std::max(0.0f, std::min(position.y, screen.y - size.y))));
    if (modal) {
        OSWindow* osWindow = superior != nullptr ? superior->window() : nullptr;
        if (osWindow == nullptr && RenderDevice::current() != nullptr) {
            osWindow = RenderDevice::current()->window();
        }
        if (osWindow != nullptr) {
            // When no OS window is found, a modal menu is not shown at all.
            showModal(osWindow, MODAL_FADE);
        }
        return;
    }
    setVisible(true);
    if (manager != nullptr) {
        // The menu takes focus here, and onEvent relies on it: once focus moves elsewhere, the
        // menu hides.
        manager->setFocusedWidget(self, true);
    }
}

void GuiMenu::hide() {
    // Focus returns to the superior only if it still exists, and the superior reference is dropped
    // either way.
    setVisible(false);
    const std::shared_ptr<WidgetManager> manager = m_shownManager.lock();
    if (manager != nullptr) {
        manager->remove(sharedThis<GuiMenu>());
        if (const std::shared_ptr<GuiWindow> superior = m_superior.lock()) {
            manager->setFocusedWidget(superior, true);
        }
    }
    m_superior.reset();
}

// Events go through the manager the menu was shown on, or through the menu itself when that
// manager is gone.
void GuiMenu::fire(TEventType type) {
    TEvent event;
    event.gui.type = type;
    event.gui.control = m_eventSource;
    if (const std::shared_ptr<WidgetManager> manager = m_shownManager.lock()) {
        manager->fireEvent(event);
    } else {
        fireEvent(event);
    }
}

// The order matters: the index is stored, the callback runs, GUI_ACTION fires, and only then does
// the menu hide. So the callback sees the new index while the menu is still showing.
void GuiMenu::choose(int index) {
    m_indexValue.setValue(index);
    m_actionCallback.execute();
    fire(TEventType::GUI_ACTION);
    hide();
}

Vector2 GuiMenu::labelOrigin() const {
    // Labels' rectangles are relative to their pane; adding this origin brings them into the same
    // coordinates as the menu's clientRect() and the mouse position.
    Vector2 origin = clientRect().min();
    const GuiContainer* above = nullptr;
    if (m_innerScrollPane != nullptr) {
        // The view pane's own position follows the offsets only when drawn; ask the scroll pane.
        origin += m_innerScrollPane->viewOrigin();
        above = m_innerScrollPane;
    } else {
        // Without scrolling, the labels sit directly in the pane, so the pane's client corner and
        // those of every container above it are added.
        origin += pane()->clientRect().min();
        above = pane()->parent();
    }
    for (const GuiContainer* c = above; c != nullptr; c = c->parent()) {
        origin += c->clientRect().min();
    }
    return origin;
}

int GuiMenu::labelIndexUnderMouse(const Vector2& point) const {
    // Returns the first label whose rectangle holds the point, or -1 for a point between or
    // outside the labels.
    const Vector2 p = point - labelOrigin();
    for (int i = 0; i < m_labels.size(); ++i) {
        if (m_labels[i]->rect().contains(p)) {
            return i;
        }
    }
    return -1;
}

bool GuiMenu::onEvent(const TEvent& event) {
    if (!visible()) {
        return false;
    }
    const int n = count();
    switch (event.type) {
    case TEventType::KEY_DOWN:
        switch (event.key.sym) {
        case TKey::RETURN: choose(m_highlightIndex); return true;
        case TKey::ESCAPE:
            fire(TEventType::GUI_CANCEL);
            hide();
            return true;
        case TKey::UP:
            // Up and Down wrap, and they write the bound index at once, so the list shows the new
            // item before Return is pressed.
            m_highlightIndex = m_highlightIndex < 1 ? n - 1 : m_highlightIndex - 1;
            m_indexValue.setValue(m_highlightIndex);
            return true;
        case TKey::DOWN:
            m_highlightIndex = m_highlightIndex < n - 1 ? m_highlightIndex + 1 : 0;
            m_indexValue.setValue(m_highlightIndex);
            return true;
        default: break;
        }
        break;
    case TEventType::MOUSE_BUTTON_DOWN: {
        const Vector2 p = event.mousePosition();
        // A press outside the client area cancels and closes the menu.
        if (!clientRect().contains(p)) {
            fire(TEventType::GUI_CANCEL);
            hide();
            // The press also reaches whatever lies below the menu.
            return false;
        }
        const int i = labelIndexUnderMouse(p);
        if (i >= 0) {
            choose(i);
            return true;
        }
        break;
    }
    case TEventType::MOUSE_MOTION:
        if (clientRect().contains(event.mousePosition())) {
            // Motion over a gap between rows sets the highlight to -1, and render then draws no
            // bar.
            m_highlightIndex = labelIndexUnderMouse(event.mousePosition());
        }
        break;
    default: break;
    }
    // Events not returned above also get the window's own handling.
    const bool consumed = GuiWindow::onEvent(event);
    // If that handling, or anything else, has moved focus to another widget, the menu hides
    // itself.
    if (visible() && manager() != nullptr && manager()->focusedWidget().get() != this) {
        hide();
    }
    return consumed;
}

void GuiMenu::render(RenderDevice* renderDevice) const {
    const std::shared_ptr<GuiTheme>& t = theme();
    t->beginRendering(renderDevice);
    t->renderWindow(rect(), focused(), false, false, false, caption(), GuiTheme::WindowStyle::MENU);
    t->pushClientRect(clientRect());
    if (m_highlightIndex >= 0 && m_highlightIndex < m_labels.size()) {
        const GuiLabel* label = m_labels[m_highlightIndex];
        // The bar's top in client coordinates is the label origin's offset from the client corner
        // plus the label's own top.
        const float top = (labelOrigin() - clientRect().min()).y + label->rect().y0();
        Rect2D bar = Rect2D::xywh(0.0f, top, clientRect().width(), label->rect().height());
        if (m_innerScrollPane != nullptr) {
            // Only where the labels show.
            const Rect2D viewport = m_innerScrollPane->viewportBounds();
            // Intersecting with the viewport means a row scrolled out of view draws nothing, and a
            // row partly in view draws only its visible part.
            bar = bar.intersect(Rect2D::xywh(m_innerScrollPane->rect().min() + viewport.min(), viewport.extent()));
        }
        if (!bar.isEmpty()) {
            t->renderSelection(bar);
        }
    }
    // The labels are drawn after the bar so their text sits on top of it.
    pane()->render(renderDevice, t);
    t->popClientRect();
    t->endRendering();
}

} // namespace Tarrow
