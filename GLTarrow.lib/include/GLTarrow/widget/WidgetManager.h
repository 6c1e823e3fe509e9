// The application's widgets in stacking order, with focus, event routing and the per-frame fan-out.
#pragma once

#include <GLTarrow/widget/Widget.h>

#include <memory>

namespace Tarrow {

/**
 Keeps widgets in stacking order (index 0 at the back, the last on top) and owns one reference
 to each. While it walks its list it is locked: add, remove, clear, focus changes and moves
 requested meanwhile (also by the widgets being walked, about themselves) are queued and applied
 in order when the walk ends, so the list never changes under a walk.
*/
class WidgetManager : public Widget {
public:
    static std::shared_ptr<WidgetManager> create(OSWindow* window);

    ~WidgetManager() override;

    /** Adds on top, but below the focused widget when that one is on top. A widget already present is ignored. */
    void add(const std::shared_ptr<Widget>& widget);

    /** Removes the widget (and its focus); the others keep their order. */
    void remove(const std::shared_ptr<Widget>& widget);

    /** Empties the list and clears the focus. */
    void clear();

    /** Whether the widget is present, counting adds and removes still waiting for a walk to end. */
    bool contains(const std::shared_ptr<Widget>& widget) const;

    /** Focuses the widget (null clears the focus), optionally moving it on top. */
    void setFocusedWidget(const std::shared_ptr<Widget>& widget, bool bringToFront = true);

    /** Clears the focus when this widget holds it. */
    void defocusWidget(const std::shared_ptr<Widget>& widget);

    void moveWidgetToBack(const std::shared_ptr<Widget>& widget);

    std::shared_ptr<Widget> focusedWidget() const { return m_focusedWidget; }

    /** Number of widgets in the list and the widget at a stacking position (0 at the back). */
    int size() const { return m_widgets.size(); }
    const std::shared_ptr<Widget>& operator[](int i) const { return m_widgets[i]; }

    OSWindow* window() const override { return m_window; }

    /**
     Routes a widget's own event: a GUI event of types GUI_DOWN to GUI_CANCEL is offered first to
     the firing control's container; everything not consumed there goes to the window's queue.
    */
    void fireEvent(const TEvent& event) override;

    /**
     Offers a GUI event to the containers above its control and says whether one consumed it. The
     GUI toolkit, which defines containers and sits above this layer, installs it.
    */
    using ContainerEventRoute = bool (*)(const TEvent& event);
    static void setContainerEventRoute(ContainerEventRoute route);

    /**
     Mouse motion (and codes 7-9) goes to every widget and is never consumed. Other events go to the
     focused widget first, then to the rest from the top down until one consumes them. The loops
     route window events with dispatchEvent instead.
    */
    bool onEvent(const TEvent& event) override;

    /** Back to front. */
    void onPose(Array<std::shared_ptr<Surface>>& posedArray, Array<std::shared_ptr<Surface2D>>& posed2DArray) override;

    /** The rest of the fan-outs run from the top down. */
    void onSimulation(double realTimeStep, double simulationTimeStep, double idealSimulationTimeStep) override;
    void onAfterEvents() override;
    void onUserInput(UserInput* userInput) override;
    void onNetwork() override;
    void onAI() override;

    /**
     Offers the event to the widgets from the top down, regardless of focus and type, until one
     consumes it; then those of `secondManager`, when given. Returns whether a widget consumed it.
     The application's main loop and a modal window's loop route every window event this way.
    */
    static bool dispatchEvent(const TEvent& event, const std::shared_ptr<WidgetManager>& manager,
                              const std::shared_ptr<WidgetManager>& secondManager = nullptr);

private:
    enum class DelayedKind : int32_t {
        CLEAR = 0,
        REMOVE = 1,
        ADD = 2,
        SET_FOCUS = 3,
        SET_FOCUS_AND_MOVE_TO_FRONT = 4,
        DEFOCUS = 5,
        MOVE_TO_BACK = 6
    };

    struct DelayedEvent {
        DelayedKind kind = DelayedKind::CLEAR;
        std::shared_ptr<Widget> widget;
    };

    explicit WidgetManager(OSWindow* window) : m_window(window) {}

    /** Unlocks, then applies the queued changes in order. */
    void processDelayedEvents();

    /** Gives the widget at index i 1 - (i+1)/(n+1), then sorts by reported depth, deepest first. */
    void updateWidgetDepths();

    int findIndex(const std::shared_ptr<Widget>& widget) const;

    /** The widget at a walk position, or null when the list has become shorter than that. */
    std::shared_ptr<Widget> widgetAt(int i) const;

    /** Calls f on each widget from the top down (or back to front) while locked, then applies the queue. */
    template <class Function>
    void walkTopDown(Function f);

    Array<std::shared_ptr<Widget>> m_widgets;
    bool m_locked = false;
    std::shared_ptr<Widget> m_focusedWidget;
    Array<DelayedEvent> m_delayedEvents;
    OSWindow* m_window = nullptr;
};

} // namespace Tarrow
