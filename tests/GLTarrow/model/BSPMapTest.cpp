// The level-map reader without a GPU: layouts and versions, records in the engine's frame,
// entities and the player start, patch tessellation, the triangle export, and damaged files.
#include <GLTarrow/model/BSPMap.h>

#include "BSPMapBuilder.h"

#include <ScopedCommonLog.h>
#include <VectorExpectations.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/ParseError.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

namespace Tarrow {
namespace {

using _BSPMAP::Map;
using TarrowTest::BSPMapBuilder;

std::shared_ptr<Map> readMap(const std::string& bytes, bool* accepted = nullptr) {
    BinaryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), ENDIAN_LITTLE, "test.bsp");
    std::shared_ptr<Map> map = Map::create();
    const bool ok = map->read(input);
    if (accepted != nullptr) {
        *accepted = ok;
    }
    return ok ? map : nullptr;
}

using TarrowTest::expectNear;

std::string parseErrorOf(const std::string& bytes) {
    try {
        readMap(bytes);
    } catch (const ParseError& error) {
        EXPECT_EQ(error.filename, "test.bsp");
        return error.message;
    }
    return "no error";
}

// Old-layout leaves: contents, visibility offset, int16 box, uint16 face list, four ambient bytes.
std::string oldLeaf(int32_t visibilityOffset) {
    std::string leaf = BSPMapBuilder::int32s({0, visibilityOffset});
    const int16_t box[6] = {0, 0, 0, 64, 32, 16};
    leaf.append(reinterpret_cast<const char*>(box), sizeof box);
    leaf += std::string(8, '\0');
    return leaf;
}

/** Everything the triangle export fills. */
struct Exported {
    Array<Vector3> positions, normals;
    Array<int> indices, textureIndices, lightMapIndices;
    Array<Vector2> texCoords, lightMapCoords;
    Array<std::shared_ptr<Texture>> textures, lightMaps;

    explicit Exported(const Map& map) {
        map.getTriangles(positions, normals, indices, texCoords, textureIndices, lightMapCoords, lightMapIndices, textures,
                         lightMaps);
    }
};

TEST(BSPMapTest, versionsAndLayouts) {
    const struct {
        bool old;
        int32_t version;
        bool accepted;
    } cases[] = {{false, 46, true}, {false, 47, true}, {false, 48, false},
                 {true, 29, true},  {true, 30, true},  {true, 31, false}};
    for (const auto& c : cases) {
        BSPMapBuilder builder;
        builder.oldLayout = c.old;
        builder.version = c.version;
        builder.entities = "{\n\"classname\" \"worldspawn\"\n}";
        builder.textures = {{"t", 0}};
        builder.addPatch(3, 3);
        builder.lightMaps = {BSPMapBuilder::lightMap(1, 2, 3)};
        builder.lightGrid = builder.matchingLightGrid();
        bool accepted = !c.accepted;
        const std::shared_ptr<Map> map = readMap(builder.bytes(), &accepted);
        EXPECT_EQ(accepted, c.accepted) << c.version;
        if (map) {
            EXPECT_EQ(map->m_vertices.size(), 9);
            ASSERT_EQ(map->m_faceSets.size(), 1);
            EXPECT_EQ(map->m_faceSets[0]->type(), 2);
            EXPECT_EQ(map->m_entities.size(), 1);
            EXPECT_EQ(map->m_textureNames[0], "t");
        } else {
            EXPECT_TRUE(map == nullptr);
        }
    }
}

