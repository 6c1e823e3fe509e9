// The face geometry of a level map: the stored vertex and face records, and what faces become:
// triangle sets, quadratic Bezier patches tessellated into strips, and billboards.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector3.h>

#include <cstdint>

namespace Tarrow {
namespace _BSPMAP {

class Map;

/** 44 bytes, the same in the file and in memory; the reader converts position and normal in place. */
class MapVertex {
public:
    Vector3 position;
    Vector2 texCoord;
    Vector2 lightMapCoord;
    Vector3 normal;
    /** RGBA. */
    uint8_t color[4] = {0, 0, 0, 0};
};
static_assert(sizeof(MapVertex) == 44, "MapVertex is read raw from the file");

/** One face as stored: 104 bytes, little-endian. */
class FaceRecord {
public:
    enum Type : int32_t { POLYGON = 1, PATCH = 2, TRIANGLE_MESH = 3, BILLBOARD = 4 };

    int32_t textureIndex = 0;
    int32_t effect = 0;
    int32_t type = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstMeshVertex = 0;
    int32_t meshVertexCount = 0;
    /** -1: no light map. */
    int32_t lightMapIndex = -1;
    int32_t lightMapCorner[4] = {0, 0, 0, 0};
    float vectors[12] = {};
    int32_t patchWidth = 0;
    int32_t patchHeight = 0;
};
static_assert(sizeof(FaceRecord) == 104, "FaceRecord is read raw from the file");

/** What one face record becomes. Owned by its map. */
class FaceSet {
public:
    int32_t textureIndex = 0;
    /** Negative: the face has no light map. */
    int32_t lightMapIndex = -1;
    float sortKey = 0.0f;

    virtual ~FaceSet() = default;

    /**
     Draws with fixed-function client arrays: texture unit 0 takes the texture coordinates, unit 1
     the light-map coordinates; the caller binds the textures.
    */
    virtual void render(const Map& map) const = 0;
    virtual bool isMesh() const = 0;
    /** 3 for polygons and triangle meshes, 2 for patches, 4 for billboards. */
    virtual int type() const = 0;
    /** The distance along direction from point to the face's first vertex. */
    virtual void updateSortKey(const Map& map, const Vector3& direction, const Vector3& point) = 0;
};

/** Polygons and triangle meshes: three mesh indices per triangle, offsets from the first vertex. */
class Mesh : public FaceSet {
public:
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstMeshIndex = 0;
    int32_t meshIndexCount = 0;

    void render(const Map& map) const override;
    bool isMesh() const override { return true; }
    int type() const override { return 3; }
    void updateSortKey(const Map& map, const Vector3& direction, const Vector3& point) override;
};

/** One 3 x 3 quadratic Bezier piece of a patch, and its tessellation into triangle strips. */
class PatchPiece {
public:
    int32_t level = 0;
    /** (level + 1)^2 vertices; vertex (i, j) at i * (level + 1) + j. */
    Array<MapVertex> vertices;
    /** One strip per row: level rows of 2 (level + 1) indices. */
    Array<int32_t> indices;
    Array<int32_t> rowIndexCount;
    /** Where each row starts in indices. */
    Array<int32_t> rowFirstIndex;
    /** Row-major: control (r, c) at r * 3 + c. */
    MapVertex controls[9];

    /** Fills the vertices and strips from the controls; every float attribute is interpolated, colours are zero. */
    void tessellate(int level);
};

class Patch : public FaceSet {
public:
    Array<PatchPiece> pieces;

    void render(const Map& map) const override;
    bool isMesh() const override { return false; }
    int type() const override { return 2; }
    void updateSortKey(const Map& map, const Vector3& direction, const Vector3& point) override;
};

/** Nothing to draw here. */
class Billboard : public FaceSet {
public:
    void render(const Map&) const override {}
    bool isMesh() const override { return false; }
    int type() const override { return 4; }
    void updateSortKey(const Map&, const Vector3&, const Vector3&) override {}
};

/**
 The face set of a record, or null for a face type other than 1 to 4. A patch's control grid
 must have an odd width and height of at least 3 and lie inside the face's vertices, which must
 lie inside the map's; the caller checks that before (see Map), and the pieces are tessellated
 at level 10 here.
*/
FaceSet* createFaceSet(const FaceRecord& record, const Array<MapVertex>& vertices);

} // namespace _BSPMAP
} // namespace Tarrow
