// Reading MD2 files into parts: the header and every block checked against the file, key frames
// in engine axes and units, welding for one texture coordinate per vertex, the file's drawing
// lists, the bounds of every animation, and adjacency.
#include <GLTarrow/model/MD2Model.h>

#include "md2VertexNormals.h"

#include <GLTarrow/gpu/VertexBuffer.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/ParseError.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace Tarrow {

namespace {

// The header is 17 little-endian 32-bit fields, 68 bytes in all.
constexpr int64_t HEADER_BYTES = 17 * 4;
constexpr int64_t SKIN_NAME_BYTES = 64;
/** Scale, translation and name before the packed vertices of a frame. */
constexpr int64_t FRAME_HEADER_BYTES = 40;
/** Key-frame vertices (frames x vertices after welding) a file may ask for: about 200 MB of memory. */
constexpr int64_t MAX_KEY_FRAME_VERTICES = int64_t(1) << 24;

// The fields are in file order, and the loader fills them in sequence.
struct Header {
    int32_t identifier, version, skinWidth, skinHeight, frameSize, numSkins, numVertices, numTexCoords,
        numTriangles, numGLCommands, numFrames, offsetSkins, offsetTexCoords, offsetTriangles, offsetFrames,
        offsetGLCommands, offsetEnd;
};

// Every rejection passes through here. The ParseError carries the file name and the byte offset of
// the offending field or block.
[[noreturn]] void fail(const BinaryInput& input, int64_t byte, const String& message) {
    throw ParseError(input.filename(), byte, "MD2Model::Part::load(): " + message);
}

// BinaryInput is moved relative to its current position, so a seek is a skip by the difference.
void seek(BinaryInput& input, int64_t position) { input.skip(position - input.position()); }

/** A block of count records of recordBytes at offset must lie inside the file. */
void checkBlock(const BinaryInput& input, const char* what, int32_t offset, int64_t count, int64_t recordBytes) {
    if (count == 0) {
        return;
    }
    // The end is computed in 64 bits, so a large count cannot wrap. Example: 100 triangles of 12
    // bytes at offset 1000 need a file of at least 2200 bytes.
    if (offset < 0 || int64_t(offset) + count * recordBytes > input.length()) {
        fail(input, offset,
             format("the %s (%lld x %lld bytes at offset %d) do not fit in the file of %lld bytes", what,
                    (long long)count, (long long)recordBytes, offset, (long long)input.length()));
    }
}

} // namespace

// Returns the shared table of vertex normals in engine axes, built on the first call; key frames
// store indices into it.
const Vector3* MD2Model::normalTable() {
    // The file's z is the engine's y: (x, y, z) becomes (-y, z, -x), as positions do.
    static const std::vector<Vector3> table = [] {
        std::vector<Vector3> converted;
        for (const auto& n : md2VertexNormals) {
            converted.push_back(Vector3(-n[1], n[2], -n[0]));
        }
        return converted;
    }();
    return table.data();
}

std::shared_ptr<MD2Model::Part> MD2Model::Part::create(const Specification& specification) {
    // load throws on a malformed file, so no part is returned in that case. The material is set
    // only after a successful load.
    const std::shared_ptr<Part> part(new Part());
    part->load(specification.filename, specification.scale);
    part->material = specification.material;
    return part;
}

// Empties every array that load fills and drops the index buffer, so a second load starts from
// nothing instead of appending to the old mesh.
void MD2Model::Part::reset() {
    skinNames.clear();
    keyFrames.clear();
    glCommands.clear();
    indexArray.clear();
    texCoordArray.clear();
    faceArray.clear();
    vertexAdjacencyArray.clear();
    edgeArray.clear();
    weldedFaceArray.clear();
    weldedVertexAdjacencyArray.clear();
    weldedEdgeArray.clear();
    m_indexStream = IndexStream();
}

void MD2Model::Part::load(const String& filename, float scale) {
    // Opens the named file as little-endian and parses it with the other overload.
    BinaryInput input(filename, ENDIAN_LITTLE);
    load(input, scale);
}

