// Draw: the 3-D debug shapes (arrows, axes, boxes, frusta, line segments, spline paths, wire
// spheres) and the 2-D rectangles and borders.
#include <GLTarrow/draw/Draw.h>

#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/Box.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Frustum.h>
#include <Tarrow/math/LineSegment.h>
#include <Tarrow/math/PhysicsFrameSpline.h>
#include <Tarrow/math/Sphere.h>
#include <Tarrow/math/Vector4.h>
#include <Tarrow/math/scalarMath.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

// Standard alpha blending, source × alpha + destination × (1 − alpha). Every caller sets it after
// its own push, so the matching pop undoes it.
void translucentBlend(RenderDevice* rd) {
    rd->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
}

// Alpha is scaled along with the colour: scaled((1, 0, 0, 1), 0.8f) gives (0.8, 0, 0, 0.8). Under
// the translucent blend the axis labels therefore come out both darker and 80% opaque.
Color4 scaled(const Color4& color, float s) {
    return Color4(color.r * s, color.g * s, color.b * s, color.a * s);
}

// Sends one face's four corners, looked up through vertexIndex into vertexPos, under the face
// plane's normal. closeLoop repeats corner 0 as a fifth vertex so a LINE_STRIP also draws the
// closing edge. For QUADS it must be false, since each quad takes exactly four vertices.
void sendFrustumFace(RenderDevice* rd, const Frustum& frustum, const Frustum::Face& face, bool closeLoop) {
    rd->setNormal(face.plane.normal());
    for (int i = 0; i < 4; ++i) {
        rd->sendVertex(frustum.vertexPos[face.vertexIndex[i]]);
    }
    if (closeLoop) {
        rd->sendVertex(frustum.vertexPos[face.vertexIndex[0]]);
    }
}

/** Corner k of a rectangle going round from (min.x, min.y) through (max.x, min.y); k wraps modulo 4. */
Vector2 rectCorner(const Rect2D& r, int k) {
    // k = 4 maps back to corner 0, which rect2DBorder uses to close its ring; the callers here
    // pass k from 0 to 4 only.
    switch (k % 4) {
    case 0:
        return Vector2(r.x0(), r.y0());
    case 1:
        return Vector2(r.x1(), r.y0());
    case 2:
        return Vector2(r.x1(), r.y1());
    default:
        return Vector2(r.x0(), r.y1());
    }
}

} // namespace

void Draw::arrow(const Vector3& start, const Vector3& direction, RenderDevice* rd, const Color4& color, float scale) {
    // The tip lies at start + direction. The cone's length is 0.3 × scale × |direction|, but its
    // radius is 0.1 × scale at any length. With direction (0, 0, 2) and scale 1, the cone runs
    // from z = 1.4 to z = 2 with radius 0.1.
    const Vector3 tip = start + direction;
    const Vector3 back = tip - direction * (0.3f * scale);
    const float radius = 0.1f * scale;

    // Any axis not parallel to the direction gives the cone's two perpendicular axes.
    const Vector3 auxiliary = std::fabs(direction.x) >= std::fabs(direction.y) ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
    // u is perpendicular to both direction and the helper axis, and w to both direction and u, so
    // w and u span the plane of the cone's base. The helper is the y axis when |x| ≥ |y|,
    // otherwise the x axis.
    const Vector3 u = direction.cross(auxiliary).direction();
    const Vector3 w = u.cross(direction).direction();

    // No push: only the colour, normal and shade model change, and they are put back by hand.
    const RenderDevice::RenderState& state = rd->renderState();
    // These are saved before any change and restored at the end, before the shaft is drawn.
    const Color4 oldColor = state.color;
    const Vector3 oldNormal = state.normal;
    const GLenum oldShadeModel = state.shadeModel;
    rd->setShadeModel(GL_SMOOTH);
    rd->setColor(color);

    constexpr int segments = 40;
    // ring(i) is the unit radial direction at angle 2πi/40. ring(40) equals ring(0), so the last
    // side closes the cone.
    const auto ring = [&](int i) {
        const float angle = float(i) * 2.0f * piFloat / float(segments);
        return w * std::cos(angle) + u * std::sin(angle);
    };
    rd->beginPrimitive(PrimitiveType::TRIANGLES);
    for (int i = 0; i < segments; ++i) {
        const Vector3 n0 = ring(i);
        const Vector3 n1 = ring(i + 1);
        // Each side is one triangle: the tip and two rim points. Each rim point carries its own
        // radial normal, so smooth shading makes the 40 flat sides look round; the tip takes n0.
        rd->setNormal(n0);
        rd->sendVertex(tip);
        rd->sendVertex(back + n0 * radius);
        rd->setNormal(n1);
        rd->sendVertex(back + n1 * radius);
    }
    rd->endPrimitive();

    // The base, wound the other way round.
    rd->beginPrimitive(PrimitiveType::TRIANGLE_FAN);
    rd->setNormal(-direction);
    for (int j = 0; j < segments; ++j) {
        const float angle = float(j) * 2.0f * piFloat / float(segments);
        // sin and cos are swapped relative to ring(), which runs the rim the other way round. The
        // fan's front face thus points along −direction, matching the normal.
        rd->sendVertex(back + (w * std::sin(angle) + u * std::cos(angle)) * radius);
    }
    rd->endPrimitive();

    rd->setColor(oldColor);
    rd->setNormal(oldNormal);
    rd->setShadeModel(oldShadeModel);

    // The shaft ends where the cone's base begins; lineSegment pushes and pops its own state.
    lineSegment(LineSegment::fromTwoPoints(start, back), rd, color, scale);
}

