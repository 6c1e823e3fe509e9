// Reads a binary 3DS scene into plain records: objects with their triangle meshes, the materials
// they name, and each object's keyframe transform. Knows nothing of the GPU or of models.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/math/Color3.h>
#include <Tarrow/math/Matrix3.h>
#include <Tarrow/math/Matrix4.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector3.h>

#include <cstdint>
#include <string>

namespace Tarrow {

class BinaryInput;

/**
 The file is a tree of chunks: the parser reads the chunks it knows and skips every other one by
 its length. Coordinates are converted as they are read from the file's z-up axes to y-up:
 (x, y, z) becomes (-x, z, y).

 Chunk lengths are checked against their parent and every read against its chunk, so a damaged
 file is a ParseError naming the file and the chunk. Face indices are not checked here: the
 loader must drop what lies outside the arrays.
*/
class Parse3DS {
public:
    /** The faces of one object that use one material. */
    class FaceMat {
    public:
        std::string materialName;
        /** Face numbers: face f has the corners indexArray[3f], [3f + 1], [3f + 2]. */
        Array<int32_t> faceIndexArray;
    };

    class Object {
    public:
        std::string name;
        /** Positions in engine axes. */
        Array<Vector3> vertexArray;
        /** Empty, or exactly as long as vertexArray. */
        Array<Vector2> texCoordArray;
        /** Three corner indices per face, in file order. */
        Array<int32_t> indexArray;
        int32_t nodeParent = 0;
        int32_t nodeID = 0;
        /** All zero until the file gives one. */
        Matrix4 meshMatrix;
        /** Identity until the object's keyframer node sets it. */
        Matrix4 keyframeMatrix = Matrix4::identity();
        Array<FaceMat> faceMatArray;
    };

    class Map {
    public:
        std::string filename;
        float uScale = 1.0f;
        float vScale = 1.0f;
        float uOffset = 0.0f;
        float vOffset = 0.0f;
        uint16_t tiling = 0;
        float percent = 1.0f;
    };

    class Material {
    public:
        std::string name;
        bool twoSided = false;
        Color3 diffuse = Color3(1.0f, 1.0f, 1.0f);
        Color3 specular = Color3(1.0f, 1.0f, 1.0f);
        float shininess = 0.8f;
        float shininessStrength = 0.25f;
        float transparency = 0.0f;
        Map texture1;
        Map texture2;
        Map bumpMap;
    };

    /** Chunk ids, by the meaning they carry in the file. */
    enum ChunkId : uint16_t {
        MAIN3DS = 0x4D4D,
        FILEVERSION = 0x0002,
        EDIT3DS = 0x3D3D,
        MESHVERSION = 0x3D3E,
        NAMEDOBJECT = 0x4000,
        TRIMESH = 0x4100,
        TRIVERTS = 0x4110,
        TRIFACES = 0x4120,
        TRIFACEMAT = 0x4130,
        TRIUV = 0x4140,
        TRISMOOTH = 0x4150,
        TRIMATRIX = 0x4160,
        MATENTRY = 0xAFFF,
        MATNAME = 0xA000,
        MATDIFFUSE = 0xA020,
        MATSPECULAR = 0xA030,
        MATSHININESS = 0xA040,
        MATSHINSTRENGTH = 0xA041,
        MATTRANSPARENCY = 0xA050,
        MATTWOSIDED = 0xA081,
        MATTEXMAP = 0xA200,
        MATBUMPMAP = 0xA230,
        MATTEX2MAP = 0xA33A,
        MAPFILENAME = 0xA300,
        MAPTILING = 0xA351,
        MAPUSCALE = 0xA354,
        MAPVSCALE = 0xA356,
        MAPUOFFSET = 0xA358,
        MAPVOFFSET = 0xA35A,
        COLORF = 0x0010,
        COLOR24 = 0x0011,
        PERCENTI = 0x0030,
        PERCENTF = 0x0031,
        KEYF3DS = 0xB000,
        OBJECTNODE = 0xB002,
        KEYFRAMES = 0xB008,
        NODEHDR = 0xB010,
        PIVOT = 0xB013,
        POSTRACK = 0xB020,
        ROTTRACK = 0xB021,
        SCLTRACK = 0xB022,
        NODEID = 0xB030,
    };

    /** Deeper nesting than any real file uses is refused, so a self-nesting file cannot exhaust the stack. */
    static constexpr int maximumChunkDepth = 64;

    Array<Object> objectArray;
    Array<Material> materialArray;
    Table<std::string, int32_t> materialNameToIndex;
    int32_t fileVersion = 0;
    int32_t meshVersion = 0;
    int32_t startFrame = 0;
    int32_t endFrame = 0;

    /**
     Reads the whole file from the input's read position; called once per parser. The input's byte
     order is restored afterwards. Throws ParseError, "Not a 3DS file!" when the first chunk is
     not the main chunk.
    */
    void parse(BinaryInput& input);

private:
    class Chunk {
    public:
        uint16_t id = 0;
        int64_t begin = 0;
        int64_t end = 0;
    };

    enum class Switch { SCENE, OBJECT, TRIANGLE_MESH, MATERIAL, MAP };

    Chunk readChunkHeader(int64_t parentEnd);
    /** Reads the sub-chunks from the read position to parentEnd, each through the given switch. */
    void readSubChunks(Switch which, int64_t parentEnd, int depth);
    void readSceneChunk(const Chunk& chunk, int depth);
    void readTriangleMeshChunk(const Chunk& chunk, int depth);
    void readMaterialChunk(const Chunk& chunk, int depth);
    void readMapChunk(const Chunk& chunk, Map& map);
    Color3 readColor(const Chunk& chunk);
    float readPercentage(const Chunk& chunk);
    /** A track's header; returns its key count. */
    uint32_t readTrackHeader(const Chunk& chunk);
    void skipKeyHeader(const Chunk& chunk);
    /** The last key of a position or scale track, in file axes; (0, 0, 0) without keys. */
    Vector3 readPointTrack(const Chunk& chunk);
    void readRotationTrack(const Chunk& chunk);
    void finishObjectNode();

    /** Checks that count more bytes lie inside the chunk that ends at end, then leaves them to be read. */
    void require(int64_t count, int64_t end, uint16_t id);
    [[noreturn]] void fail(const std::string& message) const;

    BinaryInput* m_input = nullptr;
    int32_t m_currentObject = -1;
    int32_t m_currentMaterial = -1;
    Matrix3 m_nodeRotation;
    Vector3 m_nodeScale;
    Vector3 m_nodePosition;
    Vector3 m_nodePivot;
};

} // namespace Tarrow
