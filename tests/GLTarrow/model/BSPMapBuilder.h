// Writes level-map files in memory for tests and fuzz seeds: the 17-lump layout with its "IBSP"
// header or the older headerless 15-lump one, from records given in Quake coordinates.
#pragma once

#include <GLTarrow/model/BSPFaceSet.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace TarrowTest {

// Holds every lump's content as public fields that tests fill directly or through the add helpers,
// then bytes() serialises them in one pass, so field changes made after bytes() show only in a
// later call.
class BSPMapBuilder {
public:
    struct TextureRecord {
        std::string name;
        int32_t contents = 0;
    };

    // Chooses between the 17-entry directory with the "IBSP" tag and the 15-entry directory
    // preceded by the version alone; it changes both the lump order and where directoryEntry()
    // finds an entry.
    bool oldLayout = false;
    int32_t version = 46;
    std::string entities;
    std::vector<TextureRecord> textures;
    /** In Quake coordinates. */
    std::vector<Tarrow::_BSPMAP::MapVertex> vertices;
    std::vector<int32_t> meshVertices;
    std::vector<Tarrow::_BSPMAP::FaceRecord> faces;
    /** 49152 bytes each. */
    std::vector<std::string> lightMaps;
    /** The world model's box in Quake coordinates; no model record when hasWorldModel is false. */
    bool hasWorldModel = true;
    float worldLow[3] = {0, 0, 0};
    float worldHigh[3] = {64, 64, 128};
    /** Raw lumps. */
    std::string lightGrid;
    std::string visibility;
    std::string planes;
    std::string nodes;
    std::string leaves;

    // Packs each value as four bytes in host byte order, so the files match little-endian readers
    // only on little-endian hosts.
    static std::string int32s(std::initializer_list<int32_t> values) {
        std::string bytes;
        for (int32_t v : values) {
            bytes.append(reinterpret_cast<const char*>(&v), 4);
        }
        return bytes;
    }

    static std::string floats(std::initializer_list<float> values) {
        std::string bytes;
        for (float v : values) {
            bytes.append(reinterpret_cast<const char*>(&v), 4);
        }
        return bytes;
    }

    // Every vertex gets an upward normal and opaque white colour, so tests that need other values
    // must set them on the returned record.
    static Tarrow::_BSPMAP::MapVertex vertex(float x, float y, float z, float s = 0, float t = 0, float lu = 0, float lv = 0) {
        Tarrow::_BSPMAP::MapVertex v;
        v.position = Tarrow::Vector3(x, y, z);
        v.texCoord = Tarrow::Vector2(s, t);
        v.lightMapCoord = Tarrow::Vector2(lu, lv);
        v.normal = Tarrow::Vector3(0, 0, 1);
        v.color[0] = v.color[1] = v.color[2] = v.color[3] = 255;
        return v;
    }

    static Tarrow::_BSPMAP::FaceRecord face(int32_t type, int32_t texture, int32_t lightMap, int32_t firstVertex,
                                            int32_t vertexCount, int32_t firstMeshVertex = 0, int32_t meshVertexCount = 0,
                                            int32_t patchWidth = 0, int32_t patchHeight = 0) {
        Tarrow::_BSPMAP::FaceRecord f;
        f.type = type;
        f.textureIndex = texture;
        f.lightMapIndex = lightMap;
        f.firstVertex = firstVertex;
        f.vertexCount = vertexCount;
        f.firstMeshVertex = firstMeshVertex;
        f.meshVertexCount = meshVertexCount;
        f.patchWidth = patchWidth;
        f.patchHeight = patchHeight;
        return f;
    }

    /** A light map of one colour. */
    static std::string lightMap(uint8_t r, uint8_t g, uint8_t b) {
        // 128 x 128 texels of three bytes give the 49152 bytes the lightMaps field expects per
        // map.
        std::string texels(128 * 128 * 3, '\0');
        for (size_t i = 0; i < texels.size(); i += 3) {
            texels[i] = char(r);
            texels[i + 1] = char(g);
            texels[i + 2] = char(b);
        }
        return texels;
    }

