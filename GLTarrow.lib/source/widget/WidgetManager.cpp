// Widget stacking, focus, deferred changes, event routing and the per-frame fan-out.
#include <GLTarrow/widget/WidgetManager.h>

#include <GLTarrow/window/OSWindow.h>

#include <algorithm>

namespace Tarrow {

namespace {

// Events of these types reach every widget, whatever earlier widgets return. All other types stop
// at the first widget that consumes them.
bool isBroadcast(TEventType type) {
    const int code = static_cast<int>(type);
    return type == TEventType::MOUSE_MOTION || code == 7 || code == 8 || code == 9;
}

// Relies on GUI_DOWN through GUI_CANCEL being contiguous in the enum, inclusive at both ends.
bool isContainerEvent(TEventType type) {
    return type >= TEventType::GUI_DOWN && type <= TEventType::GUI_CANCEL;
}

// There is one route for the whole process, shared by every manager. Null means container events
// go straight to the window.
WidgetManager::ContainerEventRoute s_containerEventRoute = nullptr;

} // namespace

void WidgetManager::setContainerEventRoute(ContainerEventRoute route) {
    s_containerEventRoute = route;
}

std::shared_ptr<WidgetManager> WidgetManager::create(OSWindow* window) {
    return std::shared_ptr<WidgetManager>(new WidgetManager(window));
}

WidgetManager::~WidgetManager() = default;

// A linear search by pointer identity; -1 when the widget is absent.
int WidgetManager::findIndex(const std::shared_ptr<Widget>& widget) const {
    for (int i = 0; i < m_widgets.size(); ++i) {
        if (m_widgets[i] == widget) {
            return i;
        }
    }
    return -1;
}

void WidgetManager::add(const std::shared_ptr<Widget>& widget) {
    // While a walk or dispatch holds the lock, every change is queued and replayed in order by
    // processDelayedEvents, so the list never changes under an index loop.
    if (m_locked) {
        m_delayedEvents.append(DelayedEvent{DelayedKind::ADD, widget});
        return;
    }
    // Null and duplicate widgets are ignored. For a queued add this is checked when the add is
    // replayed, not when it is queued.
    if (widget == nullptr || findIndex(widget) != -1) {
        return;
    }
    // With [A, B, F] and F focused, adding W gives [A, B, W, F].
    if (m_focusedWidget != nullptr && m_widgets.size() > 0 && m_widgets.last() == m_focusedWidget) {
        // The focused widget stays on top.
        m_widgets.last() = widget;
        m_widgets.append(m_focusedWidget);
    } else {
        m_widgets.append(widget);
    }
    widget->setManager(this);
}

void WidgetManager::remove(const std::shared_ptr<Widget>& widget) {
    if (m_locked) {
        m_delayedEvents.append(DelayedEvent{DelayedKind::REMOVE, widget});
        return;
    }
    // Focus is dropped even if the widget turns out not to be in the list.
    if (widget != nullptr && m_focusedWidget == widget) {
        m_focusedWidget = nullptr;
    }
    const int index = findIndex(widget);
    if (index == -1) {
        return;
    }
    // Keep the widget alive through its own setManager call even when the list held the last reference.
    // It leaves the list first: a widget that takes others along removes them from this list too.
    const std::shared_ptr<Widget> keep = widget;
    m_widgets.remove(index);
    keep->setManager(nullptr);
    // Depths are renumbered only after the widget has left, so the remaining widgets close the
    // gap.
    updateWidgetDepths();
}

void WidgetManager::clear() {
    if (m_locked) {
        m_delayedEvents.append(DelayedEvent{DelayedKind::CLEAR, nullptr});
        return;
    }
    m_widgets.clear(true);
    m_focusedWidget = nullptr;
}

bool WidgetManager::contains(const std::shared_ptr<Widget>& widget) const {
    // Answers as the list will stand after the queued changes. Scanning newest first, a pending
    // add means yes, while a pending remove stops the scan and leaves the answer to the current
    // list.
    for (int i = m_delayedEvents.size() - 1; i >= 0; --i) {
        const DelayedEvent& delayed = m_delayedEvents[i];
        if (delayed.widget == widget) {
            if (delayed.kind == DelayedKind::ADD) {
                return true;
            }
            if (delayed.kind == DelayedKind::REMOVE) {
                break;
            }
        }
    }
    return findIndex(widget) != -1;
}

void WidgetManager::setFocusedWidget(const std::shared_ptr<Widget>& widget, bool bringToFront) {
    if (m_locked) {
        m_delayedEvents.append(DelayedEvent{
            bringToFront ? DelayedKind::SET_FOCUS_AND_MOVE_TO_FRONT : DelayedKind::SET_FOCUS, widget});
        return;
    }
    if (widget != nullptr && bringToFront) {
        // A widget that is not in the list is focused but not added.
        const int index = findIndex(widget);
        if (index != -1) {
            m_widgets.remove(index);
            m_widgets.append(widget);
            updateWidgetDepths();
        }
    }
    // Focus is set even for null, which clears it, and for a widget that is not in the list.
    m_focusedWidget = widget;
}

void WidgetManager::defocusWidget(const std::shared_ptr<Widget>& widget) {
    if (m_locked) {
        m_delayedEvents.append(DelayedEvent{DelayedKind::DEFOCUS, widget});
        return;
    }
    if (m_focusedWidget != nullptr && m_focusedWidget == widget) {
        m_focusedWidget = nullptr;
    }
}

void WidgetManager::moveWidgetToBack(const std::shared_ptr<Widget>& widget) {
    if (m_locked) {
        m_delayedEvents.append(DelayedEvent{DelayedKind::MOVE_TO_BACK, widget});
        return;
    }
    const int index = findIndex(widget);
    // Index 0 is already at the back and -1 means absent, so both are no-ops.
    if (index > 0) {
        m_widgets.remove(index);
        m_widgets.insert(0, widget);
        updateWidgetDepths();
    }
}

void WidgetManager::updateWidgetDepths() {
    const int n = m_widgets.size();
    for (int i = 0; i < n; ++i) {
        // Depth falls from back to front. With three widgets, indexes 0, 1 and 2 get 0.75, 0.5 and
        // 0.25, so the topmost widget is nearest.
        m_widgets[i]->setDepth(1.0f - float(i + 1) / float(n + 1));
    }
    // A widget that reports a depth of its own moves to its place; ties have no fixed order.
    m_widgets.sort([](const std::shared_ptr<Widget>& a, const std::shared_ptr<Widget>& b) {
        // Sorting by descending depth puts the deepest widget at index 0, so walks from the end
        // reach the nearest widget first.
        return a->depth() > b->depth();
    });
}

void WidgetManager::processDelayedEvents() {
    // Unlocking first makes each replayed call take its immediate path instead of queueing itself
    // again.
    m_locked = false;
    // Applying one change cannot queue another now that the lock is off, so the array is stable.
    for (int i = 0; i < m_delayedEvents.size(); ++i) {
        // A copy, so the widget pointer it holds stays alive through the call it is passed to.
        const DelayedEvent delayed = m_delayedEvents[i];
        switch (delayed.kind) {
        case DelayedKind::CLEAR: clear(); break;
        case DelayedKind::REMOVE: remove(delayed.widget); break;
        case DelayedKind::ADD: add(delayed.widget); break;
        // A plain focus change is applied directly because it needs no reordering.
        case DelayedKind::SET_FOCUS: m_focusedWidget = delayed.widget; break;
        case DelayedKind::SET_FOCUS_AND_MOVE_TO_FRONT: setFocusedWidget(delayed.widget, true); break;
        case DelayedKind::DEFOCUS: defocusWidget(delayed.widget); break;
        case DelayedKind::MOVE_TO_BACK: moveWidgetToBack(delayed.widget); break;
        }
    }
    // Entries are applied in queue order, so an add followed by a remove of the same widget leaves
    // it out.
    m_delayedEvents.clear(false);
}

template <class Function>
void WidgetManager::walkTopDown(Function f) {
    // Walks top down, last index first, with all list changes deferred until the walk ends.
    m_locked = true;
    for (int i = m_widgets.size() - 1; i >= 0; --i) {
        if (const std::shared_ptr<Widget> widget = widgetAt(i)) {
            f(*widget);
        }
    }
    processDelayedEvents();
}

std::shared_ptr<Widget> WidgetManager::widgetAt(int i) const {
    // A walk started from inside another walk unlocks the list when it ends, so the outer walk
    // may find it shorter than when it began.
    return i < m_widgets.size() ? m_widgets[i] : nullptr;
}

void WidgetManager::fireEvent(const TEvent& event) {
    // A container event that names a control is offered to the route first. If the route handles
    // it, the window never sees the event.
    if (isContainerEvent(event.type) && event.gui.control != nullptr && s_containerEventRoute != nullptr &&
        s_containerEventRoute(event)) {
        return;
    }
    if (m_window != nullptr) {
        // Otherwise the event is queued on the window for a later poll.
        m_window->fireEvent(event);
    }
}

bool WidgetManager::onEvent(const TEvent& event) {
    m_locked = true;
    bool consumed = false;
    // For broadcast types the widgets' answers are ignored and the result stays false.
    if (isBroadcast(event.type)) {
        for (int i = m_widgets.size() - 1; i >= 0; --i) {
            if (const std::shared_ptr<Widget> widget = widgetAt(i)) {
                widget->onEvent(event);
            }
        }
    } else {
        // The focused widget is asked first; the walk then skips it.
        const std::shared_ptr<Widget> focused = m_focusedWidget;
        // The focused widget is asked even when it is not in the list.
        consumed = focused != nullptr && focused->onEvent(event);
        for (int i = m_widgets.size() - 1; i >= 0 && !consumed; --i) {
            const std::shared_ptr<Widget> widget = widgetAt(i);
            if (widget != nullptr && widget != focused) {
                consumed = widget->onEvent(event);
            }
        }
    }
    processDelayedEvents();
    return consumed;
}

// Neither manager gives its focused widget priority. The first manager's widgets are asked top
// down, then the second's, but only if none consumed the event.
bool WidgetManager::dispatchEvent(const TEvent& event, const std::shared_ptr<WidgetManager>& manager,
                                  const std::shared_ptr<WidgetManager>& secondManager) {
    // Both managers are locked before either walk, so changes a widget makes to either list are
    // queued.
    manager->m_locked = true;
    if (secondManager != nullptr) {
        secondManager->m_locked = true;
    }
    bool consumed = false;
    for (int i = manager->m_widgets.size() - 1; i >= 0 && !consumed; --i) {
        const std::shared_ptr<Widget> widget = manager->widgetAt(i);
        consumed = widget != nullptr && widget->onEvent(event);
    }
    if (secondManager != nullptr) {
        for (int i = secondManager->m_widgets.size() - 1; i >= 0 && !consumed; --i) {
            const std::shared_ptr<Widget> widget = secondManager->widgetAt(i);
            consumed = widget != nullptr && widget->onEvent(event);
        }
        // The second manager's queued changes are applied before the first's.
        secondManager->processDelayedEvents();
    }
    manager->processDelayedEvents();
    return consumed;
}

void WidgetManager::onPose(Array<std::shared_ptr<Surface>>& posedArray,
                           Array<std::shared_ptr<Surface2D>>& posed2DArray) {
    m_locked = true;
    // Posing runs back to front, index 0 first, unlike the other walks.
    for (int i = 0; i < m_widgets.size(); ++i) {
        const std::shared_ptr<Widget> widget = m_widgets[i];
        widget->onPose(posedArray, posed2DArray);
    }
    processDelayedEvents();
}

void WidgetManager::onSimulation(double realTimeStep, double simulationTimeStep, double idealSimulationTimeStep) {
    walkTopDown([&](Widget& widget) { widget.onSimulation(realTimeStep, simulationTimeStep, idealSimulationTimeStep); });
}

void WidgetManager::onAfterEvents() {
    walkTopDown([](Widget& widget) { widget.onAfterEvents(); });
}

void WidgetManager::onUserInput(UserInput* userInput) {
    walkTopDown([&](Widget& widget) { widget.onUserInput(userInput); });
}

void WidgetManager::onNetwork() {
    walkTopDown([](Widget& widget) { widget.onNetwork(); });
}

void WidgetManager::onAI() {
    walkTopDown([](Widget& widget) { widget.onAI(); });
}

} // namespace Tarrow
