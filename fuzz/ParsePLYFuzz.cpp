// Fuzz target for binary PLY files: the header, the vertex and face records, then triangulation.
// Only ParseError is an expected outcome: every read is checked before it is made.
#include "FuzzTarget.h"

#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/formats/ParsePLY.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

template <class T>
std::string bytesOf(T value) {
    std::string bytes(sizeof(T), '\0');
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Vertex v gets x = v, y = v & 1, z = v >> 1 and a red byte of v; for example, v = 3 gives (3, 1,
// 1) with red 3.
std::string cube(bool strips) {
    std::string file = "ply\nformat binary_little_endian 1.0\ncomment seed\nelement vertex 4\nproperty float x\n"
                       "property float y\nproperty float z\nproperty uchar red\n";
    file += strips ? "element tristrips 1\nproperty list int int vertex_indices\nend_header\n"
                   : "element face 2\nproperty uchar flags\nproperty list uchar int vertex_index\nend_header\n";
    for (int v = 0; v < 4; ++v) {
        file += bytesOf(float(v)) + bytesOf(float(v & 1)) + bytesOf(float(v >> 1)) + bytesOf(uint8_t(v));
    }
    if (strips) {
        file += bytesOf(int32_t(6));
        // One strip of six int indices with a -1 between the two runs, so the seed reaches the
        // parser's handling of negative strip entries.
        for (int32_t i : {0, 1, 2, -1, 1, 3}) {
            file += bytesOf(i);
        }
    } else {
        // Each face record follows the header's order: a flags byte, a uchar count, then that many
        // int32 indices. This gives a triangle 0 1 2 and a quad 0 1 3 2.
        file += bytesOf(uint8_t(0)) + bytesOf(uint8_t(3)) + bytesOf(int32_t(0)) + bytesOf(int32_t(1)) + bytesOf(int32_t(2));
        file += bytesOf(uint8_t(0)) + bytesOf(uint8_t(4)) + bytesOf(int32_t(0)) + bytesOf(int32_t(1)) +
                bytesOf(int32_t(3)) + bytesOf(int32_t(2));
    }
    return file;
}

} // namespace

std::vector<std::string> TarrowFuzz::generatedSeeds() { return {cube(false), cube(true)}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tarrow;
    try {
        BinaryInput input(data, int64_t(size), ENDIAN_LITTLE, "fuzz.ply");
        ParsePLY ply;
        ply.parse(input);
        Array<int32_t> indices;
        // Triangles are checked only after a parse that threw nothing, against the vertex count
        // the header declared.
        ply.appendTriangles(indices);
        for (int32_t index : indices) {
            if (index < 0 || index >= ply.numVertices) {
                __builtin_trap(); // a triangle outside the vertices is a finding
            }
        }
    } catch (const ParseError&) {
    }
    return 0;
}
