// A level map file read into memory: geometry converted to the engine's frame, textures found in
// the map's folder or a texture archive, light maps, entities with the player start, the BSP
// tree, brushes, models, the light grid and the visibility bits.
#pragma once

#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/model/BSPFaceSet.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector3.h>

#include <cstdint>
#include <memory>

namespace Tarrow {

class BinaryInput;

namespace _BSPMAP {

/** A directory entry: where a lump lies in the file. */
class LumpEntry {
public:
    int32_t offset = 0;
    int32_t length = 0;
};

class SplitPlane {
public:
    Vector3 normal;
    float distance = 0.0f;
};

class TreeNode {
public:
    int32_t plane = 0;
    int32_t front = 0;
    int32_t back = 0;
};

class TreeLeaf {
public:
    int32_t cluster = 0;
    int32_t area = 0;
    AABox bounds = AABox::empty();
    Vector3 center = Vector3(0.0f, 0.0f, 0.0f);
    int32_t firstLeafFace = 0;
    int32_t leafFaceCount = 0;
    int32_t firstLeafBrush = 0;
    int32_t leafBrushCount = 0;
};

class Brush {
public:
    int32_t firstSide = 0;
    int32_t sideCount = 0;
    int32_t texture = 0;
};

class BrushSide {
public:
    int32_t plane = 0;
    int32_t texture = 0;
};

class SubModel {
public:
    AABox bounds = AABox::empty();
    int32_t firstFace = 0;
    int32_t faceCount = 0;
    int32_t firstBrush = 0;
    int32_t brushCount = 0;
};

/** A bit per entry. */
class FlagBits {
public:
    /** n bits, all clear, replacing the old ones. */
    void resize(int n);
    bool isSet(int i) const { return (m_words[i / 32] >> (i % 32)) & 1u; }
    void set(int i) { m_words[i / 32] |= 1u << (i % 32); }
    void clear(int i) { m_words[i / 32] &= ~(1u << (i % 32)); }
    int wordCount() const { return m_words.size(); }

private:
    Array<uint32_t> m_words;
};

class MapEntity {
public:
    /** Infinite until the entity's "origin" is read. */
    Vector3 position = Vector3::inf();
    /** The class name, a space and the entity's block number. */
    String name;
    int32_t spawnFlags = 0;
    String targetName;
    String target;
    /** Into the map's sub-models; -1 for none. */
    int32_t modelIndex = -1;
    /** Every other line of the block, each followed by a newline. */
    String otherInfo;
};

/**
 Made by fromFile, then only read. A map that breaks its own structure (a lump outside the file, a
 face reaching past the vertices, an index naming no texture or light map, a visibility row
 outside its lump) is refused with a ParseError that says what is wrong; a patch whose control
 grid is unusable is skipped with a line in the log. Textures are shared; everything else is
 owned by the map. Main thread only (textures need the OpenGL context).
*/
class Map : public ReferenceCountedObject {
public:
    Array<MapVertex> m_vertices;
    /** Offsets from a face's first vertex, three per triangle. */
    Array<int32_t> m_meshIndices;
    Array<TreeNode> m_nodes;
    Array<TreeLeaf> m_leaves;
    Array<SplitPlane> m_planes;
    Array<Brush> m_brushes;
    Array<BrushSide> m_brushSides;
    Array<int32_t> m_leafFaces;
    Array<int32_t> m_leafBrushes;

    SubModel m_worldModel;
    Array<SubModel> m_subModels;

    /** Cells along each engine axis; all 0 when the grid's lump does not match the world box. */
    int32_t m_lightGridSize[3] = {0, 0, 0};
    /** Cells per Quake unit along each engine axis. */
    float m_lightGridScale[3] = {0.0f, 0.0f, 0.0f};
    int32_t m_lightGridCount = 0;
    /** 8 bytes per cell, raw; empty without a grid. */
    Array<uint8_t> m_lightGrid;

    int32_t m_visClusterCount = 0;
    int32_t m_visRowBytes = 0;
    /** m_visClusterCount rows of m_visRowBytes bytes; empty without visibility. */
    Array<uint8_t> m_visData;

    /** One entry per face record; null for face types other than 1 to 4 and for skipped patches. */
    Array<FaceSet*> m_faceSets;

    /** One per texture record: the loaded image, or the default texture in its place. */
    Array<std::shared_ptr<Texture>> m_textures;
    /** The names as stored; textures are looked up by them. */
    Array<String> m_textureNames;
    /** Bit i: texture record i's contents flags have any bit of 0x2010003. */
    FlagBits m_textureMaskBits;