void Draw::axes(const CoordinateFrame& frame, RenderDevice* rd, const Color4& xColor, const Color4& yColor,
                const Color4& zColor, float scale) {
    const Vector3 origin = frame.translation;
    const Color4 colors[3] = {xColor, yColor, zColor};
    Vector2 labelPosition[3];
    float labelSize[3];
    for (int a = 0; a < 3; ++a) {
        // Each axis is the normalized rotation column stretched to 2 × scale, so any scale held in
        // the frame's rotation is ignored.
        const Vector3 axis = frame.rotation.column(a).direction() * (2.0f * scale);
        arrow(origin, axis, rd, colors[a], scale);

        // The label sits 10% past the arrow's tip. project's fourth component is 1 / w, so
        // labelSize = 10 × scale / w, clamped to [0.1, 5]. With scale 0.5 at w = 4 it is 1.25, and
        // each letter spans 6s by 8.4s pixels, here 7.5 by 10.5.
        const Vector4 projected = rd->project(origin + axis * 1.1f);
        if (projected.w > 0.0f) {
            labelPosition[a] = Vector2(projected.x, projected.y);
            labelSize[a] = std::clamp(10.0f * scale * projected.w, 0.1f, 5.0f);
        } else {
            // Behind the camera: off screen and of no size.
            labelPosition[a] = Vector2(-2000.0f, -2000.0f);
            // A zero size collapses every vertex of the letter onto one far off-screen point.
            labelSize[a] = 0.0f;
        }
    }

    // Pixel coordinates apply from here until the popState at the end, which also undoes the blend
    // and line width.
    rd->push2D();
    translucentBlend(rd);
    rd->setLineWidth(2.0f);

    rd->beginPrimitive(PrimitiveType::LINES);
    {
        // X: the two diagonals of the letter's box.
        const float x = labelPosition[0].x;
        const float y = labelPosition[0].y;
        const float s = labelSize[0];
        rd->setColor(scaled(xColor, 0.8f));
        rd->sendVertex(Vector2(x + 3 * s, y - 4.2f * s));
        rd->sendVertex(Vector2(x - 3 * s, y + 4.2f * s));
        rd->sendVertex(Vector2(x - 3 * s, y - 4.2f * s));
        rd->sendVertex(Vector2(x + 3 * s, y + 4.2f * s));
    }
    {
        // Y: three segments meeting at the label's centre, two from the corners at y − 4.2s and
        // one to the middle of the edge at y + 4.2s.
        const float x = labelPosition[1].x;
        const float y = labelPosition[1].y;
        const float s = labelSize[1];
        rd->setColor(scaled(yColor, 0.8f));
        rd->sendVertex(Vector2(x + 3 * s, y - 4.2f * s));
        rd->sendVertex(Vector2(x, y));
        rd->sendVertex(Vector2(x, y));
        rd->sendVertex(Vector2(x, y + 4.2f * s));
        rd->sendVertex(Vector2(x - 3 * s, y - 4.2f * s));
        rd->sendVertex(Vector2(x, y));
    }
    rd->endPrimitive();

    {
        const float x = labelPosition[2].x;
        const float y = labelPosition[2].y;
        const float s = labelSize[2];
        rd->setColor(scaled(zColor, 0.8f));
        // Z gets its own strip because its three strokes join end to end: the edge at y − 4.2s,
        // the diagonal, then the edge at y + 4.2s.
        rd->beginPrimitive(PrimitiveType::LINE_STRIP);
        rd->sendVertex(Vector2(x - 3 * s, y - 4.2f * s));
        rd->sendVertex(Vector2(x + 3 * s, y - 4.2f * s));
        rd->sendVertex(Vector2(x - 3 * s, y + 4.2f * s));
        rd->sendVertex(Vector2(x + 3 * s, y + 4.2f * s));
        rd->endPrimitive();
    }
    rd->popState();
}

