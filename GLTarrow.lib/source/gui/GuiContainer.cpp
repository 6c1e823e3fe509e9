// Containers: client rectangles, growth to fit the children, and child-event climbing.
#include <GLTarrow/gui/GuiContainer.h>

#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/widget/WidgetManager.h>

#include <algorithm>

namespace Tarrow {

namespace {

// The climb starts at the control's own parent. A control with no parent reports the event as not
// handled.
bool offerToContainers(const TEvent& event) {
    GuiContainer* container = event.gui.control->parent();
    return container != nullptr && container->onChildControlEvent(event);
}

// The widget manager, a layer below, routes a control's events through its containers by this.
[[maybe_unused]] const bool s_containerRouteInstalled =
    (WidgetManager::setContainerEventRoute(offerToContainers), true);

} // namespace

GuiContainer::GuiContainer(GuiContainer* parent, const GuiText& caption) : GuiControl(parent, caption) {}

GuiContainer::GuiContainer(GuiWindow* window, const GuiText& caption) : GuiControl(window, caption) {}

// A plain container has no frame: its drawn, clickable and client rectangles are all the same.
void GuiContainer::setRect(const Rect2D& r) {
    m_rect = r;
    m_clickRect = r;
    m_clientRect = r;
}

// Only ever grows, and keeps the frame thickness. Example: a rect of 100x50 with a 90x40 client
// and extent (120, 30) gives a 120x40 client and a 130x50 rect. An empty rect is anchored at the
// origin.
void GuiContainer::increaseBounds(const Vector2& extent) {
    const float clientWidth = m_clientRect.width();
    const float clientHeight = m_clientRect.height();
    if (clientWidth >= extent.x && clientHeight >= extent.y) {
        return;
    }
    const Vector2 newClient(std::max(clientWidth, extent.x), std::max(clientHeight, extent.y));
    const Vector2 frame(m_rect.width() - clientWidth, m_rect.height() - clientHeight);
    const Vector2 corner = m_rect.isEmpty() ? Vector2(0.0f, 0.0f) : m_rect.min();
    setRect(Rect2D::xyxy(corner, corner + newClient + frame));

    // When the parent lets content outgrow it, the growth stops here. Otherwise the new far corner
    // is passed to the parent, or to the window at the top.
    if (m_parent != nullptr && m_parent->letsContentOutgrow()) {
        return;
    }
    const Vector2 reach = m_rect.max();
    if (m_parent != nullptr) {
        m_parent->increaseBounds(reach);
    } else if (m_window != nullptr) {
        m_window->increaseBounds(reach);
    }
}

// By default a container does not handle child events but passes them to its parent. At the top of
// the chain the answer is false.
bool GuiContainer::onChildControlEvent(const TEvent& event) {
    return m_parent != nullptr && m_parent->onChildControlEvent(event);
}

} // namespace Tarrow