void MD2Model::Part::load(BinaryInput& input, float scale) {
    // Builds the normal table now, before any posing needs it.
    normalTable();
    reset();

    input.setEndian(ENDIAN_LITTLE);
    if (input.length() < HEADER_BYTES) {
        fail(input, 0, format("%lld bytes are too few for the %lld-byte header", (long long)input.length(),
                              (long long)HEADER_BYTES));
    }
    seek(input, 0);
    Header h;
    // Header's 17 int32_t fields are filled in file order.
    int32_t* field = &h.identifier;
    for (int i = 0; i < 17; ++i) {
        field[i] = input.readInt32();
    }

    // Each count is reported at its own header field.
    const struct {
        const char* name;
        int32_t value;
        // The header offset of the field, four bytes per field before it.
        int64_t byte;
    } counts[] = {{"frame size", h.frameSize, 16},         {"skin count", h.numSkins, 20},
                  {"vertex count", h.numVertices, 24},     {"texture-coordinate count", h.numTexCoords, 28},
                  {"triangle count", h.numTriangles, 32},  {"frame count", h.numFrames, 40}};
    for (const auto& count : counts) {
        if (count.value < 0) {
            fail(input, count.byte, format("the %s is %d", count.name, count.value));
        }
    }
    // Triangles index vertices with 16 bits; a larger count could only ask for memory it never uses.
    if (h.numVertices > 65536) {
        fail(input, 24, format("%d vertices are more than 16-bit triangle indices reach", h.numVertices));
    }
    if (h.skinWidth <= 0 || h.skinHeight <= 0) {
        // The skin size must be positive because its reciprocals scale the texture coordinates
        // below.
        fail(input, 8, format("the skin size %d x %d is not positive", h.skinWidth, h.skinHeight));
    }
    checkBlock(input, "skin names", h.offsetSkins, h.numSkins, SKIN_NAME_BYTES);
    checkBlock(input, "texture coordinates", h.offsetTexCoords, h.numTexCoords, 4);
    checkBlock(input, "triangles", h.offsetTriangles, h.numTriangles, 12);
    // Example: 90 vertices need 40 + 4 × 90 = 400 bytes per packed frame.
    const int64_t packedFrameBytes = FRAME_HEADER_BYTES + 4 * int64_t(h.numVertices);
    if (h.numFrames > 0) {
        if (h.frameSize < packedFrameBytes) {
            fail(input, 16, format("frames of %d bytes cannot hold %d vertices", h.frameSize, h.numVertices));
        }
        // The last frame needs only its packed bytes, not a whole frameSize. Example: 10 frames of
        // 400 bytes at offset 1000 need 1000 + 9 × 400 + 400 = 5000 bytes.
        if (h.offsetFrames < 0 ||
            int64_t(h.offsetFrames) + int64_t(h.numFrames - 1) * h.frameSize + packedFrameBytes > input.length()) {
            fail(input, h.offsetFrames,
                 format("the %d frames of %d bytes at offset %d do not fit in the file of %lld bytes", h.numFrames,
                        h.frameSize, h.offsetFrames, (long long)input.length()));
        }
    }
    // Only the start of the drawing list is checked here. Each command is checked against the end
    // of the file as it is read.
    if (h.offsetGLCommands < 0 || h.offsetGLCommands > input.length()) {
        fail(input, 60, format("the GL commands start at %d, outside the file", h.offsetGLCommands));
    }

    // Converts pixel coordinates to texture space; weldTexCoords multiplies every coordinate by
    // this.
    texCoordScale = Vector2(1.0f / float(h.skinWidth), 1.0f / float(h.skinHeight));
    // Fewer than three vertices cannot form a triangle. The part keeps numFrames empty key frames
    // and no triangles, so computeFrame yields empty geometry.
    if (h.numVertices < 3) {
        Log::common()->printf("\n*****************\nWarning: \"%s\" is corrupted and is not being loaded.\n",
                              input.filename().c_str());
        keyFrames.resize(size_t(h.numFrames));
        return;
    }
    // Welding adds at most one vertex per triangle corner.
    const int64_t mostVertices = int64_t(h.numVertices) + 3 * int64_t(h.numTriangles);
    // The product is taken in 64 bits. Example: 200 frames of up to 90 + 3 × 100 = 390 vertices
    // ask for 78000 vertices, far under 2^24.
    if (int64_t(h.numFrames) * mostVertices > MAX_KEY_FRAME_VERTICES) {
        fail(input, 0, format("%d frames of up to %lld vertices are more than this reader accepts", h.numFrames,
                              (long long)mostVertices));
    }
    keyFrames.resize(size_t(h.numFrames));

    // An empty block's offset means nothing and may point anywhere.
    if (h.numSkins > 0) {
        seek(input, h.offsetSkins);
    }
    for (int i = 0; i < h.numSkins; ++i) {
        skinNames.append(input.readString(SKIN_NAME_BYTES));
    }

    // Key frames: file z up becomes engine y up, Quake units become metres.
    const float unit = 0.55f * scale;
    Array<AABox> frameBoxes;
    Array<float> frameRadii;
    for (int i = 0; i < h.numFrames; ++i) {
        seek(input, int64_t(h.offsetFrames) + int64_t(i) * h.frameSize);
        Vector3 s, t;
        s.x = input.readFloat32();
        s.y = input.readFloat32();
        s.z = input.readFloat32();
        t.x = input.readFloat32();
        t.y = input.readFloat32();
        t.z = input.readFloat32();
        // Skips the 16-byte frame name. Six floats of 4 bytes plus the name make up the 40-byte
        // frame header.
        input.skip(16);
        KeyFrame& frame = keyFrames[i];
        frame.vertexArray.resize(size_t(h.numVertices));
        frame.normalIndexArray.resize(size_t(h.numVertices));
        AABox box;
        float radius = 0.0f;
        for (int v = 0; v < h.numVertices; ++v) {
            const float bx = input.readUInt8();
            const float by = input.readUInt8();
            const float bz = input.readUInt8();
            const uint8_t normal = input.readUInt8();
            // Each packed byte is scaled and translated on its file axis, the axes are swapped as
            // in normalTable, and the result is multiplied by 0.07 × unit. Example: byte 100 with
            // scale 0.5 and translation -20 on file z gives engine y = 0.07 × (100 × 0.5 - 20) ×
            // unit = 2.1 × unit.
            const Vector3 p = Vector3(-0.07f * (by * s.y + t.y), 0.07f * (bz * s.z + t.z), -0.07f * (bx * s.x + t.x)) * unit;
            frame.vertexArray[v] = p;
            // Normal indices above 161 are clamped to 161, keeping every lookup within entries 0
            // to 161 of normalTable.
            frame.normalIndexArray[v] = std::min<uint8_t>(normal, 161);
            if (v == 0) {
                box = AABox(p);
            } else {
                box.merge(p);
            }
            // The radius is measured from the model origin, not the box centre, for the
            // origin-centred spheres in computeBounds.
            radius = std::max(radius, p.length());
        }
        frameBoxes.append(box);
        frameRadii.append(radius);
    }
    // Bounds are taken before welding, which only adds copies of positions already measured.
    computeBounds(frameBoxes, frameRadii);

    if (h.numTexCoords > 0) {
        seek(input, h.offsetTexCoords);
    }
    Array<Vector2> fileTexCoords;
    fileTexCoords.resize(size_t(h.numTexCoords));
    for (int i = 0; i < h.numTexCoords; ++i) {
        // Coordinates are signed 16-bit pixel positions, scaled to texture space only after
        // welding.
        const float s = input.readInt16();
        const float t = input.readInt16();
        fileTexCoords[i] = Vector2(s, t);
    }

    // The file's triangles wind the other way round: store them reversed, last file triangle first.
    if (h.numTriangles > 0) {
        seek(input, h.offsetTriangles);
    }
    indexArray.resize(size_t(3) * size_t(h.numTriangles));
    Array<Vector2> cornerTexCoords;
    cornerTexCoords.resize(indexArray.size());
    for (int tri = 0; tri < h.numTriangles; ++tri) {
        const int64_t at = input.position();
        uint16_t vertex[3], texCoord[3];
        for (uint16_t& v : vertex) {
            v = input.readUInt16();
        }
        for (uint16_t& c : texCoord) {
            c = input.readUInt16();
        }
        const int slot = h.numTriangles - 1 - tri;
        for (int corner = 0; corner < 3; ++corner) {
            // Every corner is checked before use, so indexArray and cornerTexCoords hold only
            // in-range values.
            if (vertex[corner] >= h.numVertices) {
                fail(input, at, format("triangle %d uses vertex %d of %d", tri, vertex[corner], h.numVertices));
            }
            if (texCoord[corner] >= h.numTexCoords) {
                fail(input, at, format("triangle %d uses texture coordinate %d of %d", tri, texCoord[corner],
                                       h.numTexCoords));
            }
            // Example with two triangles: file triangle 0 fills indices 5, 4, 3 and file triangle
            // 1 fills 2, 1, 0. This reverses both the triangle order and each triangle's corners.
            const int position = 3 * slot + 2 - corner;
            indexArray[position] = vertex[corner];
            cornerTexCoords[position] = fileTexCoords[texCoord[corner]];
        }
    }
    // The array starts with one texture coordinate per file vertex. weldTexCoords appends a vertex
    // for each further coordinate a vertex needs.
    texCoordArray.resize(size_t(h.numVertices));
    weldTexCoords(cornerTexCoords);

    // The drawing list runs to a zero count; one that simply reaches the end of the file ends there.
    seek(input, h.offsetGLCommands);
    // A count needs four bytes; fewer remaining bytes end the list as a zero count would.
    while (input.position() + 4 <= input.length()) {
        const int64_t at = input.position();
        const int32_t n = input.readInt32();
        if (n == 0) {
            break;
        }
        // A positive count is a strip and a negative one a fan of |n| entries, each 12 bytes (s,
        // t, vertex index). The size is checked before any memory is reserved for them.
        const int64_t entries = n < 0 ? -int64_t(n) : int64_t(n);
        if (input.position() + 12 * entries > input.length()) {
            fail(input, at, format("a GL command of %lld vertices runs past the end of the file", (long long)entries));
        }
        GLCommand& command = glCommands.next();
        command.primitive = n > 0 ? MeshAlg::TRIANGLE_STRIP : MeshAlg::TRIANGLE_FAN;
        command.entries.resize(size_t(entries));
        for (GLCommandVertex& entry : command.entries) {
            entry.s = input.readFloat32();
            entry.t = input.readFloat32();
            entry.vertexIndex = input.readInt32();
            // Command vertex indices refer to file vertices, not to welded copies.
            if (entry.vertexIndex < 0 || entry.vertexIndex >= h.numVertices) {
                fail(input, input.position() - 4,
                     format("a GL command uses vertex %d of %d", entry.vertexIndex, h.numVertices));
            }
        }
    }

    // Adjacency uses the first key frame's positions and the welded index array, so texture seams
    // split edges. The welded copies merge positions within 1e-5 to join those edges again.
    if (keyFrames.size() > 0) {
        const Array<Vector3>& positions = keyFrames[0].vertexArray;
        MeshAlg::buildAdjacency(positions, indexArray, faceArray, edgeArray, vertexAdjacencyArray);
        weldedFaceArray = faceArray;
        weldedEdgeArray = edgeArray;
        weldedVertexAdjacencyArray = vertexAdjacencyArray;
        MeshAlg::mergeCoincidentVertices(positions, weldedFaceArray, weldedEdgeArray, weldedVertexAdjacencyArray,
                                         1e-5f);
    }
    // With no key frames, both edge arrays are still empty from reset, giving zero boundary edges.
    numBoundaryEdges = MeshAlg::countBoundaryEdges(edgeArray);
    numWeldedBoundaryEdges = MeshAlg::countBoundaryEdges(weldedEdgeArray);
}