    /** The light grid the world box asks for: one 8-byte cell per 64 x 64 x 128 units. */
    std::string matchingLightGrid() const {
        auto cells = [](float low, float high, float size) {
            // Counts the grid lines of spacing size that fall inside [low, high]; for the default
            // box, x gives floor(64/64) - ceil(0/64) + 1 = 2.
            return int64_t(std::floor(high / size) - std::ceil(low / size) + 1);
        };
        // With the default box this is 2 x 2 x 2 = 8 cells, so the lump is 64 bytes.
        const int64_t n = cells(worldLow[0], worldHigh[0], 64) * cells(worldLow[1], worldHigh[1], 64) *
                          cells(worldLow[2], worldHigh[2], 128);
        return std::string(size_t(n) * 8, '\x07');
    }

    /** A floor quad of texture 0 and light map 0, two triangles through mesh vertices. */
    void addFloorQuad(float size, int32_t texture = 0, int32_t lightMapIndex = 0) {
        // Records the index of the first new vertex so the face can refer to the four corners it
        // appends.
        const int32_t first = int32_t(vertices.size());
        // Counter-clockwise seen from above in Quake's frame.
        vertices.push_back(vertex(0, 0, 0, 0, 0, 0, 0));
        vertices.push_back(vertex(size, 0, 0, 1, 0, 1, 0));
        vertices.push_back(vertex(size, size, 0, 1, 1, 1, 1));
        vertices.push_back(vertex(0, size, 0, 0, 1, 0, 1));
        const int32_t firstMesh = int32_t(meshVertices.size());
        // The file stores triangles clockwise seen from the front.
        for (int32_t i : {0, 2, 1, 0, 3, 2}) {
            meshVertices.push_back(i);
        }
        faces.push_back(face(1, texture, lightMapIndex, first, 4, firstMesh, 6));
    }