TEST(BSPMapTest, theSampleMapInTheEngineFrame) {
    TarrowTest::ScopedCommonLog log;
    const std::shared_ptr<Map> map = readMap(BSPMapBuilder::sample().bytes());
    ASSERT_TRUE(map);

    // Quake (64, 64, 0) becomes (64, 0, -64) x 0.03; normals take the axis change alone.
    const Vector3 corner = map->m_vertices[2].position;
    EXPECT_FLOAT_EQ(corner.x, 1.92f);
    EXPECT_FLOAT_EQ(corner.y, 0.0f);
    EXPECT_FLOAT_EQ(corner.z, -1.92f);
    EXPECT_EQ(map->m_vertices[0].normal, Vector3(0, 1, 0));
    EXPECT_EQ(map->m_planes[0].normal, Vector3(0, 1, 0));
    EXPECT_FLOAT_EQ(map->m_planes[0].distance, 1.92f);

    // Face sets: polygon as Mesh (type 3), patch, billboard, nothing for type 5.
    ASSERT_EQ(map->m_faceSets.size(), 5);
    EXPECT_EQ(map->m_faceSets[0]->type(), 3);
    EXPECT_TRUE(map->m_faceSets[0]->isMesh());
    EXPECT_EQ(map->m_faceSets[1]->type(), 2);
    EXPECT_EQ(map->m_faceSets[2]->type(), 4);
    EXPECT_EQ(map->m_faceSets[3], nullptr);
    EXPECT_EQ(map->m_faceMarks.wordCount(), 1);

    EXPECT_FALSE(map->m_textureMaskBits.isSet(0));
    EXPECT_TRUE(map->m_textureMaskBits.isSet(1));

    // Light maps are brightened: 0 -> 25, 100 -> 175, 200 -> 255.
    ASSERT_EQ(map->m_lightMapTexels.size(), Map::LIGHT_MAP_BYTES);
    EXPECT_EQ(map->m_lightMapTexels[0], 25);
    EXPECT_EQ(map->m_lightMapTexels[1], 175);
    EXPECT_EQ(map->m_lightMapTexels[2], 255);

    // The world box (0..64, 0..64, 0..128) in Quake units: 2 x 2 x 2 cells, re-sorted corners.
    EXPECT_EQ(map->m_lightGridSize[0], 2);
    EXPECT_EQ(map->m_lightGridSize[1], 2);
    EXPECT_EQ(map->m_lightGridSize[2], 2);
    EXPECT_EQ(map->m_lightGridCount, 8);
    EXPECT_EQ(map->m_lightGrid.size(), 64);
    EXPECT_FLOAT_EQ(map->m_lightGridScale[1], 2.0f / 128.0f);
    expectNear(map->m_bounds.low(), Vector3(0, 0, -1.92f));
    expectNear(map->m_bounds.high(), Vector3(1.92f, 3.84f, 0));
    EXPECT_EQ(map->m_subModels.size(), 1);

    EXPECT_EQ(map->m_visClusterCount, 2);
    EXPECT_EQ(map->m_visRowBytes, 1);
    EXPECT_EQ(map->m_visData[0], 3);
    EXPECT_EQ(map->m_leaves.size(), 2);
    expectNear(map->m_leaves[0].center, Vector3(0.96f, 1.92f, -0.96f));
    EXPECT_EQ(map->m_nodes[0].back, -1);
    EXPECT_EQ(map->m_brushes[0].sideCount, 1);
}