    Array<std::shared_ptr<Texture>> m_lightMaps;
    /** 128 x 128 RGB8 texels per light map, brightened, in file order. */
    Array<uint8_t> m_lightMapTexels;
    /** One clear bit per face set, for clients that mark faces. */
    FlagBits m_faceMarks;

    std::shared_ptr<Texture> m_defaultTexture;
    /** 1 x 1 grey (128, 128, 128) in sRGB bytes like the light maps, made with the textures. */
    std::shared_ptr<Texture> m_defaultLightMap;

    Array<MapEntity> m_entities;
    Vector3 m_playerStart = Vector3(0.0f, 0.0f, 0.0f);
    AABox m_bounds = AABox::empty();

    /** Quake units to engine units. */
    static constexpr float SCALE = 0.03f;
    static constexpr int LIGHT_MAP_SIZE = 128;
    static constexpr int LIGHT_MAP_BYTES = LIGHT_MAP_SIZE * LIGHT_MAP_SIZE * 3;

    ~Map() override;

    static std::shared_ptr<Map> create();

    /**
     The map directory + "maps/" + mapName, with its textures. The directory may run through a zip
     archive. archive names the texture archive: empty searches the data files for "pak0.pk3" and
     then "mini-pak0.pk3"; "<none>" uses the directory alone. Unless "<none>", a texture found in
     neither is looked for in the archives beside the map (archivesBeside). defaultTextureFile, when it names an
     existing image, stands in for missing textures (else white). Null when the file does not exist
     or is of a version this reader does not know; ParseError when it is damaged.
    */
    static std::shared_ptr<Map> fromFile(const String& directory, const String& mapName, const String& archive,
                                         const String& defaultTextureFile);

    /** What fromFile does after choosing the archive; false for a missing file or an unknown version. */
    bool load(const String& directory, const String& mapName, const String& archive, const String& defaultTextureFile);

    /**
     Reads every lump of a map file without making textures: false for a version this reader does
     not know (nothing is read then). Throws ParseError for a damaged file.
    */
    bool read(BinaryInput& input);

    /**
     Every triangle of the polygon, mesh and patch faces: the map's vertices followed by the
     patches' tessellated ones, three indices and one texture and light-map index per triangle, and
     copies of the texture and light-map lists. Faces lit by vertex alone (no light map) get the
     index after the map's own light maps, and m_defaultLightMap is appended to the list for them.
     Polygon and mesh triangles keep the file's corners in reverse order.
    */
    void getTriangles(Array<Vector3>& positions, Array<Vector3>& normals, Array<int>& indices,
                      Array<Vector2>& texCoords, Array<int>& textureIndices, Array<Vector2>& lightMapCoords,
                      Array<int>& lightMapIndices, Array<std::shared_ptr<Texture>>& textures,
                      Array<std::shared_ptr<Texture>>& lightMaps) const;

    /**
     The texture name's image in the directory, then in the archive (unless "<none>"), then in each
     of moreArchives (".jpg", ".tga", ".png" in each place). Null when no place holds it; the
     default texture when the name would leave its folder or the image does not decode (with a line
     in the log).
    */
    std::shared_ptr<Texture> findTexture(const String& directory, const String& archive, const String& name, int index,
                                         const Array<String>& moreArchives = Array<String>());

    /**
     For a directory inside an archive: that archive, then every other ".pk3" of the folder holding
     it, the last by name first. Empty for a directory on disk.
    */
    static Array<String> archivesBeside(const String& directory);

    /** Quake (x, y, z) to the engine's (x, z, -y), scaled. */
    static Vector3 toEngine(const Vector3& quake) { return Vector3(quake.x, quake.z, -quake.y) * SCALE; }
    static Vector3 toEngineDirection(const Vector3& quake) { return Vector3(quake.x, quake.z, -quake.y); }

    /** The 1.5 b + 25.5 brightening of light-map bytes, clamped to 255. */
    static uint8_t brightenLightMapByte(uint8_t b);

    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;

protected:
    Map() = default;

private:
    class Reader;
    friend class Reader;

    void deleteFaceSets();
    void readEntities(const String& text);
    /**
     Turns the texels into textures and finds the texture files, after the directory and archive in
     the archives beside the map (not for the archive "<none>"); one line in the log counts the
     textures found nowhere. path is the map file's.
    */
    void createTextures(const String& path, const String& directory, const String& archive);
    std::shared_ptr<Texture> loadTextureFile(const String& filename, float brightness);
};

} // namespace _BSPMAP
} // namespace Tarrow