    /** A w x h grid of patch controls over a bump: z rises at the odd control rows and columns. */
    void addPatch(int w, int h, int32_t texture = 0, int32_t lightMapIndex = 0, float bump = 0.0f) {
        const int32_t first = int32_t(vertices.size());
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                // A cell is raised when its row or its column is odd; for 3 x 3 with bump 16 this
                // lifts the middle row and middle column (five controls) and leaves the four
                // corners at 0.
                const float z = (r % 2 == 1 || c % 2 == 1) ? bump : 0.0f;
                // Controls are 32 units apart, and both coordinate pairs run from 0 at the first
                // row or column to 1 at the last.
                vertices.push_back(vertex(float(c) * 32, float(r) * 32, z, float(c) / float(w - 1), float(r) / float(h - 1),
                                          float(c) / float(w - 1), float(r) / float(h - 1)));
            }
        }
        // Patch faces carry no mesh vertices; the w and h passed in become the patch size.
        faces.push_back(face(2, texture, lightMapIndex, first, w * h, 0, 0, w, h));
    }

    /** Two textures, a floor quad, a 3 x 3 patch, a billboard, an unknown face type, a face without light map. */
    static BSPMapBuilder sample() {
        BSPMapBuilder b;
        b.entities =
            "{\n\"classname\" \"worldspawn\"\n\"message\" \"sample\"\n}\n"
            "{\n\"classname\" \"info_player_start\"\n\"origin\" \"100 200 30\"\n\"spawnflags\" \"5\"\n}\n"
            "{\n\"classname\" \"func_door\"\n\"model\" \"*3\"\n\"targetname\" \"door1\"\n\"target\" \"t2\"\n}\n"
            "{\n\"message\" \"no class\"\n}\n";
        b.textures = {{"textures/base/floor", 0}, {"textures/base/glass", 0x2}};
        b.addFloorQuad(64);
        b.addPatch(3, 3, 1, 0, 16);
        // These two faces reuse vertex 0 instead of adding vertices of their own.
        b.faces.push_back(face(4, 0, 0, 0, 1));
        b.faces.push_back(face(5, 0, 0, 0, 1));
        // Reuses the floor quad's four vertices and six mesh vertices, with -1 as the light map
        // index.
        b.faces.push_back(face(3, 0, -1, 0, 4, 0, 6));
        b.lightMaps = {lightMap(0, 100, 200)};
        // Called after the world box is left at its defaults, so the grid is sized for that box.
        b.lightGrid = b.matchingLightGrid();
        b.visibility = int32s({2, 1}) + std::string("\x03\x01", 2);
        b.planes = floats({0, 0, 1, 64});
        b.nodes = int32s({0, 1, -1, 0, 0, 0, 0, 0, 0});
        b.leaves = int32s({0, 0, 0, 0, 0, 64, 64, 128, 0, 1, 0, 0}) + int32s({1, 0, 0, 0, 0, 64, 64, 128, 1, 0, 0, 0});
        return b;
    }

    std::string bytes() const {
        std::string textureLump;
        for (const TextureRecord& t : textures) {
            std::string name(64, '\0');
            // Copies at most 63 characters, so the last byte of the 64-byte name is always zero;
            // each record is 72 bytes with the 0 and contents words.
            std::memcpy(name.data(), t.name.data(), std::min<size_t>(t.name.size(), 63));
            textureLump += name + int32s({0, t.contents});
        }
        std::string lightMapLump;
        for (const std::string& m : lightMaps) {
            lightMapLump += m;
        }
        std::string models;
        if (hasWorldModel) {
            // Each model record is six floats and four int32 values, 40 bytes; the world model
            // claims all faces from face 0.
            models = floats({worldLow[0], worldLow[1], worldLow[2], worldHigh[0], worldHigh[1], worldHigh[2]}) +
                     int32s({0, int32_t(faces.size()), 0, 0});
            // A second model, a door.
            models += floats({0, 0, 0, 8, 8, 8}) + int32s({0, 0, 0, 0});
        }
        // Copies the structs byte for byte, so the lump follows the in-memory layout of MapVertex
        // and FaceRecord.
        const std::string vertexLump(reinterpret_cast<const char*>(vertices.data()), vertices.size() * sizeof(vertices[0]));
        const std::string meshLump(reinterpret_cast<const char*>(meshVertices.data()), meshVertices.size() * 4);
        const std::string faceLump(reinterpret_cast<const char*>(faces.data()), faces.size() * sizeof(faces[0]));

        std::vector<std::string> lumps;
        std::string header;
        if (!oldLayout) {
            lumps.resize(17);
            lumps[0] = entities;
            lumps[1] = textureLump;
            lumps[2] = planes;
            lumps[3] = nodes;
            lumps[4] = leaves;
            // Lumps 5, 6, 8 and 9 get fixed contents that no field of the builder controls.
            lumps[5] = int32s({0});
            lumps[6] = int32s({0});
            lumps[7] = models;
            lumps[8] = int32s({0, 1, 0});
            lumps[9] = int32s({0, 0});
            lumps[10] = vertexLump;
            lumps[11] = meshLump;
            // Lump 12 is never assigned and stays empty, so its entry has length zero but still a
            // valid offset.
            lumps[13] = faceLump;
            lumps[14] = lightMapLump;
            lumps[15] = lightGrid;
            lumps[16] = visibility;
            header = "IBSP" + int32s({version});
        } else {
            lumps.resize(15);
            lumps[0] = entities;
            lumps[1] = planes;
            lumps[2] = textureLump;
            lumps[3] = vertexLump;
            lumps[4] = visibility;
            lumps[5] = nodes;
            lumps[7] = faceLump;
            lumps[8] = lightMapLump;
            lumps[10] = leaves;
            // Keeps only the first 40 bytes, the world model, dropping the second model this
            // layout is given.
            lumps[14] = hasWorldModel ? models.substr(0, 40) : std::string();
            // The older layout has no tag, so its header is only four bytes before the directory.
            header = int32s({version});
        }
        std::string body;
        // The first lump starts right after the directory: 8 + 17 x 8 = 144 bytes in the tagged
        // layout, 4 + 15 x 8 = 124 in the older one.
        int32_t offset = int32_t(header.size() + 8 * lumps.size());
        for (const std::string& lump : lumps) {
            // Each directory entry is an offset then a length; empty lumps still advance nothing
            // but receive the current offset.
            header += int32s({offset, int32_t(lump.size())});
            offset += int32_t(lump.size());
            body += lump;
        }
        return header + body;
    }

    /** Where directory entry `lump` lies in bytes() of this layout. */
    size_t directoryEntry(int lump) const { return (oldLayout ? 4 : 8) + 8 * size_t(lump); }

    // Writes four host-order bytes in place; at + 4 must not exceed the string's size.
    static void overwrite(std::string& bytes, size_t at, int32_t value) { std::memcpy(&bytes[at], &value, 4); }
    // Reads back a directory value or any other four-byte field written by int32s, in the same
    // byte order.
    static int32_t int32At(const std::string& bytes, size_t at) {
        int32_t value;
        std::memcpy(&value, &bytes[at], 4);
        return value;
    }
};

} // namespace TarrowTest
