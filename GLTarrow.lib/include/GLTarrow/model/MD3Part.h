// One MD3 file held in the form the poser needs: key frames with their bounds and tags, and
// surfaces whose positions and normals are decoded into the engine's axes at load.
#pragma once

#include <GLTarrow/gpu/IndexStream.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/MeshAlg.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector3.h>

#include <memory>

namespace Tarrow {

class BinaryInput;

/**
 File vectors (x, y, z) become (y, z, -x); lengths are divided by 30 (vertex coordinates first by
 64). Filled once by load() and never changed afterwards. Render thread only.
*/
class MD3Part : public ReferenceCountedObject {
public:
    /** One key frame of the whole part. */
    class FrameData {
    public:
        /** The file's two corners after the axis change, so not ordered per axis. */
        Vector3 boundsMin;
        Vector3 boundsMax;
        Vector3 localOrigin;
        float radius = 0.0f;
        /** The frames where other parts attach, by tag name. */
        Table<String, CoordinateFrame> tags;
    };

    class SurfaceData {
    public:
        /** One per key frame of the part: positions and normals. */
        Array<MeshAlg::Geometry> frames;
        /** Three vertex indices per triangle, in file order; every one below the vertex count. */
        Array<int> indexArray;
        Array<Vector2> texCoordArray;
        /** What skins look the surface up by. */
        String name;

        /** The GPU copy of indexArray, made on first use and shared by every posed copy. */
        const IndexStream& indexStream() const;

    private:
        mutable IndexStream m_indexStream;
    };

    Array<SurfaceData> surfaces;
    Array<FrameData> frames;
    /** The file's base name: "lower", "upper" or "head". */
    String name;

    static std::shared_ptr<MD3Part> create() { return std::shared_ptr<MD3Part>(new MD3Part()); }

    /**
     Reads the file into this empty part. False, with nothing read, when it is not an MD3 file of
     version 15. Throws the reader's String for a missing file and ParseError naming the file for a
     malformed one: a negative count, a block or surface outside the file, a surface whose frame
     count differs from the file's, or a triangle index outside its surface's vertices.
    */
    bool load(const String& filename);
    /** The same from bytes already read; name is the part's name. */
    bool load(BinaryInput& input, const String& name);

    /**
     The tag's frame blended between two key frames (rotations slerped), moved by the blended
     local origin. A tag the part does not have, or key frames it does not have, give the identity.
    */
    CoordinateFrame tagFrame(int kf0, int kf1, float alpha, const String& tagName) const;

private:
    MD3Part() = default;
    void readSurface(BinaryInput& input, int64_t start, int numFrames);
};

} // namespace Tarrow