TEST(BSPMapTest, leavesKeepTheirClusterAreaAndLists) {
    BSPMapBuilder builder = BSPMapBuilder::sample();
    // cluster, area, min, max, first leaf face, leaf faces, first leaf brush, leaf brushes
    builder.leaves = BSPMapBuilder::int32s({7, 3, -64, 0, 32, 64, 128, 96, 11, 12, 13, 14}) +
                     BSPMapBuilder::int32s({-1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const std::shared_ptr<Map> map = readMap(builder.bytes());
    ASSERT_TRUE(map);
    ASSERT_EQ(map->m_leaves.size(), 2);
    const _BSPMAP::TreeLeaf& leaf = map->m_leaves[0];
    EXPECT_EQ(leaf.cluster, 7);
    EXPECT_EQ(leaf.area, 3);
    EXPECT_EQ(leaf.firstLeafFace, 11);
    EXPECT_EQ(leaf.leafFaceCount, 12);
    EXPECT_EQ(leaf.firstLeafBrush, 13);
    EXPECT_EQ(leaf.leafBrushCount, 14);
    // Quake (-64, 0, 32)..(64, 128, 96): engine x -1.92..1.92, y 0.96..2.88, z -3.84..0.
    expectNear(leaf.bounds.low(), Vector3(-1.92f, 0.96f, -3.84f));
    expectNear(leaf.bounds.high(), Vector3(1.92f, 2.88f, 0.0f));
    expectNear(leaf.center, Vector3(0.0f, 1.92f, -1.92f));
    EXPECT_EQ(map->m_leaves[1].cluster, -1);
    EXPECT_EQ(map->m_leaves[1].area, 5);
}

TEST(BSPMapTest, aPatchSortsByItsFirstControlPoint) {
    BSPMapBuilder builder;
    builder.textures = {{"t", 0}};
    builder.addPatch(5, 3, 0, -1, 16);
    for (_BSPMAP::MapVertex& v : builder.vertices) {
        v.position += Vector3(10, 20, 30);
    }
    const std::shared_ptr<Map> map = readMap(builder.bytes());
    ASSERT_TRUE(map);
    _BSPMAP::FaceSet* patch = map->m_faceSets[0];
    ASSERT_EQ(patch->type(), 2);
    const Vector3 direction(0.48f, 0.6f, 0.64f);
    const Vector3 point(1, -2, 3);
    patch->updateSortKey(*map, direction, point);
    // Control (0, 0) of the first piece is the face's first vertex, Quake (10, 20, 30).
    EXPECT_NEAR(patch->sortKey, (Vector3(0.3f, 0.9f, -0.6f) - point).dot(direction), 1e-5f);
}

TEST(BSPMapTest, entitiesAndThePlayerStart) {
    const std::shared_ptr<Map> map = readMap(BSPMapBuilder::sample().bytes());
    ASSERT_TRUE(map);
    // The block without a classname is dropped; names carry their block number.
    ASSERT_EQ(map->m_entities.size(), 3);
    EXPECT_EQ(map->m_entities[0].name, "worldspawn 0");
    // Lines not understood are kept, an empty one as just its line break.
    EXPECT_EQ(map->m_entities[0].otherInfo, "\"message\" \"sample\"\n\n");
    EXPECT_EQ(map->m_entities[1].name, "info_player_start 1");
    EXPECT_EQ(map->m_entities[1].spawnFlags, 5);
    EXPECT_EQ(map->m_entities[2].modelIndex, 2);
    EXPECT_EQ(map->m_entities[2].targetName, "door1");
    EXPECT_EQ(map->m_entities[2].target, "t2");
    expectNear(map->m_playerStart, Vector3(3.0f, 0.9f, -6.0f));

    const struct {
        const char* text;
        Vector3 start;
    } cases[] = {
        // The later start wins; fractions are dropped.
        {"{\n\"classname\" \"info_player_start\"\n\"origin\" \"100 0 0\"\n}\n"
         "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"10.9 -20 30\"\n}",
         Vector3(0.3f, 0.9f, 0.6f)},
        // A start without an origin resets it.
        {"{\n\"classname\" \"info_player_start\"\n\"origin\" \"100 0 0\"\n}\n{\n\"classname\" \"info_player_start\"\n}",
         Vector3(0, 0, 0)},
        // Lines cut short anywhere never read past their end.
        {"{\n\"classname\"\n\"origin\" \"7\n\"model\" \"*\n\"spawnflags\"\n\"target\" \"", Vector3(0, 0, 0)},
        {"{\n\"classname\" \"info_player_start\"\n\"origin\"", Vector3(0, 0, 0)},
        {"", Vector3(0, 0, 0)},
    };
    for (const auto& c : cases) {
        BSPMapBuilder builder;
        builder.entities = c.text;
        const std::shared_ptr<Map> other = readMap(builder.bytes());
        ASSERT_TRUE(other);
        SCOPED_TRACE(c.text);
        expectNear(other->m_playerStart, c.start);
    }
}

TEST(BSPMapTest, entityIntegersTooLongForThirtyTwoBitsStopAtTheirEnds) {
    const struct {
        const char* flags;
        int32_t expected;
    } cases[] = {
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"99999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-99999999999999", INT32_MIN},
    };
    for (const auto& c : cases) {
        BSPMapBuilder builder;
        builder.entities = std::string("{\n\"classname\" \"light\"\n\"spawnflags\" \"") + c.flags + "\"\n}";
        const std::shared_ptr<Map> map = readMap(builder.bytes());
        ASSERT_TRUE(map);
        ASSERT_EQ(map->m_entities.size(), 1);
        EXPECT_EQ(map->m_entities[0].spawnFlags, c.expected) << c.flags;
    }
}

TEST(BSPMapTest, anEmptyLumpMayStandAtOffsetZero) {
    // A map without a light grid or visibility: where its empty lumps point is then moot.
    std::string bytes = BSPMapBuilder().bytes();
    for (const int lump : {15, 16}) {
        const size_t entry = 8 + 8 * size_t(lump);
        int32_t length = -1;
        std::memcpy(&length, bytes.data() + entry + 4, 4);
        ASSERT_EQ(length, 0) << "lump " << lump;
        const int32_t zero = 0;
        std::memcpy(bytes.data() + entry, &zero, 4);
    }
    EXPECT_TRUE(readMap(bytes));
}

TEST(BSPMapTest, facesMayUseTheirMeshVerticesUpToTheWholeAllowanceAndNoFurther) {
    // The allowance is sixteen uses of each mesh vertex and 64 per face: faces that use exactly
    // that many read, one more is refused.
    for (const int extra : {0, 1}) {
        BSPMapBuilder builder = BSPMapBuilder::sample();
        const int64_t meshVertices = 3000;
        builder.meshVertices.resize(size_t(meshVertices), 0);
        int64_t used = 0;
        for (const auto& f : builder.faces) {
            if (f.type == 1 || f.type == 3) {
                used += f.meshVertexCount;
            }
        }
        for (int i = 0; i < 16; ++i) {
            builder.faces.push_back(BSPMapBuilder::face(3, 0, 0, 0, 4, 0, int32_t(meshVertices)));
        }
        const int64_t faces = int64_t(builder.faces.size()) + 1;
        const int64_t rest = 64 * faces - used + extra;
        ASSERT_LE(rest, meshVertices);
        builder.faces.push_back(BSPMapBuilder::face(3, 0, 0, 0, 4, 0, int32_t(rest)));
        SCOPED_TRACE(extra);
        const std::string message = parseErrorOf(builder.bytes());
        EXPECT_EQ(message.find("more often than a real map does") != std::string::npos, extra == 1) << message;
    }
}

TEST(BSPMapTest, olderLayoutVisibilityOverAQuarterGigabyteExpandedIsRefused) {
    // 46341 leaves at 5793 bytes a row come to just over 2^28 bytes expanded.
    BSPMapBuilder builder;
    builder.oldLayout = true;
    builder.version = 29;
    builder.visibility = std::string("\x01", 1);
    const std::string leaf = oldLeaf(0);
    for (int i = 0; i < 46341; ++i) {
        builder.leaves += leaf;
    }
    EXPECT_NE(parseErrorOf(builder.bytes()).find("visibility between 46341 leaves is larger than any map's"),
              std::string::npos);
}

TEST(BSPMapTest, patchTessellation) {
    // A 5 x 3 grid: two pieces side by side; the second takes columns 2 to 4.
    BSPMapBuilder builder;
    builder.textures = {{"t", 0}};
    builder.addPatch(5, 3, 0, -1, 32);
    const std::shared_ptr<Map> map = readMap(builder.bytes());
    ASSERT_TRUE(map);
    const auto* patch = dynamic_cast<const _BSPMAP::Patch*>(map->m_faceSets[0]);
    ASSERT_NE(patch, nullptr);
    ASSERT_EQ(patch->pieces.size(), 2);
    EXPECT_EQ(patch->pieces[1].controls[0].position, map->m_vertices[2].position);
    EXPECT_EQ(patch->pieces[1].controls[8].position, map->m_vertices[14].position);

    const _BSPMAP::PatchPiece& piece = patch->pieces[0];
    EXPECT_EQ(piece.level, 10);
    ASSERT_EQ(piece.vertices.size(), 121);
    ASSERT_EQ(piece.rowIndexCount.size(), 10);
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(piece.rowIndexCount[row], 22);
        EXPECT_EQ(piece.rowFirstIndex[row], 22 * row);
    }
    EXPECT_EQ(piece.indices[0], 11);
    EXPECT_EQ(piece.indices[1], 0);
    EXPECT_EQ(piece.indices[2], 12);
    EXPECT_EQ(piece.indices[3], 1);

    // Corners are the corner controls; the middle is the quadratic Bezier of the controls:
    // (1/4, 1/2, 1/4) weights per direction.
    EXPECT_EQ(piece.vertices[0].position, piece.controls[0].position);
    EXPECT_EQ(piece.vertices[120].position, piece.controls[8].position);
    // Every blended field follows the same weights.
    Vector3 middle(0, 0, 0), middleNormal(0, 0, 0);
    Vector2 middleTexCoord(0, 0), middleLightMapCoord(0, 0);
    const float w[3] = {0.25f, 0.5f, 0.25f};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const _BSPMAP::MapVertex& control = piece.controls[r * 3 + c];
            middle += control.position * (w[r] * w[c]);
            middleNormal += control.normal * (w[r] * w[c]);
            middleTexCoord += control.texCoord * (w[r] * w[c]);
            middleLightMapCoord += control.lightMapCoord * (w[r] * w[c]);
        }
    }
    const _BSPMAP::MapVertex& centre = piece.vertices[5 * 11 + 5];
    EXPECT_LT((centre.position - middle).length(), 1e-5f);
    EXPECT_LT((centre.normal - middleNormal).length(), 1e-5f);
    EXPECT_LT((centre.texCoord - middleTexCoord).length(), 1e-6f);
    EXPECT_LT((centre.lightMapCoord - middleLightMapCoord).length(), 1e-6f);
    EXPECT_EQ(piece.vertices[60].color[3], 0);

    // A flat grid stays flat.
    BSPMapBuilder flat;
    flat.textures = {{"t", 0}};
    flat.addPatch(3, 3, 0, -1, 0);
    const std::shared_ptr<Map> flatMap = readMap(flat.bytes());
    ASSERT_TRUE(flatMap);
    for (const _BSPMAP::MapVertex& v : static_cast<const _BSPMAP::Patch*>(flatMap->m_faceSets[0])->pieces[0].vertices) {
        EXPECT_NEAR(v.position.y, 0.0f, 1e-6f);
    }
}

