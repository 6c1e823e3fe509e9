// Builds the demo's scene model: a two-storey colonnaded atrium open to the sky, about 35 x 15 x 15 m,
// with arcades on fluted columns, stone, brick and marble, hanging banners, potted plants with
// cut-out leaves and a fountain. Writes an OBJ with its MTL library and procedural PNG textures, and
// the six faces of the sky cube map.
//   sponzaBaker --model DIR --sky DIR
#include "MeshBuilder.h"
#include "Textures.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

using namespace SponzaBaker;

namespace {

// The atrium's dimensions, in metres: x runs along the nave, z across it, y up.
constexpr double halfLength = 17.5;
constexpr double halfWidth = 7.5;
constexpr double arcadeZ = 5.0;
constexpr double bay = 3.5;
constexpr int bayCount = 10;
constexpr double galleryFloor = 6.0;
constexpr double galleryTop = 6.4;
constexpr double upperCeiling = 12.0;
constexpr double atticTop = 14.0;
constexpr double corniceTop = 14.35;

/** A plane in the world: origin, right (u), up (v) and front (normal) axes, all unit and orthogonal. */
struct Frame {
    Vec3 origin, right, up, front;
    Vec3 at(double u, double v, double w = 0) const { return origin + right * u + up * v + front * w; }
};

/** The radius of a (possibly fluted) round section at an angle. */
double sectionRadius(double r, double angle, int flutes, double fluteDepth) {
    return flutes > 0 ? r * (1.0 - fluteDepth * (0.5 + 0.5 * std::cos(angle * flutes))) : r;
}

/** A point of a round section; frustums and the rings that close them share these exactly. */
Vec3 sectionPoint(const Vec3& centre, double y, double r, int i, int segments, int flutes = 0, double fluteDepth = 0) {
    const double angle = 2 * pi * i / segments;
    const Vec3 radial(std::cos(angle), 0, std::sin(angle));
    return centre + radial * sectionRadius(r, angle, flutes, fluteDepth) + Vec3(0, y, 0);
}

/** A surface of revolution about a vertical axis, from (y0, r0) to (y1, r1), outward facing. */
void frustum(MeshBuilder& mesh, const Vec3& centre, double y0, double y1, double r0, double r1, int segments,
             double metresPerRepeat, int flutes = 0, double fluteDepth = 0) {
    const auto radius = [&](double r, double angle) { return sectionRadius(r, angle, flutes, fluteDepth); };
    std::vector<int> bottom, top;
    for (int i = 0; i <= segments; ++i) {
        const double angle = 2 * pi * i / segments;
        const Vec3 radial(std::cos(angle), 0, std::sin(angle));
        const Vec3 tangent(-std::sin(angle), 0, std::cos(angle));
        // The normal leans with the taper and turns across each flute.
        const double slope = (r0 - r1) / (y1 - y0);
        const double dr = flutes > 0 ? r0 * fluteDepth * 0.5 * flutes * std::sin(angle * flutes) : 0.0;
        const Vec3 normal = (radial * radius(0.5 * (r0 + r1), angle) - tangent * dr + Vec3(0, slope * r0, 0)).direction();
        const double u = angle * 0.5 * (r0 + r1) / metresPerRepeat;
        bottom.push_back(mesh.vertex(sectionPoint(centre, y0, r0, i, segments, flutes, fluteDepth), normal, u,
                                     -y0 / metresPerRepeat));
        top.push_back(mesh.vertex(sectionPoint(centre, y1, r1, i, segments, flutes, fluteDepth), normal, u,
                                  -y1 / metresPerRepeat));
    }
    for (int i = 0; i < segments; ++i) {
        mesh.quad(bottom[i], top[i], top[i + 1], bottom[i + 1]);
    }
}

/**
 The flat ring at height y between an inner section (radius rInner, fluted as given) and a plain
 outer one of radius rOuter, facing up or down: it closes the ledge where two frustums of different
 radii meet, sharing the vertices of both rims.
*/
void ring(MeshBuilder& mesh, const Vec3& centre, double y, double rInner, int innerFlutes, double innerFluteDepth,
          double rOuter, int segments, bool up, double metresPerRepeat) {
    const Vec3 normal(0, up ? 1 : -1, 0);
    std::vector<int> inner, outer;
    for (int i = 0; i <= segments; ++i) {
        const Vec3 a = sectionPoint(centre, y, rInner, i, segments, innerFlutes, innerFluteDepth);
        const Vec3 b = sectionPoint(centre, y, rOuter, i, segments);
        inner.push_back(mesh.vertex(a, normal, a.x / metresPerRepeat, a.z / metresPerRepeat));
        outer.push_back(mesh.vertex(b, normal, b.x / metresPerRepeat, b.z / metresPerRepeat));
    }
    for (int i = 0; i < segments; ++i) {
        if (up) {
            mesh.quad(inner[i], inner[i + 1], outer[i + 1], outer[i]);
        } else {
            mesh.quad(inner[i], outer[i], outer[i + 1], inner[i + 1]);
        }
    }
}

/** A flat horizontal disc (or its underside) of the given radius. */
void disc(MeshBuilder& mesh, const Vec3& centre, double radius, int segments, bool up, double metresPerRepeat) {
    const Vec3 normal(0, up ? 1 : -1, 0);
    const int middle = mesh.vertex(centre, normal, centre.x / metresPerRepeat, centre.z / metresPerRepeat);
    int previous = -1;
    for (int i = 0; i <= segments; ++i) {
        const double angle = 2 * pi * i / segments;
        const Vec3 p = centre + Vec3(std::cos(angle), 0, std::sin(angle)) * radius;
        const int index = mesh.vertex(p, normal, p.x / metresPerRepeat, p.z / metresPerRepeat);
        if (previous >= 0) {
            if (up) {
                mesh.triangle(middle, index, previous);
            } else {
                mesh.triangle(middle, previous, index);
            }
        }
        previous = index;
    }
}

/** A column standing at (x, y0, z): moulded base, fluted shaft with a slight taper, capital and abacus. */
void column(MeshBuilder& mesh, double x, double y0, double z, double height, double radius) {
    mesh.setMaterial("stone");
    const Vec3 foot(x, 0, z);
    const double plinth = radius * 1.4;
    mesh.box({x - plinth, y0, z - plinth}, {x + plinth, y0 + 0.18, z + plinth}, 2.0);
    // Base, shaft and capital share one set of angles, and flat rings close the ledges where the
    // shaft meets them: open, those showed the hollow inside as light lines.
    constexpr int segments = 64, flutes = 16;
    constexpr double fluteDepth = 0.06;
    frustum(mesh, foot, y0 + 0.18, y0 + 0.3, radius * 1.25, radius * 1.05, segments, 2.0);
    ring(mesh, foot, y0 + 0.3, radius, flutes, fluteDepth, radius * 1.05, segments, true, 2.0);
    const double shaftTop = y0 + height - 0.4;
    frustum(mesh, foot, y0 + 0.3, shaftTop, radius, radius * 0.9, segments, 2.0, flutes, fluteDepth);
    ring(mesh, foot, shaftTop, radius * 0.9, flutes, fluteDepth, radius * 0.92, segments, false, 2.0);
    frustum(mesh, foot, shaftTop, shaftTop + 0.25, radius * 0.92, radius * 1.3, segments, 2.0);
    const double abacus = radius * 1.35;
    mesh.box({x - abacus, shaftTop + 0.25, z - abacus}, {x + abacus, y0 + height, z + abacus}, 2.0);
}

/**
 A wall in the plane of frame from u0 to u1 and v0 to v1, thickness across, pierced by a round
 arch of radius r centred at u = c springing at v = spring; below the springing (when v0 is lower)
 the opening runs straight down to v0. Front, back, the arch's underside and the jambs.
*/
void archedWall(MeshBuilder& mesh, const Frame& frame, double u0, double u1, double v0, double v1, double c,
                double r, double spring, double thickness, int segments, double metresPerRepeat) {
    const double w = thickness * 0.5;
    for (const int side : {1, -1}) {
        const double depth = w * side;
        const Vec3 normal = frame.front * side;
        const auto corner = [&](double u, double v) {
            const Vec3 p = frame.at(u, v, depth);
            double s, t;
            planarCoordinates(p, normal, metresPerRepeat, s, t);
            return mesh.vertex(p, normal, s, t);
        };
        // Seen from this side, u runs to the right on the front and to the left on the back.
        const auto quad = [&](int a, int b, int cc, int d) {
            if (side > 0) {
                mesh.quad(a, b, cc, d);
            } else {
                mesh.quad(d, cc, b, a);
            }
        };
        if (c - r > u0) {
            quad(corner(u0, v0), corner(c - r, v0), corner(c - r, v1), corner(u0, v1));
        }
        if (c + r < u1) {
            quad(corner(c + r, v0), corner(u1, v0), corner(u1, v1), corner(c + r, v1));
        }
        for (int i = 0; i < segments; ++i) {
            const double a0 = pi - pi * i / segments, a1 = pi - pi * (i + 1) / segments;
            const double ua = c + r * std::cos(a0), va = spring + r * std::sin(a0);
            const double ub = c + r * std::cos(a1), vb = spring + r * std::sin(a1);
            quad(corner(ua, va), corner(ub, vb), corner(ub, v1), corner(ua, v1));
        }
    }
    // The arch's underside, facing its centre, with texture running along the curve.
    for (int i = 0; i < segments; ++i) {
        const double a0 = pi - pi * i / segments, a1 = pi - pi * (i + 1) / segments;
        const auto point = [&](double a, double depth) {
            const Vec3 inward = (frame.right * -std::cos(a) + frame.up * -std::sin(a)).direction();
            const double arc = r * (pi - a);
            return mesh.vertex(frame.at(c + r * std::cos(a), spring + r * std::sin(a), depth), inward,
                               arc / metresPerRepeat, depth / metresPerRepeat);
        };
        mesh.quad(point(a0, w), point(a0, -w), point(a1, -w), point(a1, w));
    }
    if (v0 < spring) {
        // Jambs of a doorway.
        mesh.planarQuad(frame.at(c - r, v0, w), frame.at(c - r, v0, -w), frame.at(c - r, spring, -w),
                        frame.at(c - r, spring, w), metresPerRepeat);
        mesh.planarQuad(frame.at(c + r, v0, -w), frame.at(c + r, v0, w), frame.at(c + r, spring, w),
                        frame.at(c + r, spring, -w), metresPerRepeat);
    }
}

/** An arched door filling the opening of an archedWall, set back by depth behind its front. */
void archedDoor(MeshBuilder& mesh, const Frame& frame, double c, double r, double v0, double spring, double depth) {
    mesh.setMaterial("wood");
    const Vec3 normal = frame.front;
    const double height = spring + r - v0;
    const auto corner = [&](double u, double v) {
        return mesh.vertex(frame.at(u, v, -depth), normal, (u - c + r) / (2 * r), 1.0 - (v - v0) / height);
    };
    mesh.quad(corner(c - r, v0), corner(c + r, v0), corner(c + r, spring), corner(c - r, spring));
    const int middle = corner(c, spring);
    const int segments = 24;
    for (int i = 0; i < segments; ++i) {
        const double a0 = pi - pi * i / segments, a1 = pi - pi * (i + 1) / segments;
        mesh.triangle(middle, corner(c + r * std::cos(a1), spring + r * std::sin(a1)),
                      corner(c + r * std::cos(a0), spring + r * std::sin(a0)));
    }
}

/** A cloth banner hanging from a bronze rod, waving gently; both faces. */
void banner(MeshBuilder& mesh, const std::string& material, double x, double z, double facing, double top,
            double width, double length, double phase) {
    mesh.setMaterial("bronze");
    // The rod runs along x; a thin box is enough at this size.
    mesh.box({x - width * 0.6, top + 0.02, z - 0.03}, {x + width * 0.6, top + 0.08, z + 0.03}, 1.0);
    mesh.setMaterial(material);
    constexpr int across = 10, down = 24;
    std::vector<int> front, back;
    const auto surface = [&](double s, double t) {
        const double wave = 0.07 * std::sin(t * 5.0 + s * 2.0 + phase) * t;
        return Vec3(x + (s - 0.5) * width, top - t * length, z + facing * (wave + 0.02 * std::sin(s * pi)));
    };
    for (int j = 0; j <= down; ++j) {
        for (int i = 0; i <= across; ++i) {
            const double s = double(i) / across, t = double(j) / down;
            const Vec3 p = surface(s, t);
            const Vec3 ds = surface(s + 0.01, t) - p, dt = surface(s, t + 0.01) - p;
            const Vec3 n = ds.cross(dt).direction() * -facing;
            const Vec3 out = n.z * facing > 0 ? n : -n;
            front.push_back(mesh.vertex(p, out, facing > 0 ? s : 1 - s, t));
            back.push_back(mesh.vertex(p, -out, facing > 0 ? s : 1 - s, t));
        }
    }
    const auto index = [](int i, int j) { return j * (across + 1) + i; };
    for (int j = 0; j < down; ++j) {
        for (int i = 0; i < across; ++i) {
            const int a = index(i, j + 1), b = index(i + 1, j + 1), c = index(i + 1, j), d = index(i, j);
            if (facing > 0) {
                mesh.quad(front[a], front[b], front[c], front[d]);
                mesh.quad(back[d], back[c], back[b], back[a]);
            } else {
                mesh.quad(front[d], front[c], front[b], front[a]);
                mesh.quad(back[a], back[b], back[c], back[d]);
            }
        }
    }
}

/** A terracotta pot with a palm-like plant: long arching leaves cut out of the leaf texture. */
void plant(MeshBuilder& mesh, double x, double z, int seed) {
    const Vec3 base(x, 0, z);
    mesh.setMaterial("terracotta");
    frustum(mesh, base, 0.0, 0.62, 0.30, 0.42, 32, 1.0);
    frustum(mesh, base, 0.62, 0.72, 0.46, 0.46, 32, 1.0);
    mesh.setMaterial("soil");
    disc(mesh, base + Vec3(0, 0.66, 0), 0.44, 32, true, 1.0);

    mesh.setMaterial("leaf");
    const int leaves = 16;
    for (int k = 0; k < leaves; ++k) {
        const double azimuth = 2 * pi * (k + 0.5 * hash2(k, seed, 3)) / leaves;
        const double rise = 0.5 + 0.7 * hash2(k, seed, 4);
        const double length = 0.8 + 0.5 * hash2(k, seed, 5);
        const double halfWidth = 0.16;
        const Vec3 out(std::cos(azimuth), 0, std::sin(azimuth));
        const Vec3 side(-out.z, 0, out.x);
        constexpr int segments = 4;
        std::vector<int> upper, lower;
        for (int s = 0; s <= segments; ++s) {
            const double t = double(s) / segments;
            // The leaf rises, then droops under its own weight.
            const double angle = rise - 1.6 * t * t;
            const Vec3 spine = base + Vec3(0, 0.7, 0) + out * (length * t * std::cos(angle * 0.5) + 0.05) +
                               Vec3(0, length * t * std::sin(angle) * 0.6 + 0.15 * t, 0);
            const Vec3 along = (out * std::cos(angle) + Vec3(0, std::sin(angle), 0)).direction();
            const Vec3 normal = along.cross(side).direction() * -1.0;
            const Vec3 up = normal.y > 0 ? normal : -normal;
            for (const int edge : {-1, 1}) {
                const Vec3 p = spine + side * (edge * halfWidth);
                const double u = 0.5 + 0.5 * edge, v = 1.0 - t;
                upper.push_back(mesh.vertex(p, up, u, v));
                lower.push_back(mesh.vertex(p, -up, u, v));
            }
        }
        for (int s = 0; s < segments; ++s) {
            const int a = 2 * s, b = 2 * s + 1, c = 2 * s + 3, d = 2 * s + 2;
            mesh.quad(upper[a], upper[b], upper[c], upper[d]);
            mesh.quad(lower[a], lower[d], lower[c], lower[b]);
        }
    }
}

/** An octagonal stone basin with still water and a small fountain column in the middle. */
void fountain(MeshBuilder& mesh) {
    const Vec3 centre(0, 0, 0);
    mesh.setMaterial("stone");
    frustum(mesh, centre, 0.0, 0.55, 1.7, 1.6, 8, 2.0);
    // The inner wall faces inwards: the outer frustum's quads in reverse order.
    const int segments = 8;
    std::vector<int> low, high;
    for (int i = 0; i <= segments; ++i) {
        const double angle = 2 * pi * i / segments;
        const Vec3 radial(std::cos(angle), 0, std::sin(angle));
        low.push_back(mesh.vertex(radial * 1.38 + Vec3(0, 0.3, 0), -radial, angle, 0.3));
        high.push_back(mesh.vertex(radial * 1.38 + Vec3(0, 0.55, 0), -radial, angle, 0.0));
    }
    for (int i = 0; i < segments; ++i) {
        mesh.quad(low[i + 1], high[i + 1], high[i], low[i]);
    }
    // The rim between the two walls.
    std::vector<int> rimIn, rimOut;
    for (int i = 0; i <= segments; ++i) {
        const double angle = 2 * pi * i / segments;
        const Vec3 radial(std::cos(angle), 0, std::sin(angle));
        rimIn.push_back(mesh.vertex(radial * 1.38 + Vec3(0, 0.55, 0), Vec3(0, 1, 0), radial.x * 0.7, radial.z * 0.7));
        rimOut.push_back(mesh.vertex(radial * 1.6 + Vec3(0, 0.55, 0), Vec3(0, 1, 0), radial.x * 0.8, radial.z * 0.8));
    }
    for (int i = 0; i < segments; ++i) {
        mesh.quad(rimIn[i], rimIn[i + 1], rimOut[i + 1], rimOut[i]);
    }
    mesh.setMaterial("water");
    disc(mesh, Vec3(0, 0.42, 0), 1.4, 8, true, 2.0);
    column(mesh, 0, 0.4, 0, 1.3, 0.14);
    mesh.setMaterial("stone");
    // The bowl is closed underneath over the column, and its water reaches its rim: below the rim the
    // bowl's outside faces away, so a lower pool left a ring one could see through.
    frustum(mesh, centre, 1.7, 1.95, 0.2, 0.7, 16, 1.0);
    disc(mesh, Vec3(0, 1.7, 0), 0.2, 16, false, 1.0);
    mesh.setMaterial("water");
    disc(mesh, Vec3(0, 1.95, 0), 0.7, 16, true, 1.0);
}

void buildAtrium(MeshBuilder& mesh) {
    // Floors: the courtyard and both aisles, then the gallery floors above the aisles.
    mesh.setMaterial("floor");
    mesh.planarQuad({-halfLength, 0, halfWidth}, {halfLength, 0, halfWidth}, {halfLength, 0, -halfWidth},
                    {-halfLength, 0, -halfWidth}, 2.0);

    for (const int side : {1, -1}) {
        const double z = arcadeZ * side;
        // Both arcades face the courtyard: their front is -side along z.
        const Frame arcade{{0, 0, z}, Vec3(-side, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, -side)};
        for (int k = 1; k < bayCount; ++k) {
            const double x = -halfLength + bay * k;
            column(mesh, x, 0.0, z, 3.8, 0.3);
            column(mesh, x, galleryTop, z, 3.2, 0.22);
        }
        mesh.setMaterial("stone");
        for (int b = 0; b < bayCount; ++b) {
            // The frame's u runs along -side * x, so bays are placed in that coordinate.
            const double u0 = -halfLength + bay * b, u1 = u0 + bay, c = u0 + bay * 0.5;
            archedWall(mesh, arcade, u0, u1, 3.8, galleryFloor, c, bay * 0.5 - 0.3, 3.8, 0.8, 32, 2.0);
            archedWall(mesh, arcade, u0, u1, 9.6, upperCeiling, c, bay * 0.5 - 0.22, 9.6, 0.6, 32, 2.0);
            // A parapet between the upper columns.
            const double x0 = -side * (u0 + 0.3), x1 = -side * (u1 - 0.3);
            mesh.box({std::min(x0, x1), galleryTop, z - 0.12}, {std::max(x0, x1), galleryTop + 0.9, z + 0.12}, 2.0);
            mesh.box({std::min(x0, x1), galleryTop + 0.9, z - 0.18}, {std::max(x0, x1), galleryTop + 1.0, z + 0.18}, 2.0);
        }
        const double zWallIn = side > 0 ? arcadeZ - 0.4 : -halfWidth, zWallOut = side > 0 ? halfWidth : -arcadeZ + 0.4;
        // The gallery slab over the aisle, with a string course on the courtyard side.
        mesh.box({-halfLength, galleryFloor, zWallIn}, {halfLength, galleryTop, zWallOut}, 2.0);
        const double courseZ = z - side * 0.55;
        mesh.box({-halfLength, galleryFloor, std::min(courseZ, z)}, {halfLength, galleryFloor + 0.3, std::max(courseZ, z)}, 2.0);
        // The attic above the upper arcade, its cornice, and the aisle roof.
        mesh.setMaterial("stone_wall");
        mesh.box({-halfLength, upperCeiling, z - 0.3}, {halfLength, atticTop, z + 0.3}, 2.0);
        mesh.setMaterial("stone");
        mesh.box({-halfLength, atticTop, z - 0.5}, {halfLength, corniceTop, z + 0.5}, 2.0);
        mesh.box({-halfLength, upperCeiling, zWallIn}, {halfLength, upperCeiling + 0.3, zWallOut}, 2.0);
        // Plaster ceilings under the slabs and the floor tiles of the gallery.
        const double zA = side > 0 ? arcadeZ - 0.4 : -halfWidth, zB = side > 0 ? halfWidth : -arcadeZ + 0.4;
        mesh.setMaterial("plaster");
        for (const double y : {galleryFloor - 0.002, upperCeiling - 0.002}) {
            mesh.planarQuad({-halfLength, y, zA}, {halfLength, y, zA}, {halfLength, y, zB}, {-halfLength, y, zB}, 2.0);
        }
        mesh.setMaterial("floor");
        mesh.planarQuad({-halfLength, galleryTop + 0.002, zB}, {halfLength, galleryTop + 0.002, zB},
                        {halfLength, galleryTop + 0.002, zA}, {-halfLength, galleryTop + 0.002, zA}, 2.0);
        // The brick back wall of the aisles.
        mesh.setMaterial("brick");
        const double back = halfWidth * side;
        mesh.box({-halfLength, 0, std::min(back, back + 0.4 * side)}, {halfLength, corniceTop, std::max(back, back + 0.4 * side)}, 1.0);

        // Banners in front of the upper arches, and plants along the courtyard.
        const char* colours[2][2] = {{"banner_red", "banner_blue"}, {"banner_green", "banner_red"}};
        for (int b = 1, n = 0; b < bayCount; b += 2, ++n) {
            const double x = -halfLength + bay * b + bay * 0.5;
            banner(mesh, colours[side > 0 ? 0 : 1][n % 2], x, z - side * 0.45, -side, 11.3, 1.5, 3.9, n * 1.7 + side);
        }
        for (const int b : {0, 2, 7, 9}) {
            const double x = -halfLength + bay * b + bay * 0.5;
            plant(mesh, x, (arcadeZ - 1.3) * side, b * 7 + side);
        }
    }

    // End walls: a great arched door on the courtyard axis, solid stone over the aisles.
    for (const int end : {1, -1}) {
        const double x = halfLength * end;
        const Frame wall{{x + 0.2 * end, 0, 0}, Vec3(0, 0, end), Vec3(0, 1, 0), Vec3(-end, 0, 0)};
        mesh.setMaterial("stone_wall");
        archedWall(mesh, wall, -arcadeZ, arcadeZ, 0.0, corniceTop, 0.0, 2.0, 3.6, 0.4, 32, 2.0);
        for (const int side : {1, -1}) {
            const double z0 = arcadeZ * side, z1 = (halfWidth + 0.4) * side;
            mesh.box({std::min(x, x + 0.4 * end), 0, std::min(z0, z1)}, {std::max(x, x + 0.4 * end), corniceTop, std::max(z0, z1)}, 2.0);
        }
        archedDoor(mesh, wall, 0.0, 2.0, 0.0, 3.6, 0.15);
    }

    fountain(mesh);
}

struct TextureJob {
    std::string file;
    bool alpha;
    std::function<Image()> draw;
};

void writeMaterials(const std::string& path) {
    std::ofstream mtl(path, std::ios::trunc);
    mtl << "# Generated by sponzaBaker.\n"
           "newmtl stone\nKd 1 1 1\nKs 0.55 0.55 0.55\nNs 8\nillum 2\nmap_Kd stone.png\nmap_bump -bm 3 stone-height.png\n\n"
           "newmtl stone_wall\nKd 1 1 1\nKs 0.55 0.55 0.55\nNs 8\nillum 2\nmap_Kd stone-blocks.png\n"
           "map_bump -bm 4 stone-blocks-height.png\n\n"
           "newmtl brick\nKd 1 1 1\nKs 0.5 0.5 0.5\nNs 6\nillum 2\nmap_Kd brick.png\nmap_bump -bm 4 brick-height.png\n\n"
           "newmtl floor\nKd 1 1 1\nKs 0.86 0.86 0.86\nNs 24\nillum 2\nmap_Kd floor.png\nmap_bump -bm 2 floor-height.png\n\n"
           "newmtl plaster\nKd 1 1 1\nKs 0.4 0.4 0.4\nNs 6\nillum 2\nmap_Kd plaster.png\n\n"
           "newmtl terracotta\nKd 1 1 1\nKs 0.6 0.6 0.6\nNs 8\nillum 2\nmap_Kd terracotta.png\n\n"
           "newmtl soil\nKd 0.16 0.11 0.07\nKs 0.3 0.3 0.3\nNs 4\nillum 2\n\n"
           "newmtl leaf\nKd 1 1 1\nKs 0.75 0.78 0.72\nNs 14\nillum 2\nmap_Kd leaf.png\n\n"
           "newmtl banner_red\nKd 1 1 1\nKs 0.5 0.5 0.5\nNs 6\nillum 2\nmap_Kd banner-red.png\n\n"
           "newmtl banner_blue\nKd 1 1 1\nKs 0.5 0.5 0.5\nNs 6\nillum 2\nmap_Kd banner-blue.png\n\n"
           "newmtl banner_green\nKd 1 1 1\nKs 0.5 0.5 0.5\nNs 6\nillum 2\nmap_Kd banner-green.png\n\n"
           "newmtl wood\nKd 1 1 1\nKs 0.6 0.6 0.6\nNs 10\nillum 2\nmap_Kd wood.png\n\n"
           "newmtl bronze\nKd 0.34 0.21 0.09\nKs 0.96 0.9 0.75\nNs 40\nillum 2\n\n"
           "newmtl water\nKd 0.02 0.05 0.05\nKs 1 1 1\nNs 60\nillum 2\n";
    if (!mtl) {
        throw std::runtime_error("cannot write " + path);
    }
}

void run(const std::string& modelDirectory, const std::string& skyDirectory) {
    std::filesystem::create_directories(modelDirectory);
    std::filesystem::create_directories(skyDirectory);

    std::vector<TextureJob> jobs = {
        {"stone.png", false, [] { return stoneColour(1024, false); }},
        {"stone-height.png", false, [] { return stoneHeight(512, false); }},
        {"stone-blocks.png", false, [] { return stoneColour(1024, true); }},
        {"stone-blocks-height.png", false, [] { return stoneHeight(1024, true); }},
        {"brick.png", false, [] { return brickColour(1024); }},
        {"brick-height.png", false, [] { return brickHeight(1024); }},
        {"floor.png", false, [] { return floorColour(1024); }},
        {"floor-height.png", false, [] { return floorHeight(512); }},
        {"plaster.png", false, [] { return plasterColour(512); }},
        {"terracotta.png", false, [] { return terracottaColour(256); }},
        {"leaf.png", true, [] { return leafColour(256, 512); }},
        {"banner-red.png", true, [] { return bannerColour(256, 512, Colour(0.55, 0.06, 0.05)); }},
        {"banner-blue.png", true, [] { return bannerColour(256, 512, Colour(0.08, 0.15, 0.45)); }},
        {"banner-green.png", true, [] { return bannerColour(256, 512, Colour(0.08, 0.32, 0.14)); }},
        {"wood.png", false, [] { return woodColour(512); }},
    };
    std::vector<std::future<void>> work;
    for (const TextureJob& job : jobs) {
        work.push_back(std::async(std::launch::async, [&modelDirectory, job] {
            job.draw().savePNG(modelDirectory + "/" + job.file, job.alpha);
        }));
    }
    static const char* const faceSuffix[6] = {"+x", "-x", "+y", "-y", "+z", "-z"};
    for (int face = 0; face < 6; ++face) {
        work.push_back(std::async(std::launch::async, [&skyDirectory, face] {
            skyFace(face, 512).savePNG(skyDirectory + "/sky_" + faceSuffix[face] + ".png", false);
        }));
    }

    MeshBuilder mesh;
    buildAtrium(mesh);
    mesh.write(modelDirectory + "/sponza.obj", "sponza.mtl");
    writeMaterials(modelDirectory + "/sponza.mtl");
    for (std::future<void>& done : work) {
        done.get();
    }
    std::printf("sponzaBaker: %d triangles, %zu textures, 6 sky faces\n", mesh.triangleCount(), jobs.size());
}

} // namespace

int main(int argc, char** argv) {
    std::string modelDirectory, skyDirectory;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--model") {
            modelDirectory = argv[i + 1];
        } else if (option == "--sky") {
            skyDirectory = argv[i + 1];
        }
    }
    if (modelDirectory.empty() || skyDirectory.empty()) {
        std::fprintf(stderr, "usage: sponzaBaker --model DIR --sky DIR\n");
        return 2;
    }
    try {
        run(modelDirectory, skyDirectory);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sponzaBaker: %s\n", error.what());
        return 1;
    }
    return 0;
}
