// Cameras: reading and writing, world-space frusta and eye rays, and circle-of-confusion sizes.
#include <GLTarrow/scene/Camera.h>

#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/math/scalarMath.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

// The bounds start as a zero box and a zero-radius sphere at the origin, and stay that way until
// something sets them.
Camera::Camera() {
    m_lastBoxBounds = Box(Vector3::zero(), Vector3::zero());
    m_lastSphereBounds = Sphere(Vector3::zero(), 0.0f);
}

// Builds a camera from an empty table, so every setting keeps its default and the camera belongs
// to no scene.
std::shared_ptr<Camera> Camera::create(const String& name) {
    const Any empty(Any::TABLE);
    AnyTableReader reader(empty);
    return create(name, nullptr, reader);
}

// Entity::init reads the shared keys (track, frame and the flags) before the camera keys. Each
// camera key is optional, and verifyDone is called only after all of them have been read.
std::shared_ptr<Camera> Camera::create(const String& name, Scene* scene, AnyTableReader& reader) {
    std::shared_ptr<Camera> camera(new Camera());
    camera->Entity::init(name, scene, reader);
    reader.getIfPresent("projection", camera->m_projection);
    reader.getIfPresent("depthOfFieldSettings", camera->m_depthOfFieldSettings);
    reader.getIfPresent("motionBlurSettings", camera->m_motionBlurSettings);
    reader.getIfPresent("filmSettings", camera->m_filmSettings);
    reader.getIfPresent("visualizationScale", camera->m_visualizationScale);
    reader.verifyDone();
    return camera;
}

Any Camera::toAny() const {
    Any any = Entity::toAny();
    if (any.isNil()) {
        // A camera made in code has no source table; it still saves its parameters.
        any = Any(Any::TABLE);
    }
    any.setName("Camera");
    any["projection"] = m_projection.toAny();
    any["depthOfFieldSettings"] = m_depthOfFieldSettings.toAny();
    any["motionBlurSettings"] = m_motionBlurSettings.toAny();
    any["filmSettings"] = m_filmSettings.toAny();
    any["visualizationScale"] = m_visualizationScale;
    return any;
}

// Takes every member from the other camera, frame and track included, except the name. It then
// stamps the change time, so anything comparing change times sees the copy as new.
void Camera::copyParametersFrom(const Camera& other) {
    const String name = m_name;
    *this = other;
    m_name = name;
    m_lastChangeTime = System::time();
}

// The projection builds the frustum in the camera's own space for this viewport, and the frame
// then moves it into world space.
Frustum Camera::frustum(const Rect2D& viewport) const {
    Frustum eyeSpace;
    m_projection.frustum(viewport, eyeSpace);
    return m_frame.toWorldSpace(eyeSpace);
}

Ray Camera::worldRay(float x, float y, const Rect2D& viewport) const {
    // The projection gives the eye ray in camera space, and the frame carries it into world space.
    return m_frame.toWorldSpace(m_projection.ray(x, y, viewport));
}

float Camera::imagePlanePixelsPerMeter(const Rect2D& viewport) const {
    return m_projection.pixelsPerMeterAtUnitDepth(viewport);
}

// An empty viewport passes a screen size of 0. Otherwise the screen size is the side that the
// field of view is measured along: a horizontal field of view on a 1280 by 720 viewport gives
// 1280.
float Camera::circleOfConfusionRadiusPixels(float z, const Rect2D& viewport) const {
    float screenSize = 0.0f;
    if (!viewport.isEmpty()) {
        screenSize = (m_projection.fieldOfViewDirection() == FOVDirection::HORIZONTAL) ? viewport.width()
                                                                                       : viewport.height();
    }
    return m_depthOfFieldSettings.circleOfConfusionRadiusPixels(z, imagePlanePixelsPerMeter(viewport), screenSize);
}

// For the physical model the result is the larger of the radii at the near and far planes, kept
// between 0 and maxFraction of the width. Radii of 3 and 40 with a 1000-pixel width and a
// maxFraction of 0.02 give 20. The artist model scales the field-of-view side by the larger of the
// two blur fractions.
float Camera::maxCircleOfConfusionRadiusPixels(const Rect2D& viewport, float maxFraction) const {
    const float width = viewport.isEmpty() ? 0.0f : viewport.width();
    const float height = viewport.isEmpty() ? 0.0f : viewport.height();
    float radius = 0.0f;
    switch (DepthOfFieldModel::Value(m_depthOfFieldSettings.model())) {
    case DepthOfFieldModel::NONE:
        return 0.0f;
    case DepthOfFieldModel::PHYSICAL: {
        const float cap = width * maxFraction;
        const float farRadius = circleOfConfusionRadiusPixels(m_projection.farPlaneZ(), viewport);
        const float nearRadius = circleOfConfusionRadiusPixels(m_projection.nearPlaneZ(), viewport);
        // A NaN at an infinite far plane loses; a lens focused in front of the near plane gives
        // negative radii at both planes, which is no size at all.
        const float larger = (farRadius > nearRadius) ? farRadius : nearRadius;
        radius = std::min(std::max(larger, 0.0f), cap);
        break;
    }
    case DepthOfFieldModel::ARTIST: {
        const float screenSize =
            (m_projection.fieldOfViewDirection() == FOVDirection::HORIZONTAL) ? width : height;
        radius = screenSize * std::max(m_depthOfFieldSettings.farBlurRadiusFraction(),
                                       m_depthOfFieldSettings.nearBlurRadiusFraction());
        break;
    }
    default:
        alwaysAssert(false, "Illegal case");
        return 0.0f;
    }
    // The effects divide by this radius: never less than a pixel, never NaN.
    return (radius >= 1.0f) ? radius : 1.0f;
}

void Camera::lookAt(const Vector3& target, const Vector3& up) {
    m_frame.lookAt(target, up);
}

float Camera::fieldOfViewAngleDegrees() const {
    return radiansToDegrees(m_projection.fieldOfViewAngle());
}

// Converts the angle to radians and keeps the current field-of-view direction.
void Camera::setFieldOfViewAngleDegrees(float degrees) {
    m_projection.setFieldOfView(degreesToRadians(degrees), m_projection.fieldOfViewDirection());
}

// Any value other than VERTICAL selects HORIZONTAL, and the angle is kept.
void Camera::setFieldOfViewDirection(int direction) {
    m_projection.setFieldOfView(m_projection.fieldOfViewAngle(),
                                (direction == FOVDirection::VERTICAL) ? FOVDirection::VERTICAL : FOVDirection::HORIZONTAL);
}

} // namespace Tarrow