TEST(BSPMapTest, theTriangleExportFacesUp) {
    const std::shared_ptr<Map> map = readMap(BSPMapBuilder::sample().bytes());
    ASSERT_TRUE(map);
    const Exported e(*map);

    // The quad's 2 triangles, the patch piece's 200 and the 2 of the face lit by vertex.
    ASSERT_EQ(e.textureIndices.size(), 204);
    ASSERT_EQ(e.indices.size(), 3 * 204);
    EXPECT_EQ(e.positions.size(), map->m_vertices.size() + 121);
    EXPECT_EQ(e.indices[0], 0 + 1);
    EXPECT_EQ(e.indices[1], 0 + 2);
    EXPECT_EQ(e.indices[2], 0);
    EXPECT_EQ(e.textureIndices[0], 0);
    EXPECT_EQ(e.textureIndices[2], 1);
    // Every triangle, quad and patch alike, winds counter-clockwise seen from above (+y).
    for (int k = 0; k < e.textureIndices.size(); ++k) {
        const Vector3& a = e.positions[e.indices[3 * k]];
        const Vector3& b = e.positions[e.indices[3 * k + 1]];
        const Vector3& c = e.positions[e.indices[3 * k + 2]];
        EXPECT_GT((b - a).cross(c - a).y, 0.0f) << "triangle " << k;
        // The last face has no light map: it takes the one after the map's own.
        EXPECT_EQ(e.lightMapIndices[k], k < 202 ? 0 : 1) << "triangle " << k;
    }
}

