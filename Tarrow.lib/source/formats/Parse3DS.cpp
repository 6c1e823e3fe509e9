// 3DS chunk walking: one switch per level of meaning, every chunk left at its recorded end.
#include <Tarrow/formats/Parse3DS.h>

#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/consolePrint.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/scalarMath.h>

#include <cmath>

namespace Tarrow {

namespace {

// Reads a little-endian 3DS file as nested chunks, each a 16-bit id and a 32-bit length, bounded
// by the chunk that holds it. readSubChunks walks one level and hands each chunk to the handler
// for its context (scene, object, triangle mesh or material), then skips to the chunk's recorded
// end. Results accumulate in objectArray, materialArray and materialNameToIndex. Keyframe matrices
// are built from the m_node* state gathered inside each OBJECTNODE. Handlers depend on state set
// by their enclosing chunk: m_input during parse, objectArray.last() for mesh data, and
// m_currentMaterial for material data. Coordinates are converted from the file's z-up axes to
// y-up.
constexpr int64_t chunkHeaderSize = 6;

// File axes (z up) to engine axes (y up).
Vector3 toEngineAxes(const Vector3& v) { return Vector3(-v.x, v.z, v.y); }

// Tests m[0], m[1] and m[2] for finiteness, so a rotation built from NaN or infinite key data can
// be replaced.
bool allFinite(const Matrix3& m) { return m[0].isFinite() && m[1].isFinite() && m[2].isFinite(); }

} // namespace

// Throws with the file name and the current byte offset, so every error points at where reading
// stopped; callers rely on it never returning.
void Parse3DS::fail(const std::string& message) const {
    throw ParseError(m_input->filename(), m_input->position(), message);
}

// Checks that count more bytes fit between the current position and end before they are read, and
// also rejects a negative count. For example, at position 100 with end 110, require(12, ...) fails
// while require(10, ...) passes.
void Parse3DS::require(int64_t count, int64_t end, uint16_t id) {
    if (count < 0 || m_input->position() + count > end) {
        fail(format("Chunk 0x%04x is too short for its data", unsigned(id)));
    }
}

// Reads the 6-byte header and returns the chunk's absolute begin and end; the stored length
// includes the header. The length is read signed but used unsigned, so a negative value becomes a
// huge length that the parent-end check rejects. For example, a chunk at offset 100 with length
// 0x20 ends at 132.
Parse3DS::Chunk Parse3DS::readChunkHeader(int64_t parentEnd) {
    Chunk chunk;
    chunk.begin = m_input->position();
    if (chunk.begin + chunkHeaderSize > parentEnd) {
        fail("Truncated 3DS chunk header");
    }
    chunk.id = m_input->readUInt16();
    const uint32_t length = uint32_t(m_input->readInt32());
    chunk.end = chunk.begin + int64_t(length);
    if (length < chunkHeaderSize) {
        fail(format("Chunk 0x%04x has a length of %u bytes, shorter than its header", unsigned(chunk.id), length));
    }
    if (chunk.end > parentEnd) {
        fail(format("Chunk 0x%04x reaches past the end of the chunk that holds it", unsigned(chunk.id)));
    }
    return chunk;
}

// The caller's byte order is restored and m_input is cleared on both the normal path and the
// exception path. The version fields and the current object and material indices are reset here,
// but the object and material arrays are not cleared here.
void Parse3DS::parse(BinaryInput& input) {
    m_input = &input;
    const Endian previousEndian = input.endian();
    input.setEndian(ENDIAN_LITTLE);
    m_nodeRotation = Matrix3::identity();
    fileVersion = meshVersion = 0;
    m_currentObject = m_currentMaterial = -1;
    try {
        // The first id is checked to reject non-3DS input before any chunk is walked.
        if (input.position() + chunkHeaderSize > input.length() || input.readUInt16() != MAIN3DS) {
            fail("Not a 3DS file!");
        }
        // Steps back over the id just read so that readChunkHeader reads the whole main header.
        input.skip(-2);
        const Chunk main = readChunkHeader(input.length());
        readSubChunks(Switch::SCENE, main.end, 1);
    } catch (...) {
        input.setEndian(previousEndian);
        m_input = nullptr;
        throw;
    }
    input.setEndian(previousEndian);
    m_input = nullptr;
}

// depth counts nesting against maximumChunkDepth, so a deeply nested file fails with a ParseError
// instead of recursing without bound. The MAP context has no handler, because readMapChunk walks
// its own sub-chunks.
void Parse3DS::readSubChunks(Switch which, int64_t parentEnd, int depth) {
    if (depth > maximumChunkDepth) {
        fail(format("3DS chunks nest deeper than %d levels", maximumChunkDepth));
    }
    while (m_input->position() < parentEnd) {
        const Chunk chunk = readChunkHeader(parentEnd);
        switch (which) {
        case Switch::SCENE:
            readSceneChunk(chunk, depth);
            break;
        case Switch::OBJECT:
            // Inside a named object only the triangle mesh is descended into; every other chunk id
            // is skipped whole by the skip below.
            if (chunk.id == TRIMESH) {
                readSubChunks(Switch::TRIANGLE_MESH, chunk.end, depth + 1);
            }
            break;
        case Switch::TRIANGLE_MESH:
            readTriangleMeshChunk(chunk, depth);
            break;
        case Switch::MATERIAL:
            readMaterialChunk(chunk, depth);
            break;
        case Switch::MAP:
            break;
        }
        // Whatever the handler consumed, the next chunk starts where this one ends.
        m_input->skip(chunk.end - m_input->position());
    }
}

namespace {

// A NUL-terminated string that may not run past the end of its chunk.
std::string readString(BinaryInput& input, int64_t end) {
    // Stops at a NUL, which is consumed, or at end; a string with no NUL before end takes all the
    // remaining bytes.
    std::string text;
    while (input.position() < end) {
        const char c = char(input.readUInt8());
        if (c == '\0') {
            break;
        }
        text += c;
    }
    return text;
}

} // namespace

// EDIT3DS, KEYF3DS, KEYFRAMES and OBJECTNODE recurse in this same context, so node headers and
// tracks are recognised at any depth below them.
void Parse3DS::readSceneChunk(const Chunk& chunk, int depth) {
    BinaryInput& in = *m_input;
    switch (chunk.id) {
    case FILEVERSION:
        require(2, chunk.end, chunk.id);
        fileVersion = in.readUInt16();
        break;
    case EDIT3DS:
    case KEYF3DS:
        readSubChunks(Switch::SCENE, chunk.end, depth + 1);
        break;
    case MESHVERSION:
        require(2, chunk.end, chunk.id);
        meshVersion = in.readUInt16();
        // Any version other than 3 is only logged, and parsing goes on.
        if (meshVersion != 3) {
            logPrintf("Unsupported 3DS mesh version (%d)\n", meshVersion);
        }
        break;
    case NAMEDOBJECT: {
        // The object is appended before its sub-chunks are read, because readTriangleMeshChunk
        // writes into objectArray.last().
        objectArray.append(Object());
        objectArray.last().name = readString(in, chunk.end);
        readSubChunks(Switch::OBJECT, chunk.end, depth + 1);
        // A vertex list after the coordinates may have changed the count they were checked against.
        Object& object = objectArray.last();
        if (object.texCoordArray.size() > 0 && object.texCoordArray.size() != object.vertexArray.size()) {
            logPrintf("WARNING: encountered bad number of vertices in TRIUV chunk.");
            object.texCoordArray.clear();
        }
        break;
    }
    case MATENTRY:
        // m_currentMaterial indexes the entry that readMaterialChunk fills. It is set back to -1
        // afterwards so it means "no material" outside a MATENTRY.
        m_currentMaterial = materialArray.size();
        materialArray.append(Material());
        readSubChunks(Switch::MATERIAL, chunk.end, depth + 1);
        m_currentMaterial = -1;
        break;
    case OBJECTNODE:
        // Each node starts from identity values, so a track this node lacks does not carry over
        // the previous node's value. finishObjectNode combines them once all sub-chunks have been
        // read.
        m_nodeRotation = Matrix3::identity();
        m_nodeScale = Vector3(1.0f, 1.0f, 1.0f);
        m_nodePosition = Vector3(0.0f, 0.0f, 0.0f);
        m_nodePivot = Vector3(0.0f, 0.0f, 0.0f);
        readSubChunks(Switch::SCENE, chunk.end, depth + 1);
        finishObjectNode();
        break;
    case KEYFRAMES:
        // Two 32-bit frame numbers come before any nested chunks.
        require(8, chunk.end, chunk.id);
        startFrame = in.readInt32();
        endFrame = in.readInt32();
        readSubChunks(Switch::SCENE, chunk.end, depth + 1);
        break;
    case NODEHDR: {
        const std::string name = readString(in, chunk.end);
        // After the name come 4 skipped bytes and then the 16-bit parent id.
        require(6, chunk.end, chunk.id);
        in.skip(4);
        const int32_t parent = in.readUInt16();
        // Reset first, so a node that names no object leaves the tracks and NODEID that follow
        // unattached instead of writing to the previous node's object.
        m_currentObject = -1;
        // Dummy nodes group others and belong to no object.
        if (name != "$$$DUMMY") {
            // The first object with a matching name wins.
            for (int i = 0; i < objectArray.size(); ++i) {
                if (objectArray[i].name == name) {
                    m_currentObject = i;
                    objectArray[i].nodeParent = parent;
                    break;
                }
            }
        }
        break;
    }
    case PIVOT:
        require(12, chunk.end, chunk.id);
        {
            const float x = in.readFloat32();
            const float y = in.readFloat32();
            const float z = in.readFloat32();
            m_nodePivot = toEngineAxes(Vector3(x, y, z));
            if (!m_nodePivot.isFinite()) {
                m_nodePivot = Vector3(0.0f, 0.0f, 0.0f);
            }
        }
        break;
    case POSTRACK:
        // Like a vertex, a position that is not finite falls back, here to no move at all.
        m_nodePosition = toEngineAxes(readPointTrack(chunk));
        if (!m_nodePosition.isFinite()) {
            m_nodePosition = Vector3(0.0f, 0.0f, 0.0f);
        }
        break;
    case ROTTRACK:
        readRotationTrack(chunk);
        break;
    case SCLTRACK: {
        const Vector3 scale = readPointTrack(chunk);
        // y and z are swapped as in toEngineAxes, but x keeps its sign. A scale that is not finite
        // falls back to 1.
        m_nodeScale = scale.isFinite() ? Vector3(scale.x, scale.z, scale.y) : Vector3(1.0f, 1.0f, 1.0f);
        break;
    }
    case NODEID:
        require(2, chunk.end, chunk.id);
        if (m_currentObject != -1) {
            // The id is read only when the node matched an object; otherwise the bytes are passed
            // over by the skip in readSubChunks.
            objectArray[m_currentObject].nodeID = in.readUInt16();
        }
        break;
    default:
        break;
    }
}

// Stores nothing unless the last NODEHDR matched an object. In the first three rows, the x, y and
// z entries are multiplied by the matching scale component, and the translation is not scaled. For
// example, an identity rotation with scale (2, 1, 3) gets the diagonal 2, 1, 3.
void Parse3DS::finishObjectNode() {
    if (m_currentObject == -1) {
        return;
    }
    const Vector3 translation = m_nodePivot + m_nodePosition;
    // Pivot and position are each finite, but their sum can still overflow to infinity, so it is
    // checked again.
    Matrix4 matrix(m_nodeRotation, translation.isFinite() ? translation : Vector3(0.0f, 0.0f, 0.0f));
    for (int row = 0; row < 3; ++row) {
        matrix[row].x *= m_nodeScale.x;
        matrix[row].y *= m_nodeScale.y;
        matrix[row].z *= m_nodeScale.z;
    }
    objectArray[m_currentObject].keyframeMatrix = matrix;
}

// Skips the 10 bytes before the key count and returns that count as unsigned; the keys follow it.
uint32_t Parse3DS::readTrackHeader(const Chunk& chunk) {
    require(14, chunk.end, chunk.id);
    m_input->skip(10);
    return uint32_t(m_input->readInt32());
}

void Parse3DS::skipKeyHeader(const Chunk& chunk) {
    // The frame number, then one float for each of the five flag bits that is set.
    require(6, chunk.end, chunk.id);
    m_input->skip(4);
    const uint16_t flags = m_input->readUInt16();
    // bit takes the values 0x01, 0x02, 0x04, 0x08 and 0x10. For example, flags 0x05 adds 8 bytes,
    // making the key header 14 bytes long.
    for (uint16_t bit = 0x01; bit <= 0x10; bit <<= 1) {
        if (flags & bit) {
            require(4, chunk.end, chunk.id);
            m_input->skip(4);
        }
    }
}

Vector3 Parse3DS::readPointTrack(const Chunk& chunk) {
    BinaryInput& in = *m_input;
    const uint32_t keyCount = readTrackHeader(chunk);
    Vector3 last(0.0f, 0.0f, 0.0f);
    // Keys are not interpolated: only the last one counts. Each key takes at least 18 bytes, so a
    // count larger than the chunk can hold ends at the chunk's end with an error.
    for (uint32_t k = 0; k < keyCount; ++k) {
        skipKeyHeader(chunk);
        require(12, chunk.end, chunk.id);
        last.x = in.readFloat32();
        last.y = in.readFloat32();
        last.z = in.readFloat32();
    }
    return last;
}

// Keeps only the last key's angle and axis. With no keys the angle stays 0, which gives the
// identity rotation.
void Parse3DS::readRotationTrack(const Chunk& chunk) {
    BinaryInput& in = *m_input;
    const uint32_t keyCount = readTrackHeader(chunk);
    float angle = 0.0f;
    Vector3 axis(0.0f, 1.0f, 0.0f);
    for (uint32_t k = 0; k < keyCount; ++k) {
        skipKeyHeader(chunk);
        require(16, chunk.end, chunk.id);
        angle = in.readFloat32();
        const float x = in.readFloat32();
        const float y = in.readFloat32();
        const float z = in.readFloat32();
        axis = toEngineAxes(Vector3(x, y, z));
    }
    // An axis of near-zero length has no direction, so the y axis is used instead; an axis of (0,
    // 0, 0) with any angle rotates about y.
    if (fuzzyEq(std::fabs(axis.x) + std::fabs(axis.y) + std::fabs(axis.z), 0.0f)) {
        axis = Vector3(0.0f, 1.0f, 0.0f);
    }
    m_nodeRotation = Matrix3::fromAxisAngle(axis.direction(), angle);
    // A NaN angle or axis (or one too long to normalise) would make the whole frame NaN: no rotation.
    if (!allFinite(m_nodeRotation)) {
        m_nodeRotation = Matrix3::identity();
    }
}

// Fills objectArray.last(). This context is reached only through an object's TRIMESH chunk or
// recursively from TRIFACES, so the enclosing NAMEDOBJECT has already appended that object.
void Parse3DS::readTriangleMeshChunk(const Chunk& chunk, int depth) {
    BinaryInput& in = *m_input;
    Object& object = objectArray.last();
    switch (chunk.id) {
    case TRIVERTS: {
        require(2, chunk.end, chunk.id);
        const int count = in.readUInt16();
        // count is at most 65535, so the size check fits easily in 64 bits. The whole list is
        // checked once, and the loop then reads without further checks.
        require(int64_t(count) * 12, chunk.end, chunk.id);
        object.vertexArray.resize(size_t(count));
        for (Vector3& vertex : object.vertexArray) {
            const float x = in.readFloat32();
            const float y = in.readFloat32();
            const float z = in.readFloat32();
            vertex = toEngineAxes(Vector3(x, y, z));
            if (!vertex.isFinite()) {
                vertex = Vector3(0.0f, 0.0f, 0.0f);
            }
        }
        break;
    }
    case TRIFACES: {
        require(2, chunk.end, chunk.id);
        const int count = in.readUInt16();
        // Each face is three 16-bit indices and a 16-bit flag word, 8 bytes in all; the indices
        // are stored three per face in indexArray.
        require(int64_t(count) * 8, chunk.end, chunk.id);
        object.indexArray.resize(size_t(count) * 3);
        for (int f = 0; f < count; ++f) {
            object.indexArray[3 * f] = in.readUInt16();
            object.indexArray[3 * f + 1] = in.readUInt16();
            object.indexArray[3 * f + 2] = in.readUInt16();
            in.skip(2);
        }
        // The face list is followed, inside the same chunk, by sub-chunks such as face materials,
        // which are read in this same context.
        readSubChunks(Switch::TRIANGLE_MESH, chunk.end, depth + 1);
        break;
    }
    case TRIFACEMAT: {
        FaceMat faceMat;
        faceMat.materialName = readString(in, chunk.end);
        require(2, chunk.end, chunk.id);
        const int count = in.readUInt16();
        // count 16-bit face numbers follow the material name.
        require(int64_t(count) * 2, chunk.end, chunk.id);
        faceMat.faceIndexArray.resize(size_t(count));
        for (int32_t& face : faceMat.faceIndexArray) {
            face = in.readUInt16();
        }
        object.faceMatArray.append(std::move(faceMat));
        break;
    }
    case TRIUV: {
        require(2, chunk.end, chunk.id);
        const int count = in.readUInt16();
        // The count is compared with the vertices read so far. On a mismatch texCoordArray is left
        // untouched, and readSubChunks skips the rest of the chunk.
        if (count != object.vertexArray.size()) {
            logPrintf("WARNING: encountered bad number of vertices in TRIUV chunk.");
            break;
        }
        require(int64_t(count) * 8, chunk.end, chunk.id);
        object.texCoordArray.resize(size_t(count));
        for (Vector2& texCoord : object.texCoordArray) {
            const float u = in.readFloat32();
            const float v = in.readFloat32();
            // v is flipped, so a stored v of 0.25 becomes 0.75.
            texCoord = Vector2(u, 1.0f - v);
        }
        break;
    }
    case TRISMOOTH:
        break;
    case TRIMATRIX: {
        require(48, chunk.end, chunk.id);
        float m[12];
        // The first nine floats are the axes and the last three, m[9] to m[11], are the origin,
        // which goes through the same (-x, z, y) mapping as toEngineAxes.
        for (float& element : m) {
            element = in.readFloat32();
        }
        // The axes stay as they are; only the origin changes axes.
        object.meshMatrix = Matrix4(m[0], m[3], m[6], -m[9], m[1], m[4], m[7], m[11], m[2], m[5], m[8], m[10], 0.0f,
                                    0.0f, 0.0f, 1.0f);
        break;
    }
    default:
        debugPrintf("Skipped unknown chunk 0x%x\n", unsigned(chunk.id));
        break;
    }
}

// Each property chunk is read by a helper that stops at its own sub-chunk, and readSubChunks then
// skips the rest of the chunk.
void Parse3DS::readMaterialChunk(const Chunk& chunk, int /*depth*/) {
    BinaryInput& in = *m_input;
    Material& material = materialArray[m_currentMaterial];
    switch (chunk.id) {
    case MATNAME:
        material.name = readString(in, chunk.end);
        // Maps the name to this entry's index in materialArray.
        materialNameToIndex.set(material.name, m_currentMaterial);
        break;
    case MATDIFFUSE:
        material.diffuse = readColor(chunk);
        break;
    case MATSPECULAR:
        material.specular = readColor(chunk);
        break;
    case MATSHININESS:
        material.shininess = readPercentage(chunk);
        break;
    case MATSHINSTRENGTH:
        material.shininessStrength = readPercentage(chunk);
        break;
    case MATTRANSPARENCY:
        material.transparency = readPercentage(chunk);
        break;
    case MATTWOSIDED:
        // The chunk's presence alone marks the material as two-sided; none of its data is read.
        material.twoSided = true;
        break;
    case MATTEXMAP:
        readMapChunk(chunk, material.texture1);
        break;
    case MATBUMPMAP:
        readMapChunk(chunk, material.bumpMap);
        break;
    case MATTEX2MAP:
        readMapChunk(chunk, material.texture2);
        break;
    default:
        break;
    }
}

// Walks the map's sub-chunks directly rather than through readSubChunks, so no depth is counted.
// Each sub-chunk is left at its recorded end, whatever was read from it.
void Parse3DS::readMapChunk(const Chunk& chunk, Map& map) {
    BinaryInput& in = *m_input;
    while (in.position() < chunk.end) {
        const Chunk sub = readChunkHeader(chunk.end);
        switch (sub.id) {
        case PERCENTI:
            // Only the low byte of the 16-bit value, as the format's writers have always read it.
            require(1, sub.end, sub.id);
            // A stored 50 gives 0.5.
            map.percent = float(in.readUInt8()) * 0.01f;
            break;
        case MAPFILENAME:
            map.filename = readString(in, sub.end);
            break;
        case MAPTILING:
            require(2, sub.end, sub.id);
            map.tiling = in.readUInt16();
            break;
        case MAPUSCALE:
            require(4, sub.end, sub.id);
            map.uScale = in.readFloat32();
            break;
        case MAPVSCALE:
            require(4, sub.end, sub.id);
            map.vScale = in.readFloat32();
            break;
        case MAPUOFFSET:
            require(4, sub.end, sub.id);
            map.uOffset = in.readFloat32();
            break;
        case MAPVOFFSET:
            require(4, sub.end, sub.id);
            map.vOffset = in.readFloat32();
            break;
        default:
            break;
        }
        in.skip(sub.end - in.position());
    }
}

// Returns black when no sub-chunk header fits, or when the first sub-chunk is neither a float nor
// a 24-bit colour. Bytes are scaled by about 1/255, so 255 gives 1.0 and 128 gives about 0.502.
Color3 Parse3DS::readColor(const Chunk& chunk) {
    BinaryInput& in = *m_input;
    if (in.position() + chunkHeaderSize > chunk.end) {
        return Color3(0.0f, 0.0f, 0.0f);
    }
    // Only the first typed sub-chunk counts.
    const Chunk sub = readChunkHeader(chunk.end);
    Color3 color(0.0f, 0.0f, 0.0f);
    if (sub.id == COLORF) {
        require(12, sub.end, sub.id);
        color.r = in.readFloat32();
        color.g = in.readFloat32();
        color.b = in.readFloat32();
    } else if (sub.id == COLOR24) {
        require(3, sub.end, sub.id);
        color.r = float(in.readUInt8()) * 0.003921569f;
        color.g = float(in.readUInt8()) * 0.003921569f;
        color.b = float(in.readUInt8()) * 0.003921569f;
    }
    in.skip(sub.end - in.position());
    return color;
}

// Here the integer form is 16 bits and divided by 100, so 75 gives 0.75; the float form is kept as
// read. Any other sub-chunk, or no room for one, gives 0.
float Parse3DS::readPercentage(const Chunk& chunk) {
    BinaryInput& in = *m_input;
    if (in.position() + chunkHeaderSize > chunk.end) {
        return 0.0f;
    }
    const Chunk sub = readChunkHeader(chunk.end);
    float value = 0.0f;
    if (sub.id == PERCENTI) {
        require(2, sub.end, sub.id);
        value = float(in.readUInt16()) * 0.01f;
    } else if (sub.id == PERCENTF) {
        require(4, sub.end, sub.id);
        value = in.readFloat32();
    }
    in.skip(sub.end - in.position());
    return value;
}

} // namespace Tarrow