void Draw::box(const AABox& box, RenderDevice* rd, const Color4& solidColor, const Color4& wireColor) {
    // The axis-aligned box is converted to a Box and drawn by the oriented overload.
    Draw::box(Box(box), rd, solidColor, wireColor);
}

void Draw::box(const Box& box, RenderDevice* rd, const Color4& solidColor, const Color4& wireColor) {
    rd->pushState();
    rd->setShadeModel(GL_SMOOTH);

    if (solidColor.a > 0.0f) {
        int passes = 1;
        // Opaque colours take one pass with back faces culled. Translucent colours take two: the
        // first culls front faces so only back faces draw, and the switch to GL_BACK at the end of
        // the loop makes the second draw front faces. Depth writes are off so the back faces don't
        // hide the front.
        if (solidColor.a >= 1.0f) {
            rd->setCullFace(GL_BACK);
        } else {
            // Back faces first, then front faces, so that the far side shows through the near side.
            translucentBlend(rd);
            rd->setCullFace(GL_FRONT);
            rd->setDepthWrite(false);
            passes = 2;
        }
        rd->setColor(solidColor);
        for (int pass = 0; pass < passes; ++pass) {
            rd->beginPrimitive(PrimitiveType::QUADS);
            for (int face = 0; face < 6; ++face) {
                Vector3 c0, c1, c2, c3;
                box.faceCorners(face, c0, c1, c2, c3);
                // The normal is (c1 − c0) × (c3 − c0), so its sign follows the order in which
                // faceCorners lists each face's corners.
                rd->setNormal((c1 - c0).cross(c3 - c0).direction());
                rd->sendVertex(c0);
                rd->sendVertex(c1);
                rd->sendVertex(c2);
                rd->sendVertex(c3);
            }
            rd->endPrimitive();
            rd->setCullFace(GL_BACK);
        }
    }

    if (wireColor.a > 0.0f) {
        // Depth writes come back on, since the translucent pass turned them off. GL_LEQUAL lets
        // edges lying exactly at the faces' depth pass the test.
        rd->setDepthWrite(true);
        translucentBlend(rd);
        rd->setColor(wireColor);
        rd->setLineWidth(2.0f);
        rd->setDepthTest(GL_LEQUAL);
        const Vector3 center = box.center();
        const auto send = [&](int corner) {
            const Vector3 v = box.corner(corner);
            // The normal points from the box centre out through the corner.
            rd->setNormal((v - center).direction());
            rd->sendVertex(v);
        };
        rd->beginPrimitive(PrimitiveType::LINES);
        for (int base : {0, 4}) {
            // Corners base to base + 3 form one face. The edges listed go base → base+1 → base+3 →
            // base+2 → base, so base and base + 3 are opposite corners. The loop below adds the
            // four edges from corner i to i + 4, giving 12 edges in all.
            const int edges[4][2] = {{base, base + 1}, {base, base + 2}, {base + 3, base + 1}, {base + 3, base + 2}};
            for (const auto& edge : edges) {
                send(edge[0]);
                send(edge[1]);
            }
        }
        for (int i = 0; i < 4; ++i) {
            send(i);
            send(i + 4);
        }
        rd->endPrimitive();
    }
    rd->popState();
}

