// The camera path's surface: sampling at creation, drawing in immediate mode and from a stream buffer.
#include <GLTarrow/tools/UprightSplineSurface.h>

#include <GLTarrow/draw/Draw.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/VertexBuffer.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/Sphere.h>
#include <Tarrow/math/UprightSpline.h>

#include <GL/glew.h>

namespace Tarrow {

namespace {

// Line samples per control point. A spline of 4 points is drawn with 11 × 4 + 1 = 45 vertices.
constexpr int SAMPLES_PER_POINT = 11;

} // namespace

std::shared_ptr<UprightSplineSurface> UprightSplineSurface::create(const UprightSpline* spline, const Color3& color) {
    return std::shared_ptr<UprightSplineSurface>(new UprightSplineSurface(spline, color));
}

// Samples the path once, at creation, into a vertex buffer and a bounding box. With fewer than two
// points it returns before sampling, so no buffer is made.
UprightSplineSurface::UprightSplineSurface(const UprightSpline* spline, const Color3& color)
    : m_spline(spline), m_color(color) {
    const int n = spline->size();
    if (n <= 1) {
        return;
    }
    const int count = SAMPLES_PER_POINT * n + 1;
    // A cyclic path closes back on its first point.
    const float duration = float(spline->extrapolationMode == SplineExtrapolationMode::CYCLIC ? n + 1 : n);
    Array<Vector3> positions;
    positions.resize(count);
    for (int i = 0; i < count; ++i) {
        positions[i] = spline->evaluate(float(i) * duration / float(count - 1)).translation;
        // The bounds grow with every sample. They back both the box and the sphere returned below,
        // so with no samples they stay as the constructor's default left them.
        m_bounds.merge(positions[i]);
    }
    // The buffer is sized to exactly count Vector3 values, the size of the attribute array built
    // from positions.
    const std::shared_ptr<VertexBuffer> buffer =
        VertexBuffer::create(uint64_t(count) * sizeof(Vector3), VertexBuffer::USAGE_STREAM);
    m_vertices = AttributeArray(positions, buffer);
    m_numVertices = count;
}

void UprightSplineSurface::getCoordinateFrame(CoordinateFrame& cframe, bool previous) const {
    (void)previous;
    // The samples are world-space positions, so the surface's own frame is the identity.
    cframe = CoordinateFrame();
}

void UprightSplineSurface::getObjectSpaceBoundingBox(AABox& box, bool previous) const {
    (void)previous;
    box = m_bounds;
}

void UprightSplineSurface::getObjectSpaceBoundingSphere(Sphere& sphere, bool previous) const {
    (void)previous;
    sphere = m_bounds.boundingSphere();
}

void UprightSplineSurface::renderHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                             const LocalLightingEnvironment& environment) const {
    // Each surface draws itself in turn through its own render.
    for (const std::shared_ptr<Surface>& surface : surfaces) {
        surface->render(rd, environment);
    }
}

void UprightSplineSurface::render(RenderDevice* rd, const LocalLightingEnvironment& environment) const {
    (void)environment;
    draw(rd);
}

void UprightSplineSurface::renderWireframeHomogeneous(RenderDevice*, const Array<std::shared_ptr<Surface>>&,
                                                      const Color4&, bool) const {}

void UprightSplineSurface::sendGeometry(RenderDevice* rd) const {
    (void)rd;
    alwaysAssert(false, "Not implemented");
}

// The start point is marked by a green sphere and the end by a black one, with a box in the path
// colour for each point between. Each box is oriented by its control frame. The outer push/pop
// puts back the object-to-world matrix that the boxes change.
void UprightSplineSurface::draw(RenderDevice* rd) const {
    const Array<UprightFrame>& control = m_spline->control;
    const int n = control.size();
    rd->pushState();

    if (n > 0) {
        Draw::sphere(Sphere(control[0].translation, 0.1f), rd, Color4(0.0f, 1.0f, 0.0f, 1.0f), Color4::zero());
        Draw::sphere(Sphere(control[n - 1].translation, 0.1f), rd, Color4(0.0f, 0.0f, 0.0f, 1.0f), Color4::zero());
    }
    const AABox pointBox(Vector3(-0.07f, -0.07f, -0.07f), Vector3(0.07f, 0.07f, 0.07f));
    // The range is 1 to n − 2: two points get no boxes, and a single point gets both spheres on
    // top of each other.
    for (int i = 1; i < n - 1; ++i) {
        rd->setObjectToWorldMatrix(control[i].toCoordinateFrame());
        Draw::box(pointBox, rd, Color4(m_color, 1.0f), Color4::zero());
    }

    // The line only once there are enough points for cubic segments (and samples exist from two on).
    if (n >= 4 && m_numVertices > 0) {
        rd->pushState();
        rd->setObjectToWorldMatrix(CoordinateFrame());

        // Fog fades the core line out with distance toward a pale, transparent colour.
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        // Linear fog, starting at 5 units from the eye and complete at 60.
        glFogf(GL_FOG_START, 5.0f);
        glFogf(GL_FOG_END, 60.0f);
        // A mix of two parts white to one part path colour: red (1, 0, 0) gives (1, 0.67, 0.67).
        // Its alpha is 0, so the blended line also turns transparent far away.
        const Color3 fogColor = (Color3(2.0f, 2.0f, 2.0f) + m_color) / 3.0f;
        const GLfloat paleFog[4] = {fogColor.r, fogColor.g, fogColor.b, 0.0f};
        glFogfv(GL_FOG_COLOR, paleFog);

        rd->beginIndexedPrimitives();
        rd->setVertexArray(m_vertices);
        // Smoothing is not part of the device's saved state either, and the device may have it on for
        // everything else: put back what was there.
        const bool wasSmooth = glIsEnabled(GL_LINE_SMOOTH);
        glEnable(GL_LINE_SMOOTH);

        // The core line is alpha-blended in the full path colour, 2 pixels wide.
        rd->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
        rd->setColor(Color4(m_color, 1.0f));
        rd->setLineWidth(2.0f);
        rd->drawArrays(PrimitiveType::LINE_STRIP, m_numVertices);

        // Two additive glows over the core, which neither write depth nor hide each other.
        rd->setDepthWrite(false);
        rd->setDepthTest(GL_LEQUAL);
        const GLfloat blackFog[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        glFogfv(GL_FOG_COLOR, blackFog);
        // With additive blending, black fog adds nothing. The glows therefore fade out with
        // fragment depth instead of turning a colour.
        glFogi(GL_FOG_COORDINATE_SOURCE, GL_FRAGMENT_DEPTH);
        rd->setBlendFunc(GL_SRC_ALPHA, GL_ONE, GL_FUNC_ADD);

        rd->setColor(Color4(0.5f, 0.5f, 0.5f, 1.0f));
        rd->setLineWidth(7.0f);
        // The inner glow is grey and 7 pixels wide, the outer one is half the path colour and 12
        // pixels wide, drawn in that order.
        rd->drawArrays(PrimitiveType::LINE_STRIP, m_numVertices);

        rd->setColor(Color4(m_color * 0.5f, 1.0f));
        rd->setLineWidth(12.0f);
        rd->drawArrays(PrimitiveType::LINE_STRIP, m_numVertices);

        if (!wasSmooth) {
            glDisable(GL_LINE_SMOOTH);
        }
        // Fog was set through GL directly, so it is switched off by hand before the device state
        // is popped.
        glDisable(GL_FOG);
        rd->endIndexedPrimitives();
        rd->popState();
    }

    rd->popState();
}

} // namespace Tarrow
