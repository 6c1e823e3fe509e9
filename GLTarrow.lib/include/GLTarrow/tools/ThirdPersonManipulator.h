// In-scene handles that move and turn one frame with the mouse: three translation arrows along the
// frame's axes and three rotation rings around them.
#pragma once

#include <GLTarrow/tools/Manipulator.h>
#include <GLTarrow/tools/TPMHandle.h>
#include <Tarrow/math/Vector2.h>

#include <memory>

namespace Tarrow {

class RenderDevice;
class TPMSurface;

/**
 Picking uses the screen projection of the handles made when they were last drawn, so the events of
 one frame pick against the previous frame's image. The handles keep their size in the controlled
 frame's units; only their line widths shrink with distance. Users create it, deactivate it, and
 activate it (setting the frame first) while there is something to move.
*/
class ThirdPersonManipulator : public Manipulator {
public:
    /** Handle indices: 0-2 the X, Y, Z arrows (3-5 reserved, empty), 6-8 the rings about X, Y, Z. */
    static constexpr int HANDLE_COUNT = 9;
    static constexpr int FIRST_ROTATION_HANDLE = 6;

    /** Active, at the identity frame. */
    static std::shared_ptr<ThirdPersonManipulator> create();

    ~ThirdPersonManipulator() override = default;

    void setFrame(const CoordinateFrame& frame) override { m_controlFrame = frame; }
    void getFrame(CoordinateFrame& frame) const override { frame = m_controlFrame; }

    /** A change ends any drag (without onDragEnd); nothing else is reset. */
    void setActive(bool active) override;
    bool active() const override { return m_active; }

    /** While active, the manipulator's surface (the same one every frame), so the 3-D passes draw it. */
    void onPose(Array<std::shared_ptr<Surface>>& posedArray, Array<std::shared_ptr<Surface2D>>& posed2DArray) override;

    /** Picks on mouse motion, starts a drag on a left press over a handle and ends it on the release. */
    bool onEvent(const TEvent& event) override;

    /** Draws the arrows and rings at the frame and refreshes the screen projection used for picking. */
    virtual void render(RenderDevice* rd);
    // The widget's const render stays visible beside this one (no hidden overload).
    using Widget::render;

    virtual void onDragBegin(const Vector2& position);
    /** Clears the in-use colour of every handle. */
    virtual void onDragEnd(const Vector2& position);
    /** Applies one mouse step, in render-target pixels, to the frame. */
    virtual void onDrag(const Vector2& delta);

    /** The handle under the mouse, -1 for none. */
    int overHandle() const { return m_overHandle; }
    bool dragging() const { return m_dragging; }
    int dragHandle() const { return m_dragHandle; }
    const TPMHandle& handle(int index) const { return m_handle[index]; }
    float targetWidth() const { return m_targetWidth; }
    float targetHeight() const { return m_targetHeight; }

protected:
    ThirdPersonManipulator();

    /** The mouse position of an event in render-target pixels: the target is taken to be centred on the window. */
    Vector2 toTargetPixels(float x, float y) const;

    /** Tests every enabled handle at p and keeps the nearest as the handle under the mouse. */
    void pick(const Vector2& p);

    std::shared_ptr<TPMSurface> m_surface;
    CoordinateFrame m_controlFrame;
    TPMHandle m_handle[HANDLE_COUNT];
    Vector2 m_lastMouse;
    float m_size = 1.0f;
    bool m_dragging = false;
    int m_dragHandle = -1;
    int m_overHandle = -1;
    /** Screen pixels per unit of length along the picked segment, from the last successful pick. */
    Vector2 m_dragTangent;
    /** Reciprocal of the clip-space w of the picked segment, from the last successful pick. */
    float m_dragW = 0.0f;
    float m_translationPickRadius = 15.0f;
    float m_rotationPickRadius = 10.0f;
    bool m_rotationEnabled = true;
    bool m_translationEnabled = true;
    bool m_active = true;
    float m_targetWidth = 0.0f;
    float m_targetHeight = 0.0f;
    bool m_inUse[HANDLE_COUNT] = {};
};

} // namespace Tarrow
