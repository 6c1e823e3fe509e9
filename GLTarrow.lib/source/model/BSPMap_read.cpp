// Level maps: the two file layouts, each lump's records, and the checks that keep every index,
// size and offset the file gives inside what the file holds.
#include <GLTarrow/model/BSPMap.h>

#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/ParseError.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace Tarrow {
namespace _BSPMAP {

namespace {

// Lump numbers of the two layouts.
enum Lump17 {
    // Lump 12 of the newer layout is not read and appears only in the name table; lumps 6, 9 and
    // 11 to 13 of the older layout are not read either.
    ENTITIES = 0, TEXTURES = 1, PLANES = 2, NODES = 3, LEAVES = 4, LEAF_FACES = 5, LEAF_BRUSHES = 6, MODELS = 7,
    BRUSHES = 8, BRUSH_SIDES = 9, VERTICES = 10, MESH_VERTICES = 11, FACES = 13, LIGHT_MAPS = 14, LIGHT_GRID = 15,
    VISIBILITY = 16
};
enum Lump15 {
    OLD_ENTITIES = 0, OLD_PLANES = 1, OLD_TEXTURES = 2, OLD_VERTICES = 3, OLD_VISIBILITY = 4, OLD_NODES = 5,
    OLD_FACES = 7, OLD_LIGHT_MAPS = 8, OLD_LEAVES = 10, OLD_MODELS = 14
};

// Names by lump number, used only in error messages; lumpName picks the table for the layout being
// read.
const char* const lumpNames17[17] = {"entities",  "textures", "planes",      "nodes",         "leaves", "leaf faces",
                                     "leaf brushes", "models", "brushes",   "brush sides",   "vertices",
                                     "mesh vertices", "effects", "faces",   "light maps",    "light grid",
                                     "visibility"};
const char* const lumpNames15[15] = {"entities", "planes", "textures", "vertices", "visibility",
                                     "nodes",    "lump 6", "faces",    "light maps", "lump 9",
                                     "leaves",   "lump 11", "lump 12", "lump 13",  "models"};

// Bytes per face record, and per leaf record of the older layout. The readers divide lump lengths
// by these, ignoring any trailing partial record.
constexpr int FACE_RECORD_BYTES = 104;
constexpr int OLD_LEAF_RECORD_BYTES = 28;
// Beyond these the face lump cannot be a real map's.
constexpr int64_t MAX_FACE_LUMP_BYTES = 1000000000;
constexpr int64_t MAX_FACES = 1000000;
// Expanded visibility of the older layout is leaves x leaves bits; more than this is no real map.
constexpr int64_t MAX_EXPANDED_VISIBILITY_BYTES = int64_t(1) << 28;
// A texture whose contents word shares any bit with this mask gets its bit set in
// m_textureMaskBits.
constexpr uint32_t MASK_CONTENTS = 0x2010003;

// Min and max are taken per axis after both corners are converted, so the box stays ordered even
// where the conversion reverses an axis.
AABox convertedBox(const Vector3& quakeLow, const Vector3& quakeHigh) {
    const Vector3 a = Map::toEngine(quakeLow);
    const Vector3 b = Map::toEngine(quakeHigh);
    return AABox(a.min(b), a.max(b));
}

} // namespace

// Reads one file into one Map through references to both, so it must not outlive either. read()
// picks the layout and calls the lump readers in an order where each finds what it depends on
// already in the map.
class Map::Reader {
public:
    Reader(Map& map, BinaryInput& input) : m_map(map), m_input(input) {}

    bool read();

private:
    Map& m_map;
    BinaryInput& m_input;
    // Set before the older layout's directory is read, so lumpName and error messages use that
    // layout's names.
    bool m_old = false;
    int64_t m_directoryStart = 0;
    // Room for the newer layout's 17 entries; the older layout uses the first 15.
    LumpEntry m_lumps[17];
    // The older layout's per-leaf offsets into its visibility lump.
    std::vector<int32_t> m_oldLeafVisibility;
    // Where the face records start, so checkFaceReferences can report the file offset of a bad
    // face.
    int64_t m_facesStart = 0;

