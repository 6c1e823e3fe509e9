// Builds small MD2 files in memory for the tests and the fuzz seeds: a few triangles, a few
// frames, and a way to corrupt any header field afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace TarrowTest {

class MD2Fixture {
public:
    struct Triangle {
        uint16_t vertex[3];
        uint16_t texCoord[3];
    };
    struct Frame {
        float scale[3] = {1, 1, 1};
        float translate[3] = {0, 0, 0};
        /** x, y, z and the normal index of each vertex. */
        std::vector<std::array<uint8_t, 4>> vertices;
    };
    struct GLCommand {
        /** Positive: a strip; negative: a fan. */
        int32_t count;
        /** s, t and the vertex of each entry. */
        std::vector<std::array<float, 2>> st;
        std::vector<int32_t> vertices;
    };

    /** Header field numbers, for corrupt(). */
    enum Field {
        IDENTIFIER, VERSION, SKIN_WIDTH, SKIN_HEIGHT, FRAME_SIZE, NUM_SKINS, NUM_VERTICES, NUM_TEXCOORDS,
        NUM_TRIANGLES, NUM_GLCOMMANDS, NUM_FRAMES, OFFSET_SKINS, OFFSET_TEXCOORDS, OFFSET_TRIANGLES, OFFSET_FRAMES,
        OFFSET_GLCOMMANDS, OFFSET_END
    };

    int32_t skinWidth = 64;
    int32_t skinHeight = 32;
    std::vector<std::string> skins;
    std::vector<std::array<int16_t, 2>> texCoords;
    std::vector<Triangle> triangles;
    std::vector<Frame> frames;
    std::vector<GLCommand> glCommands;
    /** Bytes between one frame and the next, counted in the header's frame size; none after the last. */
    int32_t framePadding = 0;

    /**
     A unit square of four vertices in two triangles and two frames (the second lifted by 2 on
     the file's z). Vertex 0 is used with two texture coordinates, vertex 2 twice with the same one.
    */
    static MD2Fixture square() {
        MD2Fixture f;
        f.skins = {"players/test/skin.pcx"};
        f.texCoords = {{0, 0}, {64, 0}, {64, 32}, {0, 16}, {0, 32}};
        f.triangles = {{{0, 1, 2}, {0, 1, 2}}, {{0, 2, 3}, {3, 2, 4}}};
        Frame first;
        first.vertices = {{{0, 0, 0, 0}}, {{1, 0, 0, 1}}, {{1, 1, 0, 2}}, {{0, 1, 0, 200}}};
        Frame second = first;
        second.translate[2] = 2.0f;
        f.frames = {first, second};
        f.glCommands = {{-4, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 3}}, {3, {{0, 0}, {1, 0}, {1, 1}}, {0, 1, 2}}};
        return f;
    }

    std::string bytes() const {
        const int32_t numVertices = frames.empty() ? 0 : int32_t(frames[0].vertices.size());
        const int32_t frameSize = 40 + 4 * numVertices + framePadding;
        std::string skinBlock, texBlock, triBlock, frameBlock, glBlock;
        for (const std::string& skin : skins) {
            std::string name = skin;
            name.resize(64, '\0');
            skinBlock += name;
        }
        for (const auto& st : texCoords) {
            put(texBlock, st[0]);
            put(texBlock, st[1]);
        }
        for (const Triangle& t : triangles) {
            for (uint16_t v : t.vertex) {
                put(triBlock, v);
            }
            for (uint16_t c : t.texCoord) {
                put(triBlock, c);
            }
        }
        for (const Frame& frame : frames) {
            for (float s : frame.scale) {
                put(frameBlock, s);
            }
            for (float t : frame.translate) {
                put(frameBlock, t);
            }
            frameBlock += std::string("frame", 5) + std::string(11, '\0');
            for (const auto& v : frame.vertices) {
                frameBlock.append(reinterpret_cast<const char*>(v.data()), 4);
            }
            if (&frame != &frames.back()) {
                frameBlock += std::string(size_t(framePadding), '\xee');
            }
        }
        int32_t glWords = 1;
        for (const GLCommand& command : glCommands) {
            put(glBlock, command.count);
            for (size_t i = 0; i < command.vertices.size(); ++i) {
                put(glBlock, command.st[i][0]);
                put(glBlock, command.st[i][1]);
                put(glBlock, command.vertices[i]);
            }
            glWords += 1 + 3 * int32_t(command.vertices.size());
        }
        put(glBlock, int32_t(0));

        const int32_t offsetSkins = 68;
        const int32_t offsetTex = offsetSkins + int32_t(skinBlock.size());
        const int32_t offsetTri = offsetTex + int32_t(texBlock.size());
        const int32_t offsetFrames = offsetTri + int32_t(triBlock.size());
        const int32_t offsetGL = offsetFrames + int32_t(frameBlock.size());
        const int32_t offsetEnd = offsetGL + int32_t(glBlock.size());
        std::string out;
        for (int32_t field : {int32_t(0x32504449), int32_t(8), skinWidth, skinHeight, frameSize, int32_t(skins.size()),
                              numVertices, int32_t(texCoords.size()), int32_t(triangles.size()), glWords,
                              int32_t(frames.size()), offsetSkins, offsetTex, offsetTri, offsetFrames, offsetGL,
                              offsetEnd}) {
            put(out, field);
        }
        return out + skinBlock + texBlock + triBlock + frameBlock + glBlock;
    }

    /** The bytes with one header field replaced. */
    std::string corrupt(Field field, int32_t value) const {
        std::string out = bytes();
        std::memcpy(&out[size_t(field) * 4], &value, 4);
        return out;
    }

    template <class T>
    static void put(std::string& out, T value) {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        out.append(bytes, sizeof(T));
    }
};

} // namespace TarrowTest