void Draw::frustum(const Frustum& frustum, RenderDevice* rd, const Color4& solidColor, const Color4& wireColor) {
    // Unlike box, the frustum draws its wire before its faces.
    rd->pushState();
    translucentBlend(rd);

    if (wireColor.a > 0.0f) {
        rd->setColor(wireColor);
        rd->setLineWidth(2.0f);
        // Each face gets its own closed strip, so an edge shared by two faces is drawn twice.
        for (int f = 0; f < frustum.faceArray.size(); ++f) {
            rd->beginPrimitive(PrimitiveType::LINE_STRIP);
            sendFrustumFace(rd, frustum, frustum.faceArray[f], true);
            rd->endPrimitive();
        }
    }

    if (solidColor.a > 0.0f) {
        // Two passes are made whatever the alpha: front faces culled first, then back faces after
        // the switch at the end of the loop. Depth writes are turned off only for a translucent
        // colour.
        rd->setCullFace(GL_FRONT);
        rd->setColor(solidColor);
        if (solidColor.a < 1.0f) {
            rd->setDepthWrite(false);
        }
        for (int pass = 0; pass < 2; ++pass) {
            rd->beginPrimitive(PrimitiveType::QUADS);
            for (int f = 0; f < frustum.faceArray.size(); ++f) {
                sendFrustumFace(rd, frustum, frustum.faceArray[f], false);
            }
            rd->endPrimitive();
            rd->setCullFace(GL_BACK);
        }
    }
    rd->popState();
}

void Draw::lineSegment(const LineSegment& segment, RenderDevice* rd, const Color4& color, float scale) {
    rd->pushState();
    rd->setShadeModel(GL_SMOOTH);
    rd->setColor(color);

    const Vector3 p0 = segment.endPoint(0);
    const Vector3 p1 = segment.endPoint(1);
    // Wider when near: the fourth component of a projected point is 1 / w.
    const float a0 = rd->project(p0).w;
    const float a1 = rd->project(p1).w;
    // If both ends are in front, width = 7.5 × (a0 + a1); at w = 5 for both this is 7.5 × 0.4 = 3
    // pixels. If one end is in front, width is 15 × the larger value, but at least 10. If neither
    // is, width is 2 × scale, the only case where scale counts.
    float width = 2.0f * scale;
    if (a0 > 0.0f && a1 > 0.0f) {
        width = 7.5f * (a0 + a1);
    } else if (a0 > 0.0f || a1 > 0.0f) {
        width = std::max(15.0f * std::max(a0, a1), 10.0f);
    }
    rd->setLineWidth(width);

    // The part of the direction to the eye that is perpendicular to the segment.
    const Vector3 eye = rd->objectToWorldMatrix().inverse().pointToWorldSpace(rd->cameraToWorldMatrix().translation);
    const Vector3 toEye = eye - p0;
    const Vector3 along = p1 - p0;
    // along × (toEye × along) is toEye's component perpendicular to the segment, scaled by
    // |along|². direction() removes the scale, so the line is lit as if facing the viewer.
    rd->setNormal(along.cross(toEye.cross(along)).direction());

    translucentBlend(rd);
    rd->beginPrimitive(PrimitiveType::LINES);
    rd->sendVertex(p0);
    rd->sendVertex(p1);
    rd->endPrimitive();
    rd->popState();
}