    // Every failure throws ParseError with the file name and a byte offset. Nothing here catches
    // it, so it leaves Map::read to reach the caller.
    [[noreturn]] void fail(int64_t byte, const String& message) const {
        throw ParseError(m_input.filename(), byte, message);
    }

    const char* lumpName(int lump) const { return m_old ? lumpNames15[lump] : lumpNames17[lump]; }

    /** Moves to the lump and returns its length, once it is known to lie inside the file. */
    int64_t seek(int lump) {
        const LumpEntry& entry = m_lumps[lump];
        // The sum is checked in 64 bits, so an offset and a length that each fit in 32 bits cannot
        // wrap when added. A failure points at the lump's 8-byte directory entry, e.g. lump 13 at
        // directory start + 104.
        if (entry.offset < 0 || entry.length < 0 || int64_t(entry.offset) + int64_t(entry.length) > m_input.length()) {
            fail(m_directoryStart + 8 * lump,
                 format("the %s lump (%d bytes at offset %d) lies outside the file's %lld bytes", lumpName(lump),
                        entry.length, entry.offset, (long long)m_input.length()));
        }
        // skip is relative, so the difference may move backwards as well as forwards, and lumps
        // can be read in any order.
        m_input.skip(int64_t(entry.offset) - m_input.position());
        return entry.length;
    }

    // Each entry is an int32 offset and an int32 length. The whole directory must fit before any
    // entry is read: 17 entries need 136 bytes after the header.
    void readDirectory(int count) {
        m_directoryStart = m_input.position();
        if (m_input.length() - m_directoryStart < 8 * int64_t(count)) {
            fail(m_directoryStart, format("the file ends inside its directory of %d lumps", count));
        }
        for (int i = 0; i < count; ++i) {
            m_lumps[i].offset = m_input.readInt32();
            m_lumps[i].length = m_input.readInt32();
        }
    }

    template <class T>
    void readRaw(int lump, int recordBytes, Array<T>& records) {
        static_assert(std::is_trivially_copyable_v<T>);
        const int64_t length = seek(lump);
        records.resize(size_t(length / recordBytes));
        m_input.readBytes(records.data(), int64_t(records.size()) * recordBytes);
    }

    void readInt32List(int lump, Array<int32_t>& values) { readRaw(lump, 4, values); }

    // The whole lump becomes the entity text that Map::readEntities parses.
    void readEntities(int lump) { m_map.readEntities(m_input.readString(seek(lump))); }

    // Records are read raw in file axes and then converted in place: positions with toEngine,
    // normals with toEngineDirection.
    void readVertices(int lump) {
        readRaw(lump, int(sizeof(MapVertex)), m_map.m_vertices);
        for (MapVertex& v : m_map.m_vertices) {
            v.position = toEngine(v.position);
            v.normal = toEngineDirection(v.normal);
        }
    }

    void readPlanes(int lump) {
        readRaw(lump, int(sizeof(SplitPlane)), m_map.m_planes);
        for (SplitPlane& plane : m_map.m_planes) {
            plane.normal = toEngineDirection(plane.normal);
            plane.distance *= SCALE;
        }
    }

    // Only the plane and the two child indices of each 36-byte record are kept; the remaining 24
    // bytes are skipped.
    void readNodes(int lump) {
        const int64_t count = seek(lump) / 36;
        m_map.m_nodes.resize(size_t(count));
        for (TreeNode& node : m_map.m_nodes) {
            node.plane = m_input.readInt32();
            node.front = m_input.readInt32();
            node.back = m_input.readInt32();
            m_input.skip(24);
        }
    }

    // Integer coordinates widened to float, for the newer layout's leaf boxes.
    static Vector3 readIntVector(BinaryInput& input) {
        const float x = float(input.readInt32());
        const float y = float(input.readInt32());
        const float z = float(input.readInt32());
        return Vector3(x, y, z);
    }

    static Vector3 readFloatVector(BinaryInput& input) {
        const float x = input.readFloat32();
        const float y = input.readFloat32();
        const float z = input.readFloat32();
        return Vector3(x, y, z);
    }

