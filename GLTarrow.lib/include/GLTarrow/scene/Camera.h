// An entity that turns the scene into an image from its frame: the projection, and the lens,
// shutter and film records the effects read every frame.
#pragma once

#include <GLTarrow/render/DepthOfFieldSettings.h>
#include <GLTarrow/render/FilmSettings.h>
#include <GLTarrow/render/MotionBlurSettings.h>
#include <GLTarrow/scene/Entity.h>
#include <Tarrow/math/Frustum.h>
#include <Tarrow/math/Projection.h>
#include <Tarrow/math/Ray.h>
#include <Tarrow/math/Rect2D.h>

#include <memory>

namespace Tarrow {

/**
 A camera poses no surfaces and has empty world bounds, so picking never hits it. Settings edited
 through the accessors change the records in place; the effects read them each frame.
*/
class Camera : public Entity {
public:
    /** A camera with the defaults and no scene, as if read from an empty table. */
    static std::shared_ptr<Camera> create(const String& name);

    /**
     Reads the entity keys, then the optional "projection", "depthOfFieldSettings",
     "motionBlurSettings", "filmSettings" and "visualizationScale", and rejects unread keys.
    */
    static std::shared_ptr<Camera> create(const String& name, Scene* scene, AnyTableReader& reader);

    Camera(const Camera&) = default;
    Camera& operator=(const Camera&) = default;

    /** The entity table renamed "Camera", with the five camera keys. */
    Any toAny() const override;

    /** Takes every parameter of other (frames, track, records) but keeps this camera's name. */
    virtual void copyParametersFrom(const Camera& other);

    /** The world-space view frustum for the viewport. */
    Frustum frustum(const Rect2D& viewport) const;

    /** The world-space ray from the camera through pixel (x, y) of the viewport. */
    Ray worldRay(float x, float y, const Rect2D& viewport) const;

    /** The image-plane scale at unit depth; negative. */
    float imagePlanePixelsPerMeter(const Rect2D& viewport) const;

    /** The signed circle-of-confusion radius in pixels at camera-space depth z. */
    float circleOfConfusionRadiusPixels(float z, const Rect2D& viewport) const;

    /**
     The largest radius the depth-of-field effects must expect: 0 for NONE; for PHYSICAL the larger
     of the radii at the near and far planes, at most the viewport width times maxFraction; for
     ARTIST the larger blur fraction of the screen. For PHYSICAL and ARTIST it is at least 1 pixel,
     since the effects divide by it, whatever the lens (a radius of 0, a focus plane in front of
     the near plane).
    */
    float maxCircleOfConfusionRadiusPixels(const Rect2D& viewport, float maxFraction = 0.02f) const;

    /** Turns the frame to look at target. Neither this nor setPosition marks the frame for saving. */
    void lookAt(const Vector3& target, const Vector3& up = Vector3::unitY());
    void setPosition(const Vector3& position) { m_frame.translation = position; }

    const Projection& projection() const { return m_projection; }
    Projection& projection() { return m_projection; }
    void setProjection(const Projection& projection) { m_projection = projection; }

    float nearPlaneZ() const { return m_projection.nearPlaneZ(); }
    void setNearPlaneZ(float z) { m_projection.setNearPlaneZ(z); }
    /** Negative; may be minus infinity. */
    float farPlaneZ() const { return m_projection.farPlaneZ(); }
    void setFarPlaneZ(float z) { m_projection.setFarPlaneZ(z); }

    /** The field of view in degrees (stored in radians). */
    float fieldOfViewAngleDegrees() const;
    void setFieldOfViewAngleDegrees(float degrees);
    /** FOVDirection::HORIZONTAL (0) or VERTICAL (1). */
    int fieldOfViewDirection() const { return int(m_projection.fieldOfViewDirection()); }
    void setFieldOfViewDirection(int direction);

    const DepthOfFieldSettings& depthOfFieldSettings() const { return m_depthOfFieldSettings; }
    DepthOfFieldSettings& depthOfFieldSettings() { return m_depthOfFieldSettings; }
    const MotionBlurSettings& motionBlurSettings() const { return m_motionBlurSettings; }
    MotionBlurSettings& motionBlurSettings() { return m_motionBlurSettings; }
    const FilmSettings& filmSettings() const { return m_filmSettings; }
    FilmSettings& filmSettings() { return m_filmSettings; }

    /** Size factor of the camera's figure in debug drawings. */
    float visualizationScale() const { return m_visualizationScale; }
    void setVisualizationScale(float scale) { m_visualizationScale = scale; }

protected:
    Camera();

private:
    Projection m_projection;
    DepthOfFieldSettings m_depthOfFieldSettings;
    MotionBlurSettings m_motionBlurSettings;
    FilmSettings m_filmSettings;
    float m_visualizationScale = 1.0f;
};

} // namespace Tarrow