TEST(BSPMapTest, facesLitByVertexAreExportedWithTheDefaultLightMap) {
    // A quad lit by light map 0, a quad lit by vertex alone beside it, and a patch lit by vertex
    // (the compiler writes any negative index for those).
    BSPMapBuilder builder;
    builder.textures = {{"t0", 0}, {"t1", 0}};
    builder.addFloorQuad(64, 0, 0);
    builder.addFloorQuad(64, 1, -1);
    builder.addPatch(3, 3, 1, -3);
    builder.lightMaps = {BSPMapBuilder::lightMap(1, 2, 3)};
    const std::shared_ptr<Map> map = readMap(builder.bytes());
    ASSERT_TRUE(map);
    const Exported e(*map);
    ASSERT_EQ(e.textureIndices.size(), 2 + 2 + 200);
    ASSERT_EQ(e.lightMapIndices.size(), e.textureIndices.size());
    for (int k = 0; k < e.textureIndices.size(); ++k) {
        EXPECT_EQ(e.textureIndices[k], k < 2 ? 0 : 1) << k;
        EXPECT_EQ(e.lightMapIndices[k], k < 2 ? 0 : 1) << k;
    }
    // The vertex-lit quad's corners, in the file's reverse order.
    EXPECT_EQ(e.indices[6], 4 + 1);
    EXPECT_EQ(e.indices[7], 4 + 2);
    EXPECT_EQ(e.indices[8], 4 + 0);
    EXPECT_EQ(e.positions.size(), map->m_vertices.size() + 121);
    // A map only read has no textures, so no default light map to hand out.
    EXPECT_EQ(e.lightMaps.size(), 0);
}