// Fills the per-animation and whole-model bounds from each key frame's box and origin radius,
// merging frames row by row through the animation table.
void MD2Model::Part::computeBounds(const Array<AABox>& frameBoxes, const Array<float>& frameRadii) {
    const int numFrames = frameBoxes.size();
    for (int code = 0; code < JUMP; ++code) {
        const AnimationTableEntry& row = animationTable(code);
        // An animation whose frames the file lacks gets a zero box and a zero sphere at the
        // origin.
        if (row.first < numFrames && row.last < numFrames) {
            AABox box = frameBoxes[row.first];
            float r = 0.0f;
            for (int f = row.first; f <= row.last; ++f) {
                box.merge(frameBoxes[f]);
                r = std::max(r, frameRadii[f]);
            }
            // The smaller of the origin-centred sphere and the one around the box.
            const float boxRadiusSquared = (box.high() - box.low()).squaredLength() / 4.0f;
            animationBoundingBox[code] = box;
            animationBoundingSphere[code] = boxRadiusSquared >= r * r
                                                ? Sphere(Vector3::zero(), r)
                                                : Sphere(box.center(), std::sqrt(boxRadiusSquared));
        } else {
            animationBoundingBox[code] = AABox(Vector3::zero(), Vector3::zero());
            animationBoundingSphere[code] = Sphere(Vector3::zero(), 0.0f);
        }
    }
    // JUMP shows only JUMP_DOWN's frames, so it takes their bounds.
    animationBoundingBox[JUMP] = animationBoundingBox[JUMP_DOWN];
    animationBoundingSphere[JUMP] = animationBoundingSphere[JUMP_DOWN];

    const float inf = std::numeric_limits<float>::infinity();
    // The box starts inverted so that the first merge sets it; with no frames it stays inverted.
    boundingBox = AABox(Vector3(inf, inf, inf), Vector3(-inf, -inf, -inf));
    float radius = 0.0f;
    for (int f = 0; f < numFrames; ++f) {
        boundingBox.merge(frameBoxes[f]);
        radius = std::max(radius, frameRadii[f]);
    }
    // The whole-model sphere is centred on the origin, with the largest frame radius.
    boundingSphere = Sphere(Vector3::zero(), radius);
}