void Draw::wireSphereSection(const Sphere& sphere, RenderDevice* rd, const Color4& color, bool top, bool bottom) {
    rd->pushState();
    rd->setShadeModel(GL_SMOOTH);
    rd->setColor(color);
    rd->setLineWidth(2.0f);
    rd->setDepthTest(GL_LEQUAL);
    rd->setCullFace(GL_BACK);
    translucentBlend(rd);
    const float radius = sphere.radius;
    const auto send = [&](const Vector3& q) {
        rd->setNormal(q.direction());
        rd->sendVertex(sphere.center + q);
    };

    // Meridians: j = 0..13 is the half through the +y pole.
    for (int i = 0; i < 8; ++i) {
        // Eight meridian planes sit 45° apart, with vertex j at β = jπ/13. j = 0 lies on the
        // equator at α, j = 13 at α + π, and j = 26 back at α. With top and bottom both set, each
        // of the 4 great circles is traced twice.
        const float alpha = float(i) * piFloat / 4.0f;
        rd->beginPrimitive(PrimitiveType::LINE_STRIP);
        // With neither top nor bottom set, each strip holds only the vertex j = 13 and draws
        // nothing.
        for (int j = top ? 0 : 13; j <= (bottom ? 26 : 13); ++j) {
            const float beta = float(j) * piFloat / 13.0f;
            send(Vector3(std::cos(alpha) * std::cos(beta), std::sin(beta), std::sin(alpha) * std::cos(beta)) * radius);
        }
        rd->endPrimitive();
    }

    // Latitude circles at -30, 0 and +30 degrees.
    for (int i = bottom ? -1 : 0; i <= (top ? 1 : 0); ++i) {
        // i = 0, the equator, is always drawn; bottom adds −30° and top adds +30°.
        const float gamma = float(i) * piFloat / 6.0f;
        rd->beginPrimitive(PrimitiveType::LINE_STRIP);
        // 27 vertices per circle; the last, at β = 2π, lands on the first and closes it.
        for (int j = 0; j <= 26; ++j) {
            const float beta = float(j) * piFloat / 13.0f;
            send(Vector3(std::cos(beta) * std::cos(gamma), std::sin(gamma), std::sin(beta) * std::cos(gamma)) * radius);
        }
        rd->endPrimitive();
    }
    rd->popState();
}

void Draw::rect2D(const Rect2D& rect, RenderDevice* rd, const Color4& color, const Rect2D& texCoord0,
                  const Rect2D& texCoord1) {
    rd->pushState();
    rd->setColor(color);
    // At most two units get coordinates; with only one unit available, texCoord1 is ignored.
    const int units = std::min(2, GLCaps::maxTextureCoords());
    const Rect2D* texCoords[2] = {&texCoord0, &texCoord1};
    rd->beginPrimitive(PrimitiveType::QUADS);
    // Corner k of each texture rectangle pairs with corner k of rect, so (0, 0)–(1, 1) maps the
    // whole texture once across the quad.
    for (int k = 0; k < 4; ++k) {
        for (int unit = 0; unit < units; ++unit) {
            rd->setTexCoord(unit, rectCorner(*texCoords[unit], k));
        }
        rd->sendVertex(rectCorner(rect, k));
    }
    rd->endPrimitive();
    rd->popState();
}

void Draw::rect2D(const Rect2D& rect, RenderDevice* rd, const Color4& color, const Vector2& texCoord0,
                  const Vector2& texCoord1) {
    // Each Vector2 is the far corner of a rectangle starting at the origin; for example, (0.5, 1)
    // uses the half of the texture with s ≤ 0.5.
    rect2D(rect, rd, color, Rect2D::xyxy(Vector2(0, 0), texCoord0), Rect2D::xyxy(Vector2(0, 0), texCoord1));
}

// There is no push here, so the colour stays set after the call. Texture coordinates are fixed to
// the full 0..1 range, and the corners go round in the order opposite to rect2D.
void Draw::fastRect2D(const Rect2D& rect, RenderDevice* rd, const Color4& color) {
    // Straight to OpenGL inside the device's bracket: the overlay and the console fill with this
    // every frame.
    rd->setColor(color);
    rd->beginPrimitive(PrimitiveType::QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(rect.x0(), rect.y0());
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(rect.x0(), rect.y1());
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(rect.x1(), rect.y1());
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(rect.x1(), rect.y0());
    rd->endPrimitive();
}

void Draw::rect2DBorder(const Rect2D& rect, RenderDevice* rd, const Color4& color, float innerBorder,
                        float outerBorder) {
    // The two bounds come from rect with opposite signs on the border amounts; the band is drawn
    // between them.
    const Rect2D inner = rect.border(innerBorder);
    const Rect2D outer = rect.border(-outerBorder);
    rd->pushState();
    rd->setColor(color);
    rd->beginPrimitive(PrimitiveType::QUAD_STRIP);
    // Five corner pairs, with k = 4 repeating corner 0, give a strip of four quads (10 vertices)
    // that closes the ring.
    for (int k = 0; k <= 4; ++k) {
        rd->sendVertex(rectCorner(inner, k));
        rd->sendVertex(rectCorner(outer, k));
    }
    rd->endPrimitive();
    rd->popState();
}

} // namespace Tarrow