TEST(BSPMapTest, badPatchesAreSkipped) {
    TarrowTest::ScopedCommonLog log;
    const struct {
        int w;
        int h;
        int32_t firstVertex;
    } cases[] = {{4, 3, 0}, {3, 2, 0}, {1, 1, 0}, {-3, 3, 0}, {3, -3, 0}, {3, 3, 2}, {3, 3, -5}, {5, 5, 0}};
    for (const auto& c : cases) {
        BSPMapBuilder builder = BSPMapBuilder::sample();
        _BSPMAP::FaceRecord& patch = builder.faces[1];
        patch.patchWidth = c.w;
        patch.patchHeight = c.h;
        patch.firstVertex += c.firstVertex;
        const std::shared_ptr<Map> map = readMap(builder.bytes());
        ASSERT_TRUE(map) << c.w << " x " << c.h;
        EXPECT_EQ(map->m_faceSets[1], nullptr) << c.w << " x " << c.h;
        EXPECT_NE(map->m_faceSets[0], nullptr);
    }
    EXPECT_NE(log.contents().find("BSPMap skips patch face 1 of \"test.bsp\""), std::string::npos) << log.contents();

    // Many faces over one grid may not tessellate more pieces than the file has vertices.
    BSPMapBuilder shared;
    shared.textures = {{"t", 0}};
    shared.addPatch(3, 3, 0, -1);
    for (int i = 0; i < 20; ++i) {
        shared.faces.push_back(shared.faces[0]);
    }
    const std::shared_ptr<Map> map = readMap(shared.bytes());
    ASSERT_TRUE(map);
    int patches = 0;
    for (const _BSPMAP::FaceSet* set : map->m_faceSets) {
        patches += set != nullptr ? 1 : 0;
    }
    EXPECT_EQ(patches, 9);
}

TEST(BSPMapTest, theLightGridChecksItsSizeWithoutOverflow) {
    TarrowTest::ScopedCommonLog log;
    const struct {
        float low[3];
        float high[3];
        bool grid;
    } cases[] = {
        {{0, 0, 0}, {64, 64, 128}, true},
        // Far larger than any lump: the 32-bit product would wrap.
        {{-1e9f, -1e9f, -1e9f}, {1e9f, 1e9f, 1e9f}, false},
        {{0, 0, 0}, {INFINITY, 1, 1}, false},
        {{0, 0, 0}, {NAN, 1, 1}, false},
        // A flat box: one cell across, and no division by its zero extent.
        {{64, 0, 0}, {64, 64, 128}, true},
        // A sliver: one cell across an extent whose inverse no float holds.
        {{0, 0, 0}, {1e-40f, 64, 128}, true},
        // Away from the origin: three cells along each axis.
        {{64, 64, 128}, {192, 192, 384}, true},
        // Turned inside out: no cells along any axis.
        {{100, 100, 200}, {0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        BSPMapBuilder builder;
        std::copy(c.low, c.low + 3, builder.worldLow);
        std::copy(c.high, c.high + 3, builder.worldHigh);
        builder.lightGrid = c.grid ? builder.matchingLightGrid() : std::string(64, '\0');
        const std::shared_ptr<Map> map = readMap(builder.bytes());
        ASSERT_TRUE(map);
        EXPECT_EQ(map->m_lightGrid.size() > 0, c.grid) << c.high[0];
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_TRUE(std::isfinite(map->m_lightGridScale[axis]));
            if (!c.grid) {
                EXPECT_EQ(map->m_lightGridSize[axis], 0);
            }
            if (c.low[0] > c.high[0]) {
                // No cells, so no cells per unit either.
                EXPECT_EQ(map->m_lightGridScale[axis], 0.0f) << axis;
            }
        }
        if (c.low[0] == 64.0f && c.low[1] == 64.0f) {
            // Cells per Quake unit over the box's extent along Quake x, z and y.
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_EQ(map->m_lightGridSize[axis], 3) << axis;
            }
            EXPECT_FLOAT_EQ(map->m_lightGridScale[0], 3.0f / 128.0f);
            EXPECT_FLOAT_EQ(map->m_lightGridScale[1], 3.0f / 256.0f);
            EXPECT_FLOAT_EQ(map->m_lightGridScale[2], 3.0f / 128.0f);
        }
    }
    EXPECT_NE(log.contents().find("WARNING: Quake map has corrupt lightVolumesCount.\n"), std::string::npos);
}

