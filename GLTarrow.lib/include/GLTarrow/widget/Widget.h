// Anything that takes part in the application's frame beside the scene: it receives events,
// simulates, poses surfaces and can draw itself in the 2-D pass.
#pragma once

#include <GLTarrow/widget/Surface2D.h>
#include <GLTarrow/window/TEvent.h>
#include <Tarrow/core/Array.h>

#include <memory>

namespace Tarrow {

class OSWindow;
class Surface;
class UserInput;
class WidgetManager;

/** A widget under a WidgetManager. Every callback does nothing unless a subclass overrides it. */
class Widget : public Surface2D {
public:
    ~Widget() override = default;

    void render(RenderDevice* renderDevice) const override { (void)renderDevice; }

    /** The whole screen, unless the widget knows better. */
    Rect2D bounds() const override;

    float depth() const override { return m_depth; }

    /** Appends the widget's 3-D and 2-D surfaces for this frame. */
    virtual void onPose(Array<std::shared_ptr<Surface>>& posedArray, Array<std::shared_ptr<Surface2D>>& posed2DArray) {
        (void)posedArray;
        (void)posed2DArray;
    }

    virtual void onSimulation(double realTimeStep, double simulationTimeStep, double idealSimulationTimeStep) {
        (void)realTimeStep;
        (void)simulationTimeStep;
        (void)idealSimulationTimeStep;
    }

    /** Called by the manager when the widget is added (with it) or removed (with null). */
    virtual void setManager(WidgetManager* manager) { m_manager = manager; }

    /** Sends one of the widget's own events (GUI events) on through its manager; nothing without one. */
    virtual void fireEvent(const TEvent& event);

    /** Returns true when the widget consumed the event. */
    virtual bool onEvent(const TEvent& event) {
        (void)event;
        return false;
    }

    virtual void onAfterEvents() {}
    virtual void onUserInput(UserInput* userInput) { (void)userInput; }
    virtual void onNetwork() {}
    virtual void onAI() {}

    /** The manager's window; null without a manager. */
    virtual OSWindow* window() const;

    /** The manager renumbers depths whenever the stacking order changes. */
    virtual void setDepth(float depth) { m_depth = depth; }

    WidgetManager* manager() const { return m_manager; }

protected:
    Widget() = default;

    WidgetManager* m_manager = nullptr;
    float m_depth = 0.5f;
};

} // namespace Tarrow
