// Where a ray met a triangle gathered from posed surfaces: what a material needs to make a surfel there.
#pragma once

#include <cstdint>

namespace Tarrow {

class CPUVertexArray;
class SurfaceTriangle;

class TriangleHit {
public:
    /** Holds the triangle's vertices (and their previous positions, when it has them). */
    const CPUVertexArray* vertexArray = nullptr;
    const SurfaceTriangle* triangle = nullptr;
    /** Barycentric weights of the triangle's second and third vertices; the first gets 1 - u - v. */
    float u = 0.0f;
    float v = 0.0f;
    /** The side opposite the triangle's winding normal was hit. */
    bool backside = false;
    int32_t primitiveIndex = -1;
};

} // namespace Tarrow