TEST(BSPMapTest, olderLayoutLeavesAndVisibility) {
    BSPMapBuilder builder;
    builder.oldLayout = true;
    builder.version = 29;
    // Leaf 0: leaves 0 and 2, then a run of 8 leaves unseen. Leaf 1 has no visibility. The rest:
    // leaf 1, then a byte for leaves 8 to 15 of which only 8 and 9 exist.
    builder.visibility = std::string("\x05\x00\x01\x02\xff", 5);
    builder.leaves = oldLeaf(0) + oldLeaf(-1);
    for (int i = 2; i < 10; ++i) {
        builder.leaves += oldLeaf(3);
    }
    const std::shared_ptr<Map> map = readMap(builder.bytes());
    ASSERT_TRUE(map);
    ASSERT_EQ(map->m_leaves.size(), 10);
    EXPECT_EQ(map->m_leaves[3].cluster, 3);
    expectNear(map->m_leaves[0].bounds.high(), Vector3(1.92f, 0.48f, 0));
    EXPECT_EQ(map->m_visClusterCount, 10);
    EXPECT_EQ(map->m_visRowBytes, 2);
    ASSERT_EQ(map->m_visData.size(), 20);
    const uint8_t rows[3][2] = {{0x05, 0x00}, {0x00, 0x00}, {0x02, 0x03}};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(map->m_visData[2 * row], rows[row][0]) << row;
        EXPECT_EQ(map->m_visData[2 * row + 1], rows[row][1]) << row;
    }
    EXPECT_EQ(map->m_visData[19], 0x03);

    // Zero runs skip 8 leaves per count before the next byte: leaf 0 sees 0, skips 8 to 15 and sees
    // 23; leaf 1 skips 16 and sees 16.
    BSPMapBuilder runs;
    runs.oldLayout = true;
    runs.version = 29;
    runs.visibility = std::string("\x01\x00\x01\x80\x00\x02\x01", 7);
    runs.leaves = oldLeaf(0) + oldLeaf(4);
    for (int i = 2; i < 24; ++i) {
        runs.leaves += oldLeaf(-1);
    }
    const std::shared_ptr<Map> runMap = readMap(runs.bytes());
    ASSERT_TRUE(runMap);
    ASSERT_EQ(runMap->m_visRowBytes, 3);
    const uint8_t runRows[2][3] = {{0x01, 0x00, 0x80}, {0x00, 0x00, 0x01}};
    for (int row = 0; row < 2; ++row) {
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(runMap->m_visData[3 * row + b], runRows[row][b]) << row << " " << b;
        }
    }

    // Visibility bytes without leaves: nothing to expand.
    BSPMapBuilder noLeaves;
    noLeaves.oldLayout = true;
    noLeaves.version = 29;
    noLeaves.visibility = "\x01";
    const std::shared_ptr<Map> empty = readMap(noLeaves.bytes());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->m_visClusterCount, 0);
    EXPECT_EQ(empty->m_visData.size(), 0);
}