// Gives every vertex a single texture coordinate. A corner whose coordinate differs from every
// copy of its vertex so far gets a new vertex appended to every key frame, and each index is
// rewritten to its matching copy.
void MD2Model::Part::weldTexCoords(const Array<Vector2>& cornerTexCoords) {
    const int numVertices = texCoordArray.size();
    std::vector<std::vector<int>> copies(static_cast<size_t>(numVertices));
    for (int i = 0; i < indexArray.size(); ++i) {
        const int v = indexArray[i];
        const Vector2 st = cornerTexCoords[i];
        // copies[v] lists the indices holding file vertex v's position, with v itself first.
        std::vector<int>& list = copies[size_t(v)];
        if (list.empty()) {
            list.push_back(v);
            texCoordArray[v] = st;
            continue;
        }
        const auto same = std::find_if(list.begin(), list.end(), [&](int c) {
            return texCoordArray[c].x == st.x && texCoordArray[c].y == st.y;
        });
        // Example: if vertex 7 is used with (10, 20), again with (10, 20), then with (30, 20), the
        // second corner keeps 7. The third gets a new vertex at the end of the arrays.
        if (same != list.end()) {
            indexArray[i] = *same;
            continue;
        }
        const int copy = texCoordArray.size();
        list.push_back(copy);
        indexArray[i] = copy;
        texCoordArray.append(st);
        for (KeyFrame& frame : keyFrames) {
            // The element is copied before appending, because appending may move the array's
            // storage.
            frame.vertexArray.append(Vector3(frame.vertexArray[v]));
            frame.normalIndexArray.append(uint8_t(frame.normalIndexArray[v]));
        }
    }
    // The matching above compares unscaled integer pixel values; scaling happens once, here at the
    // end.
    for (Vector2& st : texCoordArray) {
        st = st * texCoordScale;
    }
}

