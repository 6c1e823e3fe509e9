// The camera's perspective projection, and everything derived from it for a viewport: the matrix,
// eye rays, the view frustum and the constants shaders use to rebuild positions from depth.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/math/Frustum.h>
#include <Tarrow/math/Matrix4.h>
#include <Tarrow/math/Plane.h>
#include <Tarrow/math/Ray.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector3.h>
#include <Tarrow/math/Vector4.h>

namespace Tarrow {

class Any;

/** Which viewport axis the field of view spans. */
class FOVDirection {
public:
    enum Value : int { HORIZONTAL = 0, VERTICAL = 1 };

    FOVDirection(Value value = HORIZONTAL) : m_value(value) {}
    operator Value() const { return m_value; }
    /** "HORIZONTAL" or "VERTICAL"; null for a value outside the enumeration. */
    const char* toString() const;
    /** The exact names; anything else gives HORIZONTAL. */
    static FOVDirection fromString(const String& name);

private:
    Value m_value;
};

class Projection {
public:
    /** A horizontal field of view of pi/2, near plane at -0.15, far plane at -150. */
    Projection() = default;
    /** Reads a Projection table of fovDirection, fovDegrees, nearPlaneZ, farPlaneZ and pixelOffset. */
    explicit Projection(const Any& any);
    /** Recovers the planes and the horizontal angle of a symmetric projection matrix (up direction -1). */
    explicit Projection(const Matrix4& projectionMatrix);
    virtual ~Projection() = default;
    Projection(const Projection&) = default;
    Projection& operator=(const Projection&) = default;

    Any toAny() const;

    /** Full angle in radians along the given viewport axis. */
    void setFieldOfView(float angle, FOVDirection direction) {
        m_fieldOfView = angle;
        m_fovDirection = direction;
    }
    float fieldOfViewAngle() const { return m_fieldOfView; }
    FOVDirection fieldOfViewDirection() const { return m_fovDirection; }

    /** Negative; the far plane may be at minus infinity. */
    float nearPlaneZ() const { return m_nearPlaneZ; }
    float farPlaneZ() const { return m_farPlaneZ; }
    void setNearPlaneZ(float z) { m_nearPlaneZ = z; }
    void setFarPlaneZ(float z) { m_farPlaneZ = z; }

    /** Shift of the image in pixels, for jittered or tiled rendering. */
    const Vector2& pixelOffset() const { return m_pixelOffset; }
    void setPixelOffset(const Vector2& offset) { m_pixelOffset = offset; }

    /** The size of the viewport on the near plane, in world units. */
    float nearPlaneViewportWidth(const Rect2D& viewport) const;
    float nearPlaneViewportHeight(const Rect2D& viewport) const;
    /** The image-plane scale at distance 1, negative by construction. */
    float pixelsPerMeterAtUnitDepth(const Rect2D& viewport) const;

    /** The projection matrix with pixel y growing downward (up direction -1) and the pixel offset applied. */
    void unitProjectionMatrix(const Rect2D& viewport, Matrix4& result) const;

    /** (n f, n - f, f), or (n, -1, 1) for an infinite far plane: turns depth-buffer values into z. */
    Vector3 depthClipInfo() const;
    /** Turns a pixel and its z back into a camera-space position. */
    Vector4 depthProjInfo(int width, int height) const;

    /** The eye ray through pixel (x, y) from the viewport's top-left corner; pixel centres are the caller's. */
    Ray ray(float x, float y, const Rect2D& viewport) const;

    /** Eight corners and six faces, or five when the far plane is at infinity. */
    void frustum(const Rect2D& viewport, Frustum& result) const;
    void frustumPlanes(const Rect2D& viewport, Array<Plane>& result) const;
    /** The far plane's corners; only meaningful for a finite far plane. */
    void farPlaneCorners(const Rect2D& viewport, Vector3& c0, Vector3& c1, Vector3& c2, Vector3& c3) const;

private:
    float m_fieldOfView = halfPiFloat;
    float m_nearPlaneZ = -0.15f;
    float m_farPlaneZ = -150.0f;
    FOVDirection m_fovDirection = FOVDirection::HORIZONTAL;
    Vector2 m_pixelOffset;
};

} // namespace Tarrow
