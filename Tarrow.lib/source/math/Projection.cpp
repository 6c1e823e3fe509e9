// Projection: viewport sizes, the projection matrix, depth constants, eye rays, frusta and the text form.
#include <Tarrow/math/Projection.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/math/CoordinateFrame.h>

#include <cmath>
#include <limits>

namespace Tarrow {

namespace {

struct FovDirectionName {
    const char* name;
    FOVDirection::Value value;
};

// Reading and writing walk this table; the empty entry ends it.
constexpr FovDirectionName fovDirectionNames[] = {
    {"HORIZONTAL", FOVDirection::HORIZONTAL}, {"VERTICAL", FOVDirection::VERTICAL}, {nullptr, FOVDirection::HORIZONTAL}};

} // namespace

const char* FOVDirection::toString() const {
    // Returns nullptr for a value that is not listed, which toAny then writes as an empty Any.
    for (const FovDirectionName* entry = fovDirectionNames; entry->name != nullptr; ++entry) {
        if (entry->value == m_value) {
            return entry->name;
        }
    }
    return nullptr;
}

FOVDirection FOVDirection::fromString(const String& name) {
    // Matching is exact and case-sensitive, and an unknown name falls back to HORIZONTAL without
    // an error.
    for (const FovDirectionName* entry = fovDirectionNames; entry->name != nullptr; ++entry) {
        if (name == entry->name) {
            return entry->value;
        }
    }
    return HORIZONTAL;
}

Projection::Projection(const Any& any) {
    // Every key is optional: an absent key leaves the member as the class initialises it, and
    // fovDegrees is stored in radians.
    AnyTableReader reader("Projection", any);
    String direction;
    if (reader.getIfPresent("fovDirection", direction)) {
        m_fovDirection = FOVDirection::fromString(direction);
    }
    float degrees;
    if (reader.getIfPresent("fovDegrees", degrees)) {
        m_fieldOfView = degreesToRadians(degrees);
    }
    reader.getIfPresent("nearPlaneZ", m_nearPlaneZ);
    reader.getIfPresent("farPlaneZ", m_farPlaneZ);
    reader.getIfPresent("pixelOffset", m_pixelOffset);
    reader.verifyDone();
}

Projection::Projection(const Matrix4& projectionMatrix) {
    double left, right, bottom, top, nearDistance, farDistance;
    // The near and far distances come back positive and are stored as negative z, since the view
    // looks down -z. Example: right equal to the near distance gives a 90-degree horizontal field
    // of view. The pixel offset is not set here.
    projectionMatrix.perspectiveProjectionParameters(left, right, bottom, top, nearDistance, farDistance, -1.0f);
    // The matrix is taken to be symmetric: only the right bound sets the angle.
    m_nearPlaneZ = float(-nearDistance);
    m_farPlaneZ = float(-farDistance);
    m_fieldOfView = 2.0f * std::atan2(float(right), float(nearDistance));
    m_fovDirection = FOVDirection::HORIZONTAL;
}

Any Projection::toAny() const {
    Any result(Any::TABLE, "Projection");
    const char* direction = m_fovDirection.toString();
    result.set("fovDirection", direction != nullptr ? Any(direction) : Any());
    // 0.31830987 is 1/π, so this line converts radians to degrees.
    result.set("fovDegrees", m_fieldOfView * 180.0f * 0.31830987f);
    result.set("nearPlaneZ", m_nearPlaneZ);
    result.set("farPlaneZ", m_farPlaneZ);
    result.set("pixelOffset", m_pixelOffset.toAny());
    return result;
}

float Projection::nearPlaneViewportWidth(const Rect2D& viewport) const {
    // The extent at the near plane is 2 |nearZ| tan(fov / 2) along the field-of-view direction and
    // is scaled by the aspect ratio for the other axis. Example: nearZ = -1, 90 degrees horizontal
    // and an 800 by 600 viewport give width 2 and height 1.5.
    const float width = -2.0f * m_nearPlaneZ * std::tan(m_fieldOfView / 2.0f);
    if (m_fovDirection == FOVDirection::VERTICAL) {
        return width * (viewport.width() / viewport.height());
    }
    return width;
}

float Projection::nearPlaneViewportHeight(const Rect2D& viewport) const {
    const float height = -2.0f * m_nearPlaneZ * std::tan(m_fieldOfView / 2.0f);
    if (m_fovDirection == FOVDirection::VERTICAL) {
        return height;
    }
    return height * (viewport.height() / viewport.width());
}

float Projection::pixelsPerMeterAtUnitDepth(const Rect2D& viewport) const {
    const float pixels = (m_fovDirection == FOVDirection::VERTICAL) ? viewport.height() : viewport.width();
    return pixels / (-2.0f * std::tan(m_fieldOfView / 2.0f));
}

void Projection::unitProjectionMatrix(const Rect2D& viewport, Matrix4& result) const {
    const double width = viewport.width();
    const double height = viewport.height();
    // s is half the near-plane extent along the field-of-view direction; the other half extent
    // follows from the viewport aspect.
    const float s = -m_nearPlaneZ * std::tan(m_fieldOfView / 2.0f);
    double x, y;
    if (m_fovDirection == FOVDirection::VERTICAL) {
        x = s * width / height;
        y = s;
    } else {
        x = s;
        y = s * height / width;
    }
    // The sub-pixel offset is converted to near-plane units, where one pixel spans 2x / width.
    // Example: width 800 and x = 1 make one pixel 0.0025.
    const double dx = m_pixelOffset.x * 2.0 * x / width;
    const double dy = m_pixelOffset.y * 2.0 * y / height;
    // Pixel y grows downward, hence the up direction -1; the x offset is subtracted and the y offset added.
    result = Matrix4::perspectiveProjection(-x - dx, x - dx, dy - y, dy + y, -double(m_nearPlaneZ), -double(m_farPlaneZ),
                                            -1.0f);
}

Vector3 Projection::depthClipInfo() const {
    const double n = m_nearPlaneZ;
    const double f = m_farPlaneZ;
    // An infinite far plane would make n * f and n - f infinite, so it gets its own constants.
    if (f == -std::numeric_limits<double>::infinity()) {
        return Vector3(float(n), -1.0f, 1.0f);
    }
    return Vector3(float(n * f), float(n - f), float(f));
}

Vector4 Projection::depthProjInfo(int width, int height) const {
    Matrix4 p;
    // The viewport starts at the origin, so only the pixel offset moves the matrix's centre terms
    // p[0][2] and p[1][2].
    unitProjectionMatrix(Rect2D::xywh(0.0f, 0.0f, float(width), float(height)), p);
    // Pixel y grows downward like the matrix's y row, so both axes invert the same mapping,
    // pixel = (ndc + 1) * size / 2: the offset terms of x and y carry the same sign.
    return Vector4(-2.0f / (float(width) * p[0][0]), -2.0f / (float(height) * p[1][1]), (1.0f - p[0][2]) / p[0][0],
                   (1.0f - p[1][2]) / p[1][1]);
}

Ray Projection::ray(float x, float y, const Rect2D& viewport) const {
    // The viewport size is floored to whole pixels first. Pixel (width/2, height/2) maps to the
    // ray straight down -z, and y is negated because pixel y grows downward. The ray starts at the
    // eye, the origin of camera space.
    const int64_t width = int64_t(std::floor(double(viewport.width())));
    const int64_t height = int64_t(std::floor(double(viewport.height())));
    const float nearX = (x - float(width) * 0.5f) * nearPlaneViewportWidth(viewport) / float(width);
    const float nearY = -((y - float(height) * 0.5f) * nearPlaneViewportHeight(viewport) / float(height));
    const Vector3 direction(nearX, nearY, m_nearPlaneZ);
    return Ray(Vector3::zero(), direction / direction.length());
}

void Projection::frustum(const Rect2D& viewport, Frustum& result) const {
    result.vertexPos.clear();
    result.faceArray.clear();

    // Near corners go (+,+), (-,+), (-,-), (+,-) as vertices 0 to 3, and the far ones follow as 4
    // to 7 in the same order. The faces are near, right, left, top, bottom and, when finite, far,
    // each with its normal pointing into the volume.
    const float a = nearPlaneViewportWidth(viewport) / 2.0f;
    const float b = nearPlaneViewportHeight(viewport) / 2.0f;
    const float n = m_nearPlaneZ;
    const float f = m_farPlaneZ;
    const float c = -std::cos(m_fieldOfView / 2.0f);
    const float s = -std::sin(m_fieldOfView / 2.0f);
    const float width = viewport.width();
    const float height = viewport.height();
    float kx, ky;
    if (m_fovDirection == FOVDirection::VERTICAL) {
        // The aspect factor keeps the side plane passing through the corner: for the right plane,
        // the normal (kx, 0, s) dotted with the corner (a, 0, n) is n sin - n sin = 0 for both
        // directions.
        kx = c * height / width;
        ky = c;
    } else {
        kx = c;
        ky = c * width / height;
    }

    result.vertexPos.append(Vector4(a, b, n, 1.0f));
    result.vertexPos.append(Vector4(-a, b, n, 1.0f));
    result.vertexPos.append(Vector4(-a, -b, n, 1.0f));
    result.vertexPos.append(Vector4(a, -b, n, 1.0f));
    const bool infiniteFar = (f == -std::numeric_limits<float>::infinity());
    if (infiniteFar) {
        // Points at infinity along the four corner directions.
        for (int i = 0; i < 4; ++i) {
            const Vector4 nearCorner = result.vertexPos[i];
            // w = 0 makes these directions, which the world transform rotates but does not
            // translate.
            result.vertexPos.append(Vector4(nearCorner.xyz(), 0.0f));
        }
    } else {
        // Similar triangles: the far half-extents are the near ones scaled by f / n.
        const float farA = a * f / n;
        const float farB = b * f / n;
        result.vertexPos.append(Vector4(farA, farB, f, 1.0f));
        result.vertexPos.append(Vector4(-farA, farB, f, 1.0f));
        result.vertexPos.append(Vector4(-farA, -farB, f, 1.0f));
        result.vertexPos.append(Vector4(farA, -farB, f, 1.0f));
    }

    auto addFace = [&result](const Plane& plane, int v0, int v1, int v2, int v3) {
        Frustum::Face face;
        face.plane = plane;
        face.vertexIndex[0] = v0;
        face.vertexIndex[1] = v1;
        face.vertexIndex[2] = v2;
        face.vertexIndex[3] = v3;
        result.faceArray.append(face);
    };
    addFace(Plane(Vector3(0, 0, -1), Vector3(0, 0, n)), 3, 2, 1, 0);
    const Plane right(Vector3(kx, 0, s), Vector3::zero());
    addFace(right, 0, 4, 7, 3);
    // The left and bottom faces mirror the right and top normals across x and y.
    addFace(Plane(Vector3(-right.normal().x, 0, right.normal().z), Vector3::zero()), 5, 1, 2, 6);
    const Plane top(Vector3(0, ky, s), Vector3::zero());
    addFace(top, 1, 5, 4, 0);
    addFace(Plane(Vector3(0, -top.normal().y, top.normal().z), Vector3::zero()), 2, 3, 7, 6);
    if (!infiniteFar) {
        addFace(Plane(Vector3(0, 0, 1), Vector3(0, 0, f)), 4, 5, 6, 7);
    }
}

void Projection::frustumPlanes(const Rect2D& viewport, Array<Plane>& result) const {
    Frustum volume;
    frustum(viewport, volume);
    // There are five planes when the far plane is infinite and six otherwise, in the frustum's
    // face order.
    result.resize(size_t(volume.faceArray.size()), false);
    for (int i = 0; i < volume.faceArray.size(); ++i) {
        result[i] = volume.faceArray[i].plane;
    }
}

void Projection::farPlaneCorners(const Rect2D& viewport, Vector3& c0, Vector3& c1, Vector3& c2, Vector3& c3) const {
    // Uses the same similar-triangle scaling as the frustum's far corners; an infinite farPlaneZ
    // gives infinite coordinates.
    const float a = nearPlaneViewportWidth(viewport) * m_farPlaneZ / m_nearPlaneZ / 2.0f;
    const float b = nearPlaneViewportHeight(viewport) * m_farPlaneZ / m_nearPlaneZ / 2.0f;
    c0 = Vector3(a, b, m_farPlaneZ);
    c1 = Vector3(-a, b, m_farPlaneZ);
    c2 = Vector3(-a, -b, m_farPlaneZ);
    c3 = Vector3(a, -b, m_farPlaneZ);
}

Frustum CoordinateFrame::toWorldSpace(const Frustum& frustum) const {
    Frustum result;
    for (int i = 0; i < frustum.vertexPos.size(); ++i) {
        const Vector4& v = frustum.vertexPos[i];
        // Multiplying translation by w keeps w = 0 points at infinity as pure directions.
        result.vertexPos.append(Vector4(rotation * v.xyz() + translation * v.w, v.w));
    }
    for (int i = 0; i < frustum.faceArray.size(); ++i) {
        Frustum::Face face = frustum.faceArray[i];
        face.plane = toWorldSpace(face.plane);
        result.faceArray.append(face);
    }
    return result;
}

} // namespace Tarrow