TEST(BSPMapTest, damagedMapsFailWithTheirReason) {
    const BSPMapBuilder sample = BSPMapBuilder::sample();
    const std::string good = sample.bytes();
    using BuilderEdit = std::function<void(BSPMapBuilder&)>;
    using BytesEdit = std::function<void(std::string&)>;
    const auto face = [](int i, std::function<void(_BSPMAP::FaceRecord&)> change) -> BuilderEdit {
        return [i, change](BSPMapBuilder& b) { change(b.faces[size_t(i)]); };
    };
    const auto lump = [&sample](int index, int32_t offset, int32_t length) -> BytesEdit {
        return [&sample, index, offset, length](std::string& bytes) {
            BSPMapBuilder::overwrite(bytes, sample.directoryEntry(index), offset);
            BSPMapBuilder::overwrite(bytes, sample.directoryEntry(index) + 4, length);
        };
    };
    const int32_t vertexOffset = BSPMapBuilder::int32At(good, sample.directoryEntry(10));
    const struct {
        const char* what;
        BuilderEdit builderEdit;
        BytesEdit bytesEdit;
        const char* message;
    } cases[] = {
        {"truncated", nullptr, [](std::string& bytes) { bytes.resize(bytes.size() - 10); }, "lies outside the file"},
        {"no directory", nullptr, [](std::string& bytes) { bytes.resize(40); }, "ends inside its directory"},
        {"tiny", nullptr, [](std::string& bytes) { bytes = "IB"; }, "too short"},
        {"negative offset", nullptr, lump(10, -4, 44), "vertices lump"},
        {"negative length", nullptr, lump(10, vertexOffset, -44), "vertices lump"},
        {"huge length", nullptr, lump(13, 0, 0x7fffffff), "faces lump"},
        {"vertex past the end", face(0, [](auto& f) { f.firstVertex = 1000; }), nullptr, "face 0 uses vertices 1000"},
        {"negative vertex", face(0, [](auto& f) { f.firstVertex = -1; }), nullptr, "face 0 uses vertices -1"},
        {"vertex count overflow", face(0, [](auto& f) { f.vertexCount = 0x7fffffff; }), nullptr, "face 0 uses vertices"},
        {"mesh vertices past the end", face(0, [](auto& f) { f.meshVertexCount = 600; }), nullptr,
         "mesh vertices 0 to 599"},
        {"mesh vertex outside the face", [](BSPMapBuilder& b) { b.meshVertices[1] = 4; }, nullptr,
         "mesh vertex 1 is 4, outside its 4 vertices"},
        {"negative mesh vertex", [](BSPMapBuilder& b) { b.meshVertices[2] = -7; }, nullptr, "is -7"},
        {"texture index", face(0, [](auto& f) { f.textureIndex = 2; }), nullptr, "face 0 uses texture 2, but the map has 2"},
        {"negative texture", face(2, [](auto& f) { f.textureIndex = -1; }), nullptr, "face 2 uses texture -1"},
        {"light map index", face(1, [](auto& f) { f.lightMapIndex = 1; }), nullptr,
         "face 1 uses light map 1, but the map has 1"},
        {"visibility header", [](BSPMapBuilder& b) { b.visibility = BSPMapBuilder::int32s({0x10000, 0x10000}); }, nullptr,
         "does not fit its lump"},
        {"negative visibility", [](BSPMapBuilder& b) { b.visibility = BSPMapBuilder::int32s({-1, 1}); }, nullptr,
         "does not fit"},
        {"short visibility", [](BSPMapBuilder& b) { b.visibility = "abc"; }, nullptr, "shorter than its header"},
        {"visibility one byte short",
         [](BSPMapBuilder& b) { b.visibility = BSPMapBuilder::int32s({3, 1}) + std::string("\x03\x01", 2); }, nullptr,
         "visibility of 3 clusters at 1 bytes each does not fit its lump of 10 bytes"},
        {"negative visibility rows", [](BSPMapBuilder& b) { b.visibility = BSPMapBuilder::int32s({1, -1}); }, nullptr,
         "visibility of 1 clusters at -1 bytes"},
        // Faces may share runs of mesh vertices, but not without bound.
        {"shared mesh vertices",
         [](BSPMapBuilder& b) {
             b.meshVertices.resize(600, 0);
             for (int i = 0; i < 40; ++i) {
                 b.faces.push_back(BSPMapBuilder::face(3, 0, 0, 0, 4, 0, 600));
             }
         },
         nullptr, "more often than a real map does"},
    };
    for (const auto& c : cases) {
        BSPMapBuilder builder = sample;
        if (c.builderEdit) {
            c.builderEdit(builder);
        }
        std::string bytes = builder.bytes();
        if (c.bytesEdit) {
            c.bytesEdit(bytes);
        }
        const std::string message = parseErrorOf(bytes);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }

    // The older layout: a visibility offset outside its lump, and a row that runs past its end.
    for (const int32_t offset : {5, 1000}) {
        BSPMapBuilder old;
        old.oldLayout = true;
        old.version = 29;
        old.visibility = std::string("\x01\x00", 2);
        old.leaves = oldLeaf(0) + oldLeaf(offset);
        EXPECT_NE(parseErrorOf(old.bytes()).find("leaf 1's visibility starts at"), std::string::npos);
    }
    BSPMapBuilder old;
    old.oldLayout = true;
    old.version = 29;
    old.visibility = std::string("\x00", 1);
    old.leaves = oldLeaf(0) + std::string(oldLeaf(0)) + oldLeaf(0);
    EXPECT_NE(parseErrorOf(old.bytes()).find("runs past the end of its lump"), std::string::npos);
}

TEST(BSPMapTest, lightMapBrightening) {
    const struct {
        uint8_t in;
        uint8_t out;
    } cases[] = {{0, 25}, {1, 27}, {100, 175}, {152, 253}, {153, 255}, {255, 255}};
    for (const auto& c : cases) {
        EXPECT_EQ(Map::brightenLightMapByte(c.in), c.out) << int(c.in);
    }
}

} // namespace
} // namespace Tarrow
