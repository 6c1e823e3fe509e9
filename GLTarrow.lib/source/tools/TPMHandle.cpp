// Handle geometry of the third-person manipulator: drawing, screen projection and picking.
#include <GLTarrow/tools/TPMHandle.h>

#include <GLTarrow/gpu/RenderDevice.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/CoordinateFrame.h>

#include <algorithm>

namespace Tarrow {

namespace {

/** normalize(v) when v has a direction; zero for the zero vector (an eye on the segment's own line). */
Vector3 directionOrZero(const Vector3& v) {
    // The zero test keeps the zero vector from being divided by a zero length. For example, (3, 4,
    // 0) has length 5 and gives (0.6, 0.8, 0).
    const float length = v.length();
    return length > 0.0f ? v / length : Vector3(0.0f, 0.0f, 0.0f);
}

} // namespace

// Replaces every polyline with one new polyline, which next() supplies after the clear. n points
// give n - 1 segments, each joining consecutive points. Fewer than two points leave that polyline
// with no segments.
void TPMHandle::setPolyline(const Array<Vector3>& points) {
    m_polylines.clear();
    Array<LineSegment>& polyline = m_polylines.next();
    for (int i = 0; i + 1 < points.size(); ++i) {
        polyline.append(LineSegment::fromTwoPoints(points[i], points[i + 1]));
    }
}

// Vertex k is the start of segment k. The index one past the last segment gives the end of the
// last segment, so n segments yield vertices 0..n. For example, with two segments, k = 2 returns
// the second segment's end point.
Vector3 TPMHandle::vertex(int polyline, int k) const {
    const Array<LineSegment>& segments = m_polylines[polyline];
    return k < segments.size() ? segments[k].endPoint(0) : segments.last().endPoint(1);
}

// Caches what contains() and the manipulator's onDrag read: screen segments between consecutive
// projected vertices, plus each vertex's projected z and w. Those values follow whatever
// transforms rd holds at the call, so picking uses the last frame this ran in.
void TPMHandle::computeProjection(RenderDevice* rd) {
    const int count = m_polylines.size();
    m_screenSegments.resize(count);
    m_screenDepth.resize(count);
    m_screenW.resize(count);
    for (int p = 0; p < count; ++p) {
        Array<LineSegment2D>& screenSegments = m_screenSegments[p];
        Array<float>& depth = m_screenDepth[p];
        Array<float>& w = m_screenW[p];
        const int vertices = vertexCount(p);
        // Screen segment k - 1 joins projected vertex k - 1 to vertex k, so there is one fewer
        // segment than vertices.
        screenSegments.resize(vertices - 1, false);
        depth.resize(vertices, false);
        w.resize(vertices, false);
        Vector2 previous;
        for (int k = 0; k < vertices; ++k) {
            const Vector4 projected = rd->project(vertex(p, k));
            const Vector2 point(projected.x, projected.y);
            depth[k] = projected.z;
            w[k] = projected.w;
            if (k > 0) {
                screenSegments[k - 1] = LineSegment2D::fromTwoPoints(previous, point);
            }
            previous = point;
        }
    }
}

// For each polyline, finds the screen segment nearest the point. The polyline counts only when
// that segment lies within lineRadius and is nearer than the incoming nearestDepth. A hit
// overwrites nearestDepth, tangent and w. Passing the same nearestDepth through several calls
// leaves the nearest hit's values in place.
bool TPMHandle::contains(const Vector2& point, float& nearestDepth, Vector2& tangent, float& w, float lineRadius) const {
    bool hit = false;
    for (int p = 0; p < m_screenSegments.size(); ++p) {
        const Array<LineSegment2D>& segments = m_screenSegments[p];
        int closest = -1;
        float closestDistance = 0.0f;
        for (int k = 0; k < segments.size(); ++k) {
            const float distance = segments[k].distance(point);
            // On equal distances the earlier segment is kept.
            if (closest == -1 || distance < closestDistance) {
                closest = k;
                closestDistance = distance;
            }
        }
        if (closest == -1 || closestDistance > lineRadius) {
            continue;
        }
        // The depth is the mean of the segment's two vertex depths. For example, 0.4 and 0.6 give
        // 0.5.
        const float depth = (m_screenDepth[p][closest] + m_screenDepth[p][closest + 1]) * 0.5f;
        // Written as a negation so that a NaN depth is rejected. An equal depth is also rejected,
        // so an earlier hit keeps a tie.
        if (!(depth < nearestDepth)) {
            continue;
        }
        const LineSegment2D& segment = segments[closest];
        // The screen delta is divided by the segment's object-space length. For example, a delta
        // of (30, 40) over a 0.1-long segment gives (300, 400).
        tangent = (segment.endPoint(1) - segment.endPoint(0)) / m_polylines[p][closest].length();
        w = m_screenW[p][closest];
        nearestDepth = depth;
        hit = true;
    }
    return hit;
}

void TPMHandle::render(RenderDevice* rd, const Color3& color, float lineScale) const {
    if (!m_visible) {
        return;
    }
    rd->setColor(Color4(color, 1.0f));
    rd->setCullFace(GL_NONE);

    const CoordinateFrame& objectToWorld = rd->objectToWorldMatrix();
    // Brings the camera position into object space. The transpose stands in for the inverse, which
    // assumes an orthonormal rotation.
    const Vector3 eye = objectToWorld.rotation.transpose() *
                        (rd->cameraToWorldMatrix().translation - objectToWorld.translation);

    Array<Vector3> normals;
    for (int p = 0; p < m_polylines.size(); ++p) {
        const Array<LineSegment>& segments = m_polylines[p];
        const int n = segments.size();

        // Per segment, the unit vector perpendicular to it that points toward the eye.
        Array<Vector3> segmentNormals;
        segmentNormals.resize(n);
        for (int k = 0; k < n; ++k) {
            const Vector3& d = segments[k].direction();
            const Vector3 toEye = eye - segments[k].endPoint(0);
            // d × (toEye × d) keeps only the part of toEye perpendicular to d. It becomes zero
            // when the eye lies on the segment's line.
            segmentNormals[k] = directionOrZero(d.cross(toEye.cross(d)));
        }
        // Closed means the last end point exactly equals the first start point. In that case
        // vertex 0 and vertex n both blend segments n - 1 and 0 through the modulo.
        const bool closed = segments.last().endPoint(1) == segments[0].endPoint(0);

        // Vertices where two segments meet share their normals; a sharp fold takes the segment's own.
        normals.resize(n + 1);
        for (int k = 0; k <= n; ++k) {
            Vector3 sum;
            if (!closed && k == 0) {
                sum = segmentNormals[0];
            } else if (!closed && k == n) {
                sum = segmentNormals[n - 1];
            } else {
                const Vector3& before = segmentNormals[(k + n - 1) % n];
                const Vector3& after = segmentNormals[k % n];
                sum = before + after;
            }
            // Two nearly opposite normals sum to less than about 0.224 in length (the square root
            // of 0.05). In that case the single segment's normal is used instead of a near-zero
            // average.
            if (sum.squaredLength() < 0.05f) {
                sum = segmentNormals[std::min(k, n - 1)];
            }
            normals[k] = directionOrZero(sum);
        }

        // Thinner with distance, never wider than 10 pixels times the scale.
        const float w = rd->project(vertex(p, 0)).w;
        // For example, w = 0.4 gives 6 pixels times lineScale, while any w of 2/3 or more caps at
        // 10. A w that is zero or negative takes the full 10.
        rd->setLineWidth(lineScale * (w > 0.0f ? std::min(15.0f * w, 10.0f) : 10.0f));

        // Saved here and restored after each polyline.
        const bool colorWrite = rd->colorWrite();
        const bool depthWrite = rd->depthWrite();
        if (colorWrite) {
            rd->setDepthWrite(false);
            float alpha = 1.0f;
            // After pass 0, the test becomes GL_GREATER at 0.1 alpha, so pass 1 draws only where
            // something nearer already covers the line.
            for (int pass = 0; pass < 2; ++pass) {
                rd->beginPrimitive(PrimitiveType::LINE_STRIP);
                for (int k = 0; k <= n; ++k) {
                    rd->setNormal(normals[k]);
                    rd->sendVertex(vertex(p, k));
                }
                rd->endPrimitive();
                // The second pass shows the hidden parts faintly.
                rd->setDepthTest(GL_GREATER);
                alpha = 0.1f;
                rd->setColor(Color4(color, alpha));
            }
            // Resets the test and color to fixed values rather than to saved ones.
            rd->setDepthTest(GL_LEQUAL);
            rd->setColor(Color4(color, 1.0f));
        }
        if (depthWrite) {
            // Depth alone, so that handles drawn later are hidden behind this one.
            rd->setColorWrite(false);
            rd->setDepthWrite(true);
            rd->beginPrimitive(PrimitiveType::LINE_STRIP);
            for (int k = 0; k <= n; ++k) {
                rd->sendVertex(vertex(p, k));
            }
            rd->endPrimitive();
        }
        rd->setColorWrite(colorWrite);
        rd->setDepthWrite(depthWrite);
    }
}

} // namespace Tarrow
