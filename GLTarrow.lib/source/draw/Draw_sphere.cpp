// Draw: solid spheres from one cached unit-sphere mesh, and spline paths, whose control points are
// such spheres.
#include <GLTarrow/draw/Draw.h>

#include <GLTarrow/gpu/AttributeArray.h>
#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/VertexBuffer.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/PhysicsFrameSpline.h>
#include <Tarrow/math/Sphere.h>
#include <Tarrow/math/scalarMath.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace Tarrow {

namespace {

/**
 The unit sphere as one quad strip of 20 latitude bands, the +y pole first. Each band holds 41
 vertex pairs around its ring and one joining pair; the first half of the indices is the upper
 hemisphere. Positions double as normals.
*/
struct SphereMesh {
    // Owns the GPU storage that positions refers to; shared ownership keeps it alive as long as
    // the cached mesh.
    std::shared_ptr<VertexBuffer> buffer;
    // Serves as both the normal and the vertex array, since on a unit sphere a point's position is
    // its outward normal.
    AttributeArray positions;
    // 20 bands × 42 pairs × 2 = 1680 indices, numbering the vertices in order, well within
    // uint16_t.
    Array<uint16_t> indices;
};

/** Built on first use, and again after the vertex buffers were reset (a device shut down and another made). */
const SphereMesh& sphereMesh() {
    // Built once and reused by every call. valid() is false on a fresh or reset mesh, which
    // triggers the rebuild.
    static SphereMesh mesh;
    if (mesh.positions.valid()) {
        return mesh;
    }
    mesh = [] {
        Array<Vector3> vertices;
        SphereMesh result;
        constexpr int bands = 20;
        constexpr int ringSteps = 40;
        for (int i = 0; i < bands; ++i) {
            // φ is measured from +y (y = cos φ), so band 0 touches the +y pole and band 10 starts
            // at φ = π/2. The first 10 bands, the first half of the indices, form the upper
            // hemisphere.
            const float phi0 = float(i) * piFloat / float(bands);
            const float phi1 = float(i + 1) * piFloat / float(bands);
            // k runs 0, −1, …, −40, which is 41 steps. θ = 0 and θ = −2π give the same point, so
            // each ring closes; the descending θ sets the strip's winding.
            for (int k = 0; k >= -ringSteps; --k) {
                const float theta = float(k) * 2.0f * piFloat / float(ringSteps);
                vertices.append(Vector3(std::cos(theta) * std::sin(phi0), std::cos(phi0), std::sin(theta) * std::sin(phi0)));
                vertices.append(Vector3(std::cos(theta) * std::sin(phi1), std::cos(phi1), std::sin(theta) * std::sin(phi1)));
                result.indices.append(uint16_t(vertices.size() - 2));
                result.indices.append(uint16_t(vertices.size() - 1));
            }
            // The join point twice repeats the band's last lower vertex, which is also the next
            // band's first upper vertex (θ = 0). The quads through it have no area and chain all
            // the bands into one strip.
            const Vector3 join(std::sin(phi1), std::cos(phi1), 0.0f);
            vertices.append(join);
            vertices.append(join);
            result.indices.append(uint16_t(vertices.size() - 2));
            result.indices.append(uint16_t(vertices.size() - 1));
        }
        // The size is in bytes: 1680 vertices × sizeof(Vector3).
        result.buffer = VertexBuffer::create(uint64_t(vertices.size()) * sizeof(Vector3), VertexBuffer::USAGE_STATIC);
        result.positions = AttributeArray(vertices, result.buffer);
        return result;
    }();
    return mesh;
}

} // namespace

void Draw::sphereSection(const Sphere& sphere, RenderDevice* rd, const Color4& color, bool top, bool bottom) {
    // The unit mesh is scaled and placed through the object frame.
    const CoordinateFrame frame = rd->objectToWorldMatrix();
    const CoordinateFrame placed(frame.rotation * sphere.radius, frame.translation + frame.rotation * sphere.center);

    // The scaled frame scales the normals too; rescaling brings them back to unit length.
    const bool rescaleNormals = GLCaps::supports("GL_EXT_rescale_normal");
    // These direct GL calls sit outside pushState/popState, so the GL_NORMALIZE state is read
    // first and restored after popState. Without the extension, the normals are left as they are.
    const bool normalizeWasOn = glIsEnabled(GL_NORMALIZE) == GL_TRUE;
    if (rescaleNormals) {
        glDisable(GL_NORMALIZE);
        glEnable(GL_RESCALE_NORMAL);
    }

    rd->pushState();
    rd->setObjectToWorldMatrix(placed);
    rd->setColor(color);
    rd->setShadeModel(GL_SMOOTH);
    const SphereMesh& mesh = sphereMesh();
    // 840 indices per hemisphere; the lower one starts at index half.
    const int half = mesh.indices.size() / 2;
    rd->beginIndexedPrimitives();
    rd->setNormalArray(mesh.positions);
    rd->setVertexArray(mesh.positions);
    if (top) {
        rd->drawElements(PrimitiveType::QUAD_STRIP, 2, half, mesh.indices.data());
        rd->countTriangles(PrimitiveType::QUAD_STRIP, half);
    }
    if (bottom) {
        rd->drawElements(PrimitiveType::QUAD_STRIP, 2, half, mesh.indices.data() + half);
        rd->countTriangles(PrimitiveType::QUAD_STRIP, half);
    }
    rd->endIndexedPrimitives();
    rd->popState();

    if (rescaleNormals) {
        glDisable(GL_RESCALE_NORMAL);
        if (normalizeWasOn) {
            glEnable(GL_NORMALIZE);
        }
    }
}