size_t MD2Model::Part::mainMemorySize() const {
    // An estimate built from fixed per-element sizes, not from measured allocations.
    size_t bytes = 112 + 16 * size_t(edgeArray.size()) + 40 * size_t(vertexAdjacencyArray.size()) +
                   24 * size_t(faceArray.size()) + 8 * size_t(texCoordArray.size()) + 4 * size_t(indexArray.size());
    for (const GLCommand& command : glCommands) {
        bytes += 48 + 12 * size_t(command.entries.size());
    }
    for (const MeshAlg::VertexAdjacency& vertex : vertexAdjacencyArray) {
        bytes += 4 * size_t(vertex.edgeIndex.size() + vertex.faceIndex.size());
    }
    if (keyFrames.size() > 0) {
        // Each key-frame vertex counts 13 bytes: a position of three floats and a one-byte normal
        // index.
        bytes += size_t(keyFrames.size()) * (80 + 13 * size_t(keyFrames[0].vertexArray.size()));
    }
    return bytes;
}

const IndexStream& MD2Model::Part::indexStream() {
    // Built on the first request and reused until reset, at four bytes per index. An empty index
    // array leaves the stream invalid.
    if (!m_indexStream.valid() && indexArray.size() > 0) {
        m_indexStream =
            IndexStream(indexArray, VertexBuffer::create(uint64_t(indexArray.size()) * 4, VertexBuffer::USAGE_STATIC));
    }
    return m_indexStream;
}

} // namespace Tarrow
