// Debug and visualisation geometry drawn in immediate mode with the fixed-function pipeline:
// arrows, axes, boxes, spheres, frusta, cameras, lights with their cones and bounds, line segments,
// spline paths, 2-D rectangles and borders.
#pragma once

#include <Tarrow/math/Color4.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector3.h>

#include <memory>

namespace Tarrow {

class AABox;
class Box;
class Camera;
class CoordinateFrame;
class Frustum;
class Light;
class LineSegment;
class PhysicsFrameSpline;
class RenderDevice;
class Sphere;

/**
 Static functions that draw with the projection and camera the caller has set on the device. A
 colour whose alpha is 0 or less leaves that part out; an alpha below 1 draws it translucent.
 Every function leaves the device's render state as it found it, except fastRect2D, which leaves
 its colour set.
*/
class Draw {
public:
    Draw() = delete;

    /** A shaft and a cone head from start to start + direction; the head is 0.3 x scale long. */
    static void arrow(const Vector3& start, const Vector3& direction, RenderDevice* rd,
                      const Color4& color = Color4(1.0f, 1.0f, 1.0f, 1.0f), float scale = 1.0f);

    /** Three arrows 2 x scale long along the frame's axes, labelled X, Y and Z in screen space. */
    static void axes(const CoordinateFrame& frame, RenderDevice* rd, const Color4& xColor = Color4(1.0f, 0.0f, 0.0f, 1.0f),
                     const Color4& yColor = Color4(0.0f, 1.0f, 0.0f, 1.0f),
                     const Color4& zColor = Color4(0.0f, 0.0f, 1.0f, 1.0f), float scale = 1.0f);

    /** The faces and the 12 edges; a translucent box draws its back faces first. */
    static void box(const Box& box, RenderDevice* rd, const Color4& solidColor = Color4(1.0f, 1.0f, 1.0f, 1.0f),
                    const Color4& wireColor = Color4(0.0f, 0.0f, 0.0f, 1.0f));
    static void box(const AABox& box, RenderDevice* rd, const Color4& solidColor = Color4(1.0f, 1.0f, 1.0f, 1.0f),
                    const Color4& wireColor = Color4(0.0f, 0.0f, 0.0f, 1.0f));

    /** Face outlines, then the faces in two passes (back faces first); points at infinity are drawn as such. */
    static void frustum(const Frustum& frustum, RenderDevice* rd, const Color4& solidColor = Color4(1.0f, 0.4f, 0.4f, 0.2f),
                        const Color4& wireColor = Color4(0.0f, 0.0f, 0.0f, 1.0f));

    /**
     The camera's body (a dark box behind its lens) and a short stretch of its view frustum, sized by
     its visualization scale, for the device's current viewport.
    */
    static void camera(const std::shared_ptr<Camera>& camera, RenderDevice* rd);

    /** The box, in the camera's own frame, that holds what camera() draws for it on that viewport. */
    static AABox cameraBounds(const Camera& camera, const Rect2D& viewport);

    /**
     A light's glyph: a spot light's cone, an omni light's bulb (a sphere of half its extent's
     diagonal in its power's colour), and for other lights a sun `directionalDistance` units out
     along the frame's z axis, scaled with the distance (callers pass 1000).
    */
    static void light(const std::shared_ptr<Light>& light, RenderDevice* rd, float directionalDistance = 1000.0f);

    /**
     A spot light's disc (or square) in its frame's z = 0 plane, bright in front and, when round,
     dark grey behind, and a translucent funnel along -z whose length grows with the light's reach.
    */
    static void lightCone(const std::shared_ptr<Light>& light, RenderDevice* rd);

    /**
     The volume a light reaches: a spot light's shadow-map frustum (when it has a map) and, for spot
     and omni lights, the wire sphere where its power falls to 30/255 (when finite). Other lights
     draw nothing.
    */
    static void lightBounds(const std::shared_ptr<Light>& light, RenderDevice* rd);

    /** One line, wider near the camera, with a normal facing the camera. */
    static void lineSegment(const LineSegment& segment, RenderDevice* rd,
                            const Color4& color = Color4(1.0f, 1.0f, 1.0f, 1.0f), float scale = 1.0f);

    /**
     The control frames as axes with a ball each (the highlighted one larger and yellow) and the
     path sampled 30 times per control point. An empty spline draws nothing.
    */
    static void physicsFrameSpline(const PhysicsFrameSpline& spline, RenderDevice* rd, int highlightedPoint = -1);

    /** A solid and/or wire sphere; the wire is lifted onto the faces when both are drawn. */
    static void sphere(const Sphere& sphere, RenderDevice* rd, const Color4& solidColor = Color4(1.0f, 1.0f, 1.0f, 1.0f),
                       const Color4& wireColor = Color4(0.0f, 0.0f, 0.0f, 1.0f));

    /** The solid upper and/or lower hemisphere, drawn from one cached unit-sphere mesh. */
    static void sphereSection(const Sphere& sphere, RenderDevice* rd, const Color4& color, bool top, bool bottom);

    /** Meridians and latitude circles of the upper and/or lower half. */
    static void wireSphereSection(const Sphere& sphere, RenderDevice* rd, const Color4& color, bool top, bool bottom);

    /**
     One quad from min to max in the current (usually 2-D) coordinates, with the matching corners
     of texCoord0 and texCoord1 on texture units 0 and 1.
    */
    static void rect2D(const Rect2D& rect, RenderDevice* rd, const Color4& color, const Rect2D& texCoord0,
                       const Rect2D& texCoord1);

    /** The same with the texture rectangles from (0, 0) to each vector. */
    static void rect2D(const Rect2D& rect, RenderDevice* rd, const Color4& color = Color4(1.0f, 1.0f, 1.0f, 1.0f),
                       const Vector2& texCoord0 = Vector2(1.0f, 1.0f), const Vector2& texCoord1 = Vector2(1.0f, 1.0f));

    /**
     One quad with texture coordinates 0 to 1 and no state push, for per-frame fills. The colour
     stays set afterwards.
    */
    static void fastRect2D(const Rect2D& rect, RenderDevice* rd, const Color4& color);

    /** A frame from innerBorder inside the rectangle to outerBorder outside it. */
    static void rect2DBorder(const Rect2D& rect, RenderDevice* rd, const Color4& color = Color4(0.0f, 0.0f, 0.0f, 1.0f),
                             float innerBorder = 0.0f, float outerBorder = 1.0f);
};

} // namespace Tarrow
