// Draws a recorded camera path in the scene: a green ball at its start, a black one at its end, a
// small box at each point between, and the path itself as a glowing line that fades with distance.
#pragma once

#include <GLTarrow/gpu/AttributeArray.h>
#include <GLTarrow/render/Surface.h>
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/Color3.h>

#include <memory>

namespace Tarrow {

class UprightSpline;

/**
 Made anew by each pose of the path recorder; its positions are sampled at creation, but the
 control points are read again when drawing, so it must not outlive the frame it was posed in.
*/
class UprightSplineSurface : public Surface {
public:
    /** Samples 11 positions per control point (and one more) when the spline has at least two. */
    static std::shared_ptr<UprightSplineSurface> create(const UprightSpline* spline, const Color3& color);

    String name() const override { return "UprightSplineSurface"; }

    /** Positions are in world space. */
    void getCoordinateFrame(CoordinateFrame& cframe, bool previous = false) const override;
    void getObjectSpaceBoundingBox(AABox& box, bool previous = false) const override;
    void getObjectSpaceBoundingSphere(Sphere& sphere, bool previous = false) const override;

    /** Each surface of the group drawn on its own. */
    void renderHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                           const LocalLightingEnvironment& environment) const override;
    void render(RenderDevice* rd, const LocalLightingEnvironment& environment) const override;

    void renderWireframeHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                    const Color4& color, bool previous) const override;
    bool canRenderIntoGBuffer() const override { return false; }

    /** The path has no triangles to send. */
    void sendGeometry(RenderDevice* rd) const override;

    /** Number of sampled path positions; 0 for a spline of fewer than two points. */
    int numVertices() const { return m_numVertices; }

protected:
    UprightSplineSurface(const UprightSpline* spline, const Color3& color);

private:
    void draw(RenderDevice* rd) const;

    /** Not owned: the recorder's spline. */
    const UprightSpline* m_spline;
    Color3 m_color;
    AttributeArray m_vertices;
    int m_numVertices = 0;
    AABox m_bounds = AABox::empty();
};

} // namespace Tarrow
