// Builds small MD3 files in memory for the tests and the fuzz seeds: key frames with tags and a
// chain of surfaces, each a few triangles.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace TarrowTest {

class MD3Fixture {
public:
    struct Tag {
        std::string name;
        std::array<float, 3> origin = {0, 0, 0};
        /** Axis 0, 1 and 2 in the file's axes. */
        std::array<std::array<float, 3>, 3> axes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    };
    struct Frame {
        std::array<float, 3> boundsMin = {-64, -64, -64};
        std::array<float, 3> boundsMax = {64, 64, 64};
        std::array<float, 3> localOrigin = {0, 0, 0};
        float radius = 90.0f;
        /** The same names in every frame. */
        std::vector<Tag> tags;
    };
    struct Vertex {
        int16_t x, y, z;
        uint16_t normal;
    };
    struct Surface {
        std::string name;
        std::vector<int32_t> indices;
        std::vector<std::array<float, 2>> texCoords;
        /** One list per frame, each with every vertex. */
        std::vector<std::vector<Vertex>> vertices;
    };

    std::string ident = "IDP3";
    int32_t version = 15;
    /** Bytes of filler before each block of a surface (triangles, shaders, texture coordinates, vertices). */
    int32_t surfacePadding = 0;
    std::vector<Frame> frames;
    std::vector<Surface> surfaces;

    /** The packed normal of the file's -x, which is the engine's +z. */
    static constexpr uint16_t FACING_ENGINE_Z = 64 | (128 << 8);

    /**
     A square of side size metres facing the engine's +z, centred at (cx, cy) in the engine's x
     and y, counter-clockwise from the front; the same in every frame.
    */
    static Surface square(const std::string& name, float size, float cx, float cy, int numFrames) {
        // Engine (X, Y, Z) is file (-Z, X, Y) / 1920.
        const auto vertex = [](float x, float y) {
            return Vertex{0, int16_t(x * 1920.0f), int16_t(y * 1920.0f), FACING_ENGINE_Z};
        };
        const float h = size / 2;
        Surface s;
        s.name = name;
        s.indices = {0, 1, 2, 0, 2, 3};
        s.texCoords = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        s.vertices.assign(size_t(numFrames), {vertex(cx - h, cy - h), vertex(cx + h, cy - h), vertex(cx + h, cy + h),
                                              vertex(cx - h, cy + h)});
        return s;
    }

    std::string bytes() const {
        const int32_t numTags = frames.empty() ? 0 : int32_t(frames[0].tags.size());
        std::string frameBlock, tagBlock, surfaceBlock;
        for (const Frame& f : frames) {
            putFloats(frameBlock, f.boundsMin);
            putFloats(frameBlock, f.boundsMax);
            putFloats(frameBlock, f.localOrigin);
            put(frameBlock, f.radius);
            frameBlock += padded("frame", 16);
            for (const Tag& tag : f.tags) {
                tagBlock += padded(tag.name, 64);
                putFloats(tagBlock, tag.origin);
                for (const auto& axis : tag.axes) {
                    putFloats(tagBlock, axis);
                }
            }
        }
        for (const Surface& s : surfaces) {
            const int32_t numVertices = s.vertices.empty() ? 0 : int32_t(s.vertices[0].size());
            const std::string filler(size_t(surfacePadding), '\xee');
            std::string body = filler;
            const int32_t offsetTriangles = 108 + int32_t(body.size());
            for (int32_t i : s.indices) {
                put(body, i);
            }
            body += filler;
            const int32_t offsetShaders = 108 + int32_t(body.size());
            body += padded("shader", 64);
            put(body, int32_t(0));
            body += filler;
            const int32_t offsetTexCoords = 108 + int32_t(body.size());
            for (const auto& st : s.texCoords) {
                putFloats(body, st);
            }
            body += filler;
            const int32_t offsetVertices = 108 + int32_t(body.size());
            for (const auto& frame : s.vertices) {
                for (const Vertex& v : frame) {
                    put(body, v.x);
                    put(body, v.y);
                    put(body, v.z);
                    put(body, v.normal);
                }
            }
            std::string header = "IDP3" + padded(s.name, 64);
            for (int32_t field : {int32_t(0), int32_t(s.vertices.size()), int32_t(1), numVertices,
                                  int32_t(s.indices.size() / 3), offsetTriangles, offsetShaders, offsetTexCoords,
                                  offsetVertices, 108 + int32_t(body.size())}) {
                put(header, field);
            }
            surfaceBlock += header + body;
        }
        const int32_t offsetFrames = 108;
        const int32_t offsetTags = offsetFrames + int32_t(frameBlock.size());
        const int32_t offsetSurfaces = offsetTags + int32_t(tagBlock.size());
        std::string out = ident.substr(0, 4);
        out.resize(4, '\0');
        put(out, version);
        out += padded("fixture", 64);
        for (int32_t field : {int32_t(0), int32_t(frames.size()), numTags, int32_t(surfaces.size()), int32_t(0),
                              offsetFrames, offsetTags, offsetSurfaces,
                              offsetSurfaces + int32_t(surfaceBlock.size())}) {
            put(out, field);
        }
        return out + frameBlock + tagBlock + surfaceBlock;
    }

    /** The bytes with the 32-bit value at byte offset replaced. */
    std::string corrupt(size_t offset, int32_t value) const {
        std::string out = bytes();
        std::memcpy(&out[offset], &value, 4);
        return out;
    }

    template <class T>
    static void put(std::string& out, T value) {
        char b[sizeof(T)];
        std::memcpy(b, &value, sizeof(T));
        out.append(b, sizeof(T));
    }
    template <size_t N>
    static void putFloats(std::string& out, const std::array<float, N>& values) {
        for (float v : values) {
            put(out, v);
        }
    }
    static std::string padded(const std::string& text, size_t length) {
        std::string out = text;
        out.resize(length, '\0');
        return out;
    }
};

} // namespace TarrowTest
