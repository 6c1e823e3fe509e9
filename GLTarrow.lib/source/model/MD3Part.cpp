// Reading MD3 files: the header, key frames and their tags, and the chain of surfaces, every
// count, offset and triangle index checked against the file before it is used.
#include <GLTarrow/model/MD3Part.h>

#include <GLTarrow/gpu/VertexBuffer.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/ParseError.h>

#include <cmath>

namespace Tarrow {

namespace {

// File header size: ident 4, version 4, name 64 and flags 4, then four counts and four offsets of
// 4 bytes each, 108 in all.
constexpr int64_t HEADER_BYTES = 108;
// One frame record: three 12-byte vectors, a 4-byte radius and 16 skipped bytes, 56 in all.
constexpr int64_t FRAME_BYTES = 56;
// One tag record: a 64-byte name and four 12-byte vectors, 112 in all.
constexpr int64_t TAG_BYTES = 112;
// A surface header: 4 bytes, a 64-byte name, then ten 4-byte fields ending with the surface's
// length at byte 104, 108 in all.
constexpr int64_t SURFACE_HEADER_BYTES = 108;
// Lengths are divided by 30, and vertex integers are first divided by 64. A stored coordinate of
// 640 becomes 640 / 64 / 30 = 1/3.
constexpr float LENGTH_SCALE = 1.0f / 30.0f;
constexpr float VERTEX_SCALE = 1.0f / 64.0f;
// Radians per step of each byte of a packed normal.
constexpr float ANGLE_STEP = 0.024543693f;

// Every load error leaves as a ParseError naming the byte at fault.
[[noreturn]] void fail(const BinaryInput& input, int64_t byte, const String& message) {
    throw ParseError(input.filename(), byte, "MD3Part::load(): " + message);
}

void seek(BinaryInput& input, int64_t position) { input.skip(position - input.position()); }

// A block with no records always passes. Otherwise it must start at 0 or later and end within the
// file. The arithmetic is 64-bit, so int32 counts times record sizes cannot overflow. Example: 10
// frames at offset 108 need 108 + 10 × 56 = 668 bytes, which fails in a 600-byte file.
void checkBlock(const BinaryInput& input, const char* what, int64_t start, int64_t count, int64_t recordBytes) {
    if (count > 0 && (start < 0 || start + count * recordBytes > input.length())) {
        fail(input, start,
             format("the %s (%lld x %lld bytes at offset %lld) do not fit in the file of %lld bytes", what,
                    (long long)count, (long long)recordBytes, (long long)start, (long long)input.length()));
    }
}

/** The file's axes to the engine's: (x, y, z) becomes (y, z, -x). */
Vector3 toEngineAxes(const Vector3& v) { return Vector3(v.y, v.z, -v.x); }

Vector3 readVector(BinaryInput& input) {
    Vector3 v;
    v.x = input.readFloat32();
    v.y = input.readFloat32();
    v.z = input.readFloat32();
    return v;
}

} // namespace

// Built on first use and cached, so every surface posed from this data shares one index buffer. An
// empty index array never gets a buffer. The buffer is sized at 4 bytes per index.
const IndexStream& MD3Part::SurfaceData::indexStream() const {
    if (!m_indexStream.valid() && indexArray.size() > 0) {
        m_indexStream =
            IndexStream(indexArray, VertexBuffer::create(uint64_t(indexArray.size()) * 4, VertexBuffer::USAGE_STATIC));
    }
    return m_indexStream;
}

// The part takes its name from the file name without folder or extension.
bool MD3Part::load(const String& filename) {
    BinaryInput input(filename, ENDIAN_LITTLE);
    return load(input, filenameBase(filename));
}

// Returns false, not an error, for input shorter than 8 bytes or without ident "IDP3" and version
// 15. That lets callers tell a foreign file from a broken MD3, which throws ParseError instead. It
// reads the header, frames, tags and then surfaces, seeking to each block's offset.
bool MD3Part::load(BinaryInput& input, const String& partName) {
    input.setEndian(ENDIAN_LITTLE);
    seek(input, 0);
    if (input.length() < 8) {
        return false;
    }
    const String ident = input.readString(4);
    const int32_t version = input.readInt32();
    if (ident != "IDP3" || version != 15) {
        return false;
    }
    if (input.length() < HEADER_BYTES) {
        fail(input, 0, format("%lld bytes are too few for the %lld-byte header", (long long)input.length(),
                              (long long)HEADER_BYTES));
    }
    // Skips the 64-byte name and the flags, so the counts start at byte 76.
    input.skip(64 + 4);
    const int32_t numFrames = input.readInt32();
    const int32_t numTags = input.readInt32();
    const int32_t numSurfaces = input.readInt32();
    // The skin count is read past and not used.
    input.readInt32();
    const int32_t offsetFrames = input.readInt32();
    const int32_t offsetTags = input.readInt32();
    const int32_t offsetSurfaces = input.readInt32();
    if (numFrames < 0 || numTags < 0 || numSurfaces < 0) {
        fail(input, 76, format("negative counts: %d frames, %d tags, %d surfaces", numFrames, numTags, numSurfaces));
    }
    checkBlock(input, "frames", offsetFrames, numFrames, FRAME_BYTES);
    checkBlock(input, "tags", offsetTags, int64_t(numFrames) * numTags, TAG_BYTES);
    name = partName;

    frames.resize(size_t(numFrames));
    // Seeks only when checkBlock has validated the offset. With no frames that offset was never
    // checked.
    if (numFrames > 0) {
        seek(input, offsetFrames);
    }
    for (FrameData& frame : frames) {
        frame.boundsMin = toEngineAxes(readVector(input)) * LENGTH_SCALE;
        frame.boundsMax = toEngineAxes(readVector(input)) * LENGTH_SCALE;
        frame.localOrigin = toEngineAxes(readVector(input)) * LENGTH_SCALE;
        frame.radius = input.readFloat32() * LENGTH_SCALE;
        input.skip(16);
    }

    // Both counts guard the seek, matching checkBlock, which skips the tag block when their
    // product is 0.
    if (numTags > 0 && numFrames > 0) {
        seek(input, offsetTags);
    }
    // Tags are stored frame by frame, each frame holding numTags records in turn. That is why
    // checkBlock counted numFrames × numTags.
    for (FrameData& frame : frames) {
        for (int t = 0; t < numTags; ++t) {
            const String tagName = input.readString(64);
            const Vector3 origin = toEngineAxes(readVector(input)) * LENGTH_SCALE;
            const Vector3 a0 = toEngineAxes(readVector(input));
            const Vector3 a1 = toEngineAxes(readVector(input));
            const Vector3 a2 = toEngineAxes(readVector(input));
            // The file's axis matrix in the engine's axes; a repeated name keeps the last record.
            frame.tags.set(tagName, CoordinateFrame(Matrix3::fromColumns(a1, a2, -a0), origin));
        }
    }

    // Each surface says where the next begins; a surface must end past its own header, so the
    // chain cannot loop and is bounded by the file's size.
    int64_t start = offsetSurfaces;
    for (int i = 0; i < numSurfaces; ++i) {
        checkBlock(input, "surface header", start, 1, SURFACE_HEADER_BYTES);
        seek(input, start);
        // The int32 at byte 104 of a surface is its length, so the next surface begins that far
        // past this one's start.
        const int64_t next = start + [&] {
            seek(input, start + 104);
            return input.readInt32();
        }();
        if (next < start + SURFACE_HEADER_BYTES || next > input.length()) {
            fail(input, start + 104, format("surface %d ends at %lld, outside the file or inside its own header", i,
                                            (long long)next));
        }
        // Appends an empty surface, which readSurface fills as surfaces.last().
        surfaces.next();
        readSurface(input, start, numFrames);
        start = next;
    }
    return true;
}

// Every offset in the surface header counts from the surface's start. Each block is checked before
// any of it is read, and vertices are read for every one of the file's frames.
void MD3Part::readSurface(BinaryInput& input, int64_t start, int numFrames) {
    SurfaceData& surface = surfaces.last();
    seek(input, start + 4);
    surface.name = input.readString(64);
    input.readInt32();
    const int32_t surfaceFrames = input.readInt32();
    const int32_t numShaders = input.readInt32();
    const int32_t numVertices = input.readInt32();
    const int32_t numTriangles = input.readInt32();
    const int64_t offsetTriangles = start + input.readInt32();
    const int64_t offsetShaders = start + input.readInt32();
    const int64_t offsetTexCoords = start + input.readInt32();
    const int64_t offsetVertices = start + input.readInt32();
    // Equal frame counts let the part's clamped key frame numbers index every surface's frames in
    // posePart and intersectPart.
    if (surfaceFrames != numFrames) {
        fail(input, start + 72, format("surface \"%s\" has %d frames, the file %d", surface.name.c_str(),
                                       surfaceFrames, numFrames));
    }
    if (numShaders < 0 || numVertices < 0 || numTriangles < 0) {
        fail(input, start + 76, format("surface \"%s\" has negative counts", surface.name.c_str()));
    }
    // Record sizes: a triangle is three int32, a shader 68 bytes (never read), a texture
    // coordinate two float32, and a vertex three int16 plus a packed normal.
    checkBlock(input, "triangles", offsetTriangles, numTriangles, 12);
    checkBlock(input, "shaders", offsetShaders, numShaders, 68);
    checkBlock(input, "texture coordinates", offsetTexCoords, numVertices, 8);
    checkBlock(input, "vertices", offsetVertices, int64_t(numFrames) * numVertices, 8);

    surface.indexArray.resize(size_t(3) * size_t(numTriangles));
    if (numTriangles > 0) {
        seek(input, offsetTriangles);
    }
    // A triangle index outside the vertex count fails here, so later code can index the blended
    // position arrays without checks.
    for (int& index : surface.indexArray) {
        index = input.readInt32();
        if (index < 0 || index >= numVertices) {
            fail(input, input.position() - 4, format("surface \"%s\" uses vertex %d of %d", surface.name.c_str(),
                                                     index, numVertices));
        }
    }

    surface.texCoordArray.resize(size_t(numVertices));
    if (numVertices > 0) {
        seek(input, offsetTexCoords);
    }
    for (Vector2& st : surface.texCoordArray) {
        st.x = input.readFloat32();
        st.y = input.readFloat32();
    }

    surface.frames.resize(size_t(numFrames));
    // Vertices are stored frame by frame: all of frame 0, then all of frame 1, and so on.
    if (numVertices > 0 && numFrames > 0) {
        seek(input, offsetVertices);
    }
    for (MeshAlg::Geometry& frame : surface.frames) {
        frame.vertexArray.resize(size_t(numVertices));
        frame.normalArray.resize(size_t(numVertices));
        for (int v = 0; v < numVertices; ++v) {
            Vector3 p;
            p.x = input.readInt16();
            p.y = input.readInt16();
            p.z = input.readInt16();
            frame.vertexArray[v] = toEngineAxes(p) * VERTEX_SCALE * LENGTH_SCALE;
            const uint16_t packed = input.readUInt16();
            // The low byte is the polar angle from the file's z axis and the high byte is the
            // azimuth. For example, packed 0 gives (0, 0, 1) in file axes, which toEngineAxes
            // turns into (0, 1, 0).
            const float polar = float(packed & 0xFF) * ANGLE_STEP;
            const float azimuth = float(packed >> 8) * ANGLE_STEP;
            const Vector3 n(std::cos(azimuth) * std::sin(polar), std::sin(azimuth) * std::sin(polar), std::cos(polar));
            frame.normalArray[v] = toEngineAxes(n);
        }
    }
}

// Returns the tag's frame blended between two key frames and moved by the blended frame origin. A
// frame number out of range, or a tag missing from either key frame, gives the identity frame.
CoordinateFrame MD3Part::tagFrame(int kf0, int kf1, float alpha, const String& tagName) const {
    if (kf0 < 0 || kf1 < 0 || kf0 >= frames.size() || kf1 >= frames.size()) {
        return CoordinateFrame();
    }
    const CoordinateFrame* t0 = frames[kf0].tags.getPointer(tagName);
    const CoordinateFrame* t1 = frames[kf1].tags.getPointer(tagName);
    if (t0 == nullptr || t1 == nullptr) {
        return CoordinateFrame();
    }
    CoordinateFrame result = t0->lerp(*t1, alpha);
    const Vector3& o0 = frames[kf0].localOrigin;
    result.translation += o0 + (frames[kf1].localOrigin - o0) * alpha;
    return result;
}

} // namespace Tarrow