void Draw::sphere(const Sphere& sphere, RenderDevice* rd, const Color4& solidColor, const Color4& wireColor) {
    if (solidColor.a > 0.0f) {
        rd->pushState();
        int passes = 1;
        // For a translucent sphere, the first pass culls front faces so back faces draw; the
        // switch at the end of the loop makes the second pass draw front faces. Depth writes stay
        // off so the back does not hide the front.
        if (solidColor.a < 1.0f) {
            // Back faces first, then front faces.
            rd->setCullFace(GL_FRONT);
            rd->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
            rd->setDepthWrite(false);
            passes = 2;
        } else {
            rd->setCullFace(GL_BACK);
        }
        if (wireColor.a > 0.0f) {
            // Keeps the wire on top of the faces it lies on.
            rd->setPolygonOffset(3.0f);
        }
        for (int pass = 0; pass < passes; ++pass) {
            sphereSection(sphere, rd, solidColor, true, true);
            rd->setCullFace(GL_BACK);
        }
        rd->popState();
    }
    if (wireColor.a > 0.0f) {
        // The wire is drawn after popState, under the state wireSphereSection sets up for itself.
        wireSphereSection(sphere, rd, wireColor, true, true);
    }
}

void Draw::physicsFrameSpline(const PhysicsFrameSpline& spline, RenderDevice* rd, int highlightedPoint) {
    if (spline.control.empty()) {
        return;
    }
    rd->pushState();
    // The identity object frame places both the control frames and the evaluated frames directly
    // in world space.
    rd->setObjectToWorldMatrix(CoordinateFrame());

    for (int i = 0; i < spline.control.size(); ++i) {
        const CoordinateFrame frame = spline.control[i].toCoordinateFrame();
        axes(frame, rd, Color4(1, 0, 0, 1), Color4(0, 1, 0, 1), Color4(0, 0, 1, 1), 0.5f);
        // A highlightedPoint that matches no index, such as a negative one, highlights nothing.
        const bool highlighted = i == highlightedPoint;
        sphere(Sphere(frame.translation, highlighted ? 0.2f : 0.1f), rd,
               highlighted ? Color4(1, 1, 0, 1) : Color4(1, 1, 1, 1), Color4(0, 0, 0, 0));
    }

    // 30 samples per control point cover the key range plus finalIntervalOrDefault(). With keys at
    // 0, 1, 2 and a final interval of 1, that is 90 samples over 3 time units, one every 3/89.
    const int samples = 30 * spline.control.size();
    const float first = spline.time.first();
    const float last = spline.time.last();
    const float span = spline.finalIntervalOrDefault() + last - first;
    rd->setLineWidth(1.0f);
    rd->beginPrimitive(PrimitiveType::LINES);
    // previous starts at time 0, not at first, so the first segment runs from evaluate(0) to
    // evaluate(first); it has no length when first is 0.
    CoordinateFrame previous = spline.evaluate(0.0f).toCoordinateFrame();
    const Color4 axisColors[3] = {Color4(1, 0, 0, 0.5f), Color4(0, 1, 0, 0.5f), Color4(0, 0, 1, 0.5f)};
    for (int j = 0; j < samples; ++j) {
        const float t = samples > 1 ? first + float(j) * span / float(samples - 1) : first;
        const CoordinateFrame current = spline.evaluate(t).toCoordinateFrame();
        rd->setColor(Color4(1, 1, 1, 0.5f));
        rd->sendVertex(previous.translation);
        rd->sendVertex(current.translation);
        // Each step also joins the tips of the previous and current unit axes, so the rotation
        // leaves three coloured trails beside the path.
        for (int a = 0; a < 3; ++a) {
            rd->setColor(axisColors[a]);
            rd->sendVertex(previous.translation + previous.rotation.column(a));
            rd->sendVertex(current.translation + current.rotation.column(a));
        }
        previous = current;
    }
    rd->endPrimitive();
    rd->popState();
}

} // namespace Tarrow
