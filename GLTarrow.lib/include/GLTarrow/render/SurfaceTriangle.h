// One triangle of a CPU vertex array gathered from posed surfaces, for ray work and surfels.
#pragma once

#include <GLTarrow/render/Proxy.h>

#include <cstdint>
#include <memory>

namespace Tarrow {

class CPUVertexArray;
class Material;
class Surface;

class SurfaceTriangle {
public:
    /** The surface the triangle came from. */
    std::shared_ptr<Proxy<Material>> data;
    /** Half the length of (B - A) x (C - A); negative for a two-sided surface. */
    float area = 0.0f;
    /** Vertex indices into the CPUVertexArray the triangle was gathered into. */
    uint32_t index[3] = {0, 0, 0};

    SurfaceTriangle() = default;
    /** Reads the three positions from `vertexArray` for the area. */
    SurfaceTriangle(uint32_t i0, uint32_t i1, uint32_t i2, const CPUVertexArray& vertexArray,
                    const std::shared_ptr<Surface>& surface, bool twoSided);

    /** `data` as a surface; null when it is none. */
    std::shared_ptr<Surface> surface() const;
};

} // namespace Tarrow
