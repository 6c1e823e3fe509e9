// One rolling terrain grid written as OBJ (with texture coordinates and normals), binary PLY
// (an indexed mesh) and binary STL (a triangle soup with facet normals), for the loading benchmarks.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace TarrowBench {

struct GridPoint {
    float x, y, z;
};

// Heights that vary gently, so that every number has several digits and no two faces are coplanar.
inline GridPoint gridPoint(int x, int z) {
    const double h = 0.3 * std::sin(x * 0.07) * std::cos(z * 0.05);
    return {float(x * 0.1), float(h), float(z * 0.1)};
}

// Each cell is the two triangles (a, d, c) and (a, c, b), a the cell's corner and d the one across in z.
template <class Triangle>
void forEachGridTriangle(int cells, Triangle triangle) {
    const int n = cells + 1;
    for (int z = 0; z < cells; ++z) {
        for (int x = 0; x < cells; ++x) {
            const int a = z * n + x, b = a + 1, c = a + n + 1, d = a + n;
            triangle(a, d, c);
            triangle(a, c, b);
        }
    }
}

inline void writeGridOBJ(const std::string& file, int cells) {
    FILE* f = std::fopen(file.c_str(), "wb");
    const int n = cells + 1;
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const GridPoint p = gridPoint(x, z);
            std::fprintf(f, "v %.6f %.6f %.6f\n", p.x, p.y, p.z);
        }
    }
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            std::fprintf(f, "vt %.6f %.6f\n", double(x) / cells, double(z) / cells);
        }
    }
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const double dx = 0.021 * std::cos(x * 0.07) * std::cos(z * 0.05);
            const double dz = -0.015 * std::sin(x * 0.07) * std::sin(z * 0.05);
            const double l = std::sqrt(dx * dx + 1 + dz * dz);
            std::fprintf(f, "vn %.5f %.5f %.5f\n", -dx / l, 1 / l, -dz / l);
        }
    }
    std::fprintf(f, "g terrain\n");
    forEachGridTriangle(cells, [&](int a, int b, int c) {
        std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a + 1, a + 1, a + 1, b + 1, b + 1, b + 1, c + 1, c + 1, c + 1);
    });
    std::fclose(f);
}

// Little-endian on the machines we run on, as both formats ask.
template <class T>
void writeRaw(FILE* f, T value) {
    std::fwrite(&value, sizeof(T), 1, f);
}

inline void writeGridPLY(const std::string& file, int cells) {
    FILE* f = std::fopen(file.c_str(), "wb");
    const int n = cells + 1;
    std::fprintf(f,
                 "ply\nformat binary_little_endian 1.0\nelement vertex %d\nproperty float x\nproperty float y\n"
                 "property float z\nelement face %d\nproperty list uchar int vertex_indices\nend_header\n",
                 n * n, 2 * cells * cells);
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const GridPoint p = gridPoint(x, z);
            writeRaw(f, p.x), writeRaw(f, p.y), writeRaw(f, p.z);
        }
    }
    forEachGridTriangle(cells, [&](int a, int b, int c) {
        writeRaw(f, uint8_t(3)), writeRaw(f, int32_t(a)), writeRaw(f, int32_t(b)), writeRaw(f, int32_t(c));
    });
    std::fclose(f);
}

inline void writeGridSTL(const std::string& file, int cells) {
    FILE* f = std::fopen(file.c_str(), "wb");
    const int n = cells + 1;
    char header[80] = "binary grid";
    std::fwrite(header, 1, sizeof(header), f);
    writeRaw(f, uint32_t(2 * cells * cells));
    forEachGridTriangle(cells, [&](int a, int b, int c) {
        const GridPoint p[3] = {gridPoint(a % n, a / n), gridPoint(b % n, b / n), gridPoint(c % n, c / n)};
        const float e1[3] = {p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
        const float e2[3] = {p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
        float normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        for (float& value : normal) {
            writeRaw(f, value / length);
        }
        for (const GridPoint& point : p) {
            writeRaw(f, point.x), writeRaw(f, point.y), writeRaw(f, point.z);
        }
        writeRaw(f, uint16_t(0));
    });
    std::fclose(f);
}

} // namespace TarrowBench