    // Both the centre and the box come from the converted corners.
    static void setLeafBox(TreeLeaf& leaf, const Vector3& low, const Vector3& high) {
        leaf.center = (toEngine(low) + toEngine(high)) * 0.5f;
        leaf.bounds = convertedBox(low, high);
    }

    // 48-byte records: cluster, area, an integer box of two corners, then the first index and
    // count of leaf faces and of leaf brushes.
    void readLeaves(int lump) {
        const int64_t count = seek(lump) / 48;
        m_map.m_leaves.resize(size_t(count));
        for (TreeLeaf& leaf : m_map.m_leaves) {
            leaf.cluster = m_input.readInt32();
            leaf.area = m_input.readInt32();
            const Vector3 low = readIntVector(m_input);
            const Vector3 high = readIntVector(m_input);
            setLeafBox(leaf, low, high);
            leaf.firstLeafFace = m_input.readInt32();
            leaf.leafFaceCount = m_input.readInt32();
            leaf.firstLeafBrush = m_input.readInt32();
            leaf.leafBrushCount = m_input.readInt32();
        }
    }

    // The older layout's 28-byte leaves: contents, visibility offset, int16 box, uint16 face list, ambient bytes.
    void readOldLeaves(int lump) {
        const int64_t count = seek(lump) / OLD_LEAF_RECORD_BYTES;
        m_map.m_leaves.resize(size_t(count));
        m_oldLeafVisibility.resize(size_t(count));
        for (int i = 0; i < int(count); ++i) {
            TreeLeaf& leaf = m_map.m_leaves[i];
            m_input.skip(4);
            // Kept per leaf until readOldVisibility decodes the visibility lump, which therefore
            // has to run after this.
            m_oldLeafVisibility[size_t(i)] = m_input.readInt32();
            Vector3 corner[2];
            for (Vector3& c : corner) {
                const float x = float(m_input.readInt16());
                const float y = float(m_input.readInt16());
                const float z = float(m_input.readInt16());
                c = Vector3(x, y, z);
            }
            setLeafBox(leaf, corner[0], corner[1]);
            leaf.firstLeafFace = m_input.readUInt16();
            leaf.leafFaceCount = m_input.readUInt16();
            m_input.skip(4);
            // The older layout has no clusters, so each leaf is its own cluster, matching the
            // one-row-per-leaf table that readOldVisibility builds.
            leaf.cluster = i;
        }
    }

    void readFaces(int lump);
    void readTextures(int lump);
    void readLightMaps(int lump);
    void readModels(int lump, bool subModels);
    void readLightGrid(int lump);
    void readVisibility(int lump);
    void readOldVisibility(int lump);
    void checkFaceReferences() const;
};

// Reads every face record and checks its indices against the vertices and mesh indices already
// read, so those lumps must come first. It builds one face set per record. A bad polygon or mesh
// fails the whole map, while a bad patch is logged and left null.
void Map::Reader::readFaces(int lump) {
    const int64_t length = seek(lump);
    m_facesStart = m_input.position();
    // Both limits are checked before any memory is sized from the lump.
    if (length >= MAX_FACE_LUMP_BYTES) {
        fail(m_facesStart, format("Corrupt file: the face lump holds %lld bytes", (long long)length));
    }
    const int64_t count = length / FACE_RECORD_BYTES;
    if (count >= MAX_FACES) {
        fail(m_facesStart, format("Corrupt file: %lld faces", (long long)count));
    }
    // Sets from an earlier read are freed before the slots are reused.
    m_map.deleteFaceSets();
    Array<FaceRecord> records;
    records.resize(size_t(count));
    m_input.readBytes(records.data(), count * FACE_RECORD_BYTES);
    // One slot per record, null until built, so face set i always matches face record i.
    m_map.m_faceSets.resize(size_t(count));
    for (FaceSet*& set : m_map.m_faceSets) {
        set = nullptr;
    }

    const int64_t vertexCount = m_map.m_vertices.size();
    const int64_t meshIndexCount = m_map.m_meshIndices.size();
    // Every patch piece must be paid for by vertices of the file, so that faces sharing one large
    // control grid cannot make tessellation take memory out of all proportion to the file.
    int64_t pieceBudget = vertexCount;
    // Faces may share runs of mesh vertices, as the map compiler reuses equal runs; but the triangles
    // they add up to stay in proportion to the file.
    int64_t meshVertexBudget = 16 * meshIndexCount + 64 * count;
    for (int i = 0; i < int(count); ++i) {
        const FaceRecord& face = records[i];
        const int64_t at = m_facesStart + int64_t(i) * FACE_RECORD_BYTES;
        // Summed in 64 bits so that a huge count cannot wrap past the check.
        const bool verticesInside = face.firstVertex >= 0 && face.vertexCount >= 0 &&
                                    int64_t(face.firstVertex) + face.vertexCount <= vertexCount;
        if (face.type == FaceRecord::POLYGON || face.type == FaceRecord::TRIANGLE_MESH) {
            if (!verticesInside) {
                fail(at, format("face %d uses vertices %d to %lld, but the map has %lld", i, face.firstVertex,
                                (long long)face.firstVertex + face.vertexCount - 1, (long long)vertexCount));
            }
            if (face.firstMeshVertex < 0 || face.meshVertexCount < 0 ||
                int64_t(face.firstMeshVertex) + face.meshVertexCount > meshIndexCount) {
                fail(at, format("face %d uses mesh vertices %d to %lld, but the map has %lld", i, face.firstMeshVertex,
                                (long long)face.firstMeshVertex + face.meshVertexCount - 1, (long long)meshIndexCount));
            }
            meshVertexBudget -= face.meshVertexCount;
            if (meshVertexBudget < 0) {
                fail(at, format("the faces up to face %d use the map's %lld mesh vertices more often than a real map does",
                                i, (long long)meshIndexCount));
            }
            // Each mesh index is an offset from the face's first vertex. Keeping it below
            // vertexCount keeps every triangle corner inside the face's vertices, and so inside
            // the map's.
            for (int k = 0; k < face.meshVertexCount; ++k) {
                const int32_t offset = m_map.m_meshIndices[face.firstMeshVertex + k];
                if (offset < 0 || offset >= face.vertexCount) {
                    fail(at, format("face %d's mesh vertex %d is %d, outside its %d vertices", i, k, offset,
                                    face.vertexCount));
                }
            }
        } else if (face.type == FaceRecord::PATCH) {
            const int w = face.patchWidth;
            const int h = face.patchHeight;
            String problem;
            if (w < 3 || h < 3 || w % 2 == 0 || h % 2 == 0) {
                problem = format("its control grid of %d x %d points is not odd and at least 3 x 3", w, h);
            } else if (!verticesInside || int64_t(w) * int64_t(h) > face.vertexCount) {
                problem = format("its %d x %d control points from vertex %d do not lie inside its %d vertices "
                                 "and the map's %lld", w, h, face.firstVertex, face.vertexCount, (long long)vertexCount);
            } else {
                // The piece count follows from the grid's odd sides: a 5 x 3 grid gives 2 x 1 = 2
                // pieces, and a 3 x 3 grid gives one.
                const int64_t pieces = int64_t((w - 1) / 2) * int64_t((h - 1) / 2);
                // One budget covers the whole map, so a patch that would exceed it is skipped
                // while a later, smaller patch may still fit.
                if (pieces > pieceBudget) {
                    problem = format("its %lld pieces take the map's patches past one piece per vertex",
                                     (long long)pieces);
                } else {
                    pieceBudget -= pieces;
                }
            }
            // A rejected patch is logged and its slot stays null; the rest of the map still loads.
            if (!problem.empty()) {
                logPrintf("BSPMap skips patch face %d of \"%s\": %s\n", i, m_input.filename().c_str(), problem.c_str());
                continue;
            }
        }
        // Faces of any type other than polygon, mesh or patch are built without the checks above.
        m_map.m_faceSets[i] = createFaceSet(face, m_map.m_vertices);
    }
}

// 72-byte records: a 64-byte name, 4 skipped bytes and an int32 contents word.
void Map::Reader::readTextures(int lump) {
    const int64_t count = seek(lump) / 72;
    m_map.m_textureNames.resize(size_t(count));
    // Sized to the texture count, which also clears every bit before any is set.
    m_map.m_textureMaskBits.resize(int(count));
    for (int i = 0; i < int(count); ++i) {
        m_map.m_textureNames[i] = m_input.readString(64);
        m_input.skip(4);
        const uint32_t contents = uint32_t(m_input.readInt32());
        if ((contents & MASK_CONTENTS) != 0) {
            m_map.m_textureMaskBits.set(i);
        }
    }
}

// Only whole light maps are read. Every byte is brightened here, so the texels that createTextures
// uploads are already brightened.
void Map::Reader::readLightMaps(int lump) {
    const int64_t count = seek(lump) / LIGHT_MAP_BYTES;
    Array<uint8_t>& texels = m_map.m_lightMapTexels;
    texels.resize(size_t(count) * LIGHT_MAP_BYTES);
    m_input.readBytes(texels.data(), count * LIGHT_MAP_BYTES);
    for (uint8_t& b : texels) {
        b = brightenLightMapByte(b);
    }
}

// Model 0 is the world and sets the light-grid dimensions. Later models become m_subModels, so
// m_subModels[k] is the entity model "*k+1". With subModels false, only the world is read.
void Map::Reader::readModels(int lump, bool subModels) {
    const int64_t count = seek(lump) / 40;
    for (int64_t i = 0; i < count && (i == 0 || subModels); ++i) {
        const Vector3 low = readFloatVector(m_input);
        const Vector3 high = readFloatVector(m_input);
        SubModel model;
        model.bounds = convertedBox(low, high);
        model.firstFace = m_input.readInt32();
        model.faceCount = m_input.readInt32();
        model.firstBrush = m_input.readInt32();
        model.brushCount = m_input.readInt32();
        if (i > 0) {
            m_map.m_subModels.append(model);
            continue;
        }
        m_map.m_worldModel = model;

        // Cells of 64 x 64 x 128 Quake units over the world box, in 64 bits: a large or damaged box
        // gives counts that would overflow 32, and a flat one would divide by zero.
        const double lowQ[3] = {low.x, low.z, low.y};
        const double highQ[3] = {high.x, high.z, high.y};
        const double cell[3] = {64.0, 128.0, 64.0};
        for (int axis = 0; axis < 3; ++axis) {
            const double first = std::ceil(lowQ[axis] / cell[axis]);
            const double last = std::floor(highQ[axis] / cell[axis]);
            const double size = last - first + 1.0;
            // Beyond this no lump can hold the cells; 0 then never matches a lump's count.
            const bool usable = std::isfinite(size) && size > 0.0 && size < double(1 << 30);
            m_map.m_lightGridSize[axis] = usable ? int32_t(size) : 0;
            const double extent = highQ[axis] - lowQ[axis];
            // Cells per unit along the axis; 0 when the size was unusable or the box has no extent
            // on that axis.
            const double scale = (usable && extent != 0.0) ? size / extent : 0.0;
            // A sliver of a box gives a scale no float holds.
            m_map.m_lightGridScale[axis] = std::fabs(scale) <= double(FLT_MAX) ? float(scale) : 0.0f;
        }
    }
}

// Needs the grid sizes that readModels set from the world box, so it must come after it. Each cell
// is 8 bytes, and the lump is used only when the three sizes multiply to its cell count exactly:
// sizes 6, 3 and 4 need 72 cells, 576 bytes.
void Map::Reader::readLightGrid(int lump) {
    const int64_t length = seek(lump);
    m_map.m_lightGridCount = int32_t(length / 8);
    const int64_t cells = int64_t(m_map.m_lightGridSize[0]) * int64_t(m_map.m_lightGridSize[1]);
    // Each size is below 2^30, so the product of two fits; the third multiplies only a value no larger than the count.
    const bool matches = cells > 0 && cells <= m_map.m_lightGridCount &&
                         cells * int64_t(m_map.m_lightGridSize[2]) == int64_t(m_map.m_lightGridCount);
    // On a mismatch the sizes are zeroed and the grid emptied, but the map still loads.
    if (!matches) {
        logPrintf("WARNING: Quake map has corrupt lightVolumesCount.\n");
        for (int32_t& size : m_map.m_lightGridSize) {
            size = 0;
        }
        m_map.m_lightGrid.clear();
        return;
    }
    m_map.m_lightGrid.resize(size_t(m_map.m_lightGridCount) * 8);
    m_input.readBytes(m_map.m_lightGrid.data(), int64_t(m_map.m_lightGrid.size()));
}

// An 8-byte header of cluster count and bytes per row, then one bit row per cluster. An empty lump
// leaves the map without visibility data, and any bytes after the rows are ignored.
void Map::Reader::readVisibility(int lump) {
    const int64_t length = seek(lump);
    if (length == 0) {
        return;
    }
    const int64_t start = m_input.position();
    if (length < 8) {
        fail(start, format("the visibility lump of %lld bytes is shorter than its header", (long long)length));
    }
    const int32_t clusters = m_input.readInt32();
    const int32_t rowBytes = m_input.readInt32();
    // The product is taken in 64 bits and compared with what follows the header, so the table is
    // read only when the lump holds it.
    if (clusters < 0 || rowBytes < 0 || int64_t(clusters) * int64_t(rowBytes) > length - 8) {
        fail(start, format("visibility of %d clusters at %d bytes each does not fit its lump of %lld bytes", clusters,
                           rowBytes, (long long)length));
    }
    m_map.m_visClusterCount = clusters;
    m_map.m_visRowBytes = rowBytes;
    m_map.m_visData.resize(size_t(clusters) * size_t(rowBytes));
    m_input.readBytes(m_map.m_visData.data(), int64_t(m_map.m_visData.size()));
}

// The older layout stores each leaf's row compressed, at the offset readOldLeaves kept. This
// expands the rows into the newer layout's table shape, one bit per leaf, so the leaves must be
// read first.
void Map::Reader::readOldVisibility(int lump) {
    const int64_t length = seek(lump);
    if (length == 0) {
        return;
    }
    const int64_t start = m_input.position();
    const int32_t n = m_map.m_leaves.size();
    const int32_t rowBytes = (n + 7) / 8;
    // Checked before allocating: 10000 leaves give rows of 1250 bytes and 12500000 bytes in all,
    // well inside the limit.
    if (int64_t(n) * rowBytes > MAX_EXPANDED_VISIBILITY_BYTES) {
        fail(start, format("visibility between %d leaves is larger than any map's", n));
    }
    Array<uint8_t> packed;
    packed.resize(size_t(length));
    m_input.readBytes(packed.data(), length);

    m_map.m_visClusterCount = n;
    m_map.m_visRowBytes = rowBytes;
    m_map.m_visData.resize(size_t(n) * size_t(rowBytes));
    // Rows start all clear, so leaves without data, and runs skipped below, see nothing.
    for (uint8_t& byte : m_map.m_visData) {
        byte = 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t offset = m_oldLeafVisibility[size_t(i)];
        // A negative offset: the leaf has no visibility information, and sees nothing.
        if (offset < 0) {
            continue;
        }
        if (offset >= length) {
            fail(start, format("leaf %d's visibility starts at %d, past the end of its %lld-byte lump", i, offset,
                               (long long)length));
        }
        uint8_t* row = m_map.m_visData.data() + size_t(i) * size_t(rowBytes);
        int64_t p = offset;
        int64_t v = 0;
        // A zero byte is followed by a count of zero bytes it stands for, each covering 8 leaves;
        // any other byte gives 8 leaves' bits directly. E.g. 0x05, 0x00, 0x02, 0x01 marks leaves 0
        // and 2, skips leaves 8 to 23, then marks leaf 24.
        while (v < n) {
            if (p >= length) {
                fail(start + p, format("leaf %d's visibility runs past the end of its lump", i));
            }
            const uint8_t b = packed[size_t(p++)];
            if (b == 0) {
                if (p >= length) {
                    fail(start + p, format("leaf %d's visibility runs past the end of its lump", i));
                }
                v += 8 * int64_t(packed[size_t(p++)]);
                continue;
            }
            for (int k = 0; k < 8; ++k, ++v) {
                // Bits for leaves at or past n in the last byte are dropped.
                if ((b & (1 << k)) != 0 && v < n) {
                    row[v / 8] |= uint8_t(1 << (v % 8));
                }
            }
        }
    }
}

// Runs after the texture and light-map lumps, which both layouts read after the faces. A texture
// index must name an existing texture. A light-map index may be negative, meaning a vertex-lit
// face that getTriangles gives the default light map, but it must stay below the count.
void Map::Reader::checkFaceReferences() const {
    const int textureCount = m_map.m_textureNames.size();
    const int lightMapCount = m_map.m_lightMapTexels.size() / LIGHT_MAP_BYTES;
    for (int i = 0; i < m_map.m_faceSets.size(); ++i) {
        const FaceSet* set = m_map.m_faceSets[i];
        if (set == nullptr) {
            continue;
        }
        const int64_t at = m_facesStart + int64_t(i) * FACE_RECORD_BYTES;
        if (set->textureIndex < 0 || set->textureIndex >= textureCount) {
            fail(at, format("face %d uses texture %d, but the map has %d", i, set->textureIndex, textureCount));
        }
        if (set->lightMapIndex >= lightMapCount) {
            fail(at, format("face %d uses light map %d, but the map has %d", i, set->lightMapIndex, lightMapCount));
        }
    }
}

// Picks the layout by the first four bytes and reads the lumps in dependency order. Vertices and
// mesh indices come before faces, the world model before the light grid, and the older layout's
// leaves before its visibility. Face references are checked last. An unsupported version returns
// false; a damaged file throws.
bool Map::Reader::read() {
    if (m_input.length() < 4) {
        fail(0, "the file is too short to be a map");
    }
    const String magic = m_input.readString(4);
    if (magic == "IBSP") {
        if (m_input.length() < 8) {
            fail(4, "the file ends before its version");
        }
        const int32_t version = m_input.readInt32();
        // A version above 47 is declined with false rather than an error.
        if (version > 47) {
            return false;
        }
        readDirectory(17);
        readEntities(ENTITIES);
        readVertices(VERTICES);
        readInt32List(MESH_VERTICES, m_map.m_meshIndices);
        readFaces(FACES);
        readTextures(TEXTURES);
        readLightMaps(LIGHT_MAPS);
        readNodes(NODES);
        readLeaves(LEAVES);
        readInt32List(LEAF_FACES, m_map.m_leafFaces);
        readRaw(BRUSHES, int(sizeof(Brush)), m_map.m_brushes);
        readRaw(BRUSH_SIDES, int(sizeof(BrushSide)), m_map.m_brushSides);
        readInt32List(LEAF_BRUSHES, m_map.m_leafBrushes);
        readPlanes(PLANES);
        readModels(MODELS, true);
        readLightGrid(LIGHT_GRID);
        readVisibility(VISIBILITY);
    } else {
        // The older layout has no magic: rewinding to byte 0 rereads those four bytes as its
        // version. Any file without the newer magic is treated this way.
        m_input.skip(-m_input.position());
        const int32_t version = m_input.readInt32();
        if (version > 30) {
            return false;
        }
        m_old = true;
        readDirectory(15);
        readPlanes(OLD_PLANES);
        readOldLeaves(OLD_LEAVES);
        readVertices(OLD_VERTICES);
        readNodes(OLD_NODES);
        readFaces(OLD_FACES);
        readModels(OLD_MODELS, false);
        readEntities(OLD_ENTITIES);
        readTextures(OLD_TEXTURES);
        readLightMaps(OLD_LIGHT_MAPS);
        readOldVisibility(OLD_VISIBILITY);
    }
    checkFaceReferences();
    // One face mark per face set, sized once all sets exist.
    m_map.m_faceMarks.resize(m_map.m_faceSets.size());
    // The map's bounds are the world model's box in both layouts.
    m_map.m_bounds = m_map.m_worldModel.bounds;
    return true;
}

bool Map::read(BinaryInput& input) {
    // Little-endian whatever the caller set. The result is true once the map is read and false
    // only for an unsupported version; otherwise ParseError propagates.
    input.setEndian(ENDIAN_LITTLE);
    Reader reader(*this, input);
    return reader.read();
}

} // namespace _BSPMAP
} // namespace Tarrow
