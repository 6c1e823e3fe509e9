// Reads binary PLY polygon files (either byte order) into property lists, vertex values and face
// or triangle-strip index lists; the model loader turns the result into a mesh.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/SmallArray.h>

#include <cstdint>
#include <string>

namespace Tarrow {

class BinaryInput;

/**
 A plain record of one parsed file. Every count, list length and index in the file is checked
 against the bytes that remain and the vertex count, so a damaged file is a ParseError naming the
 file, never a read or an allocation past what the file can hold. ASCII files are refused.
*/
class ParsePLY {
public:
    /** Value types by their header words, in file-format order; NONE marks a property not yet typed. */
    enum Type : int { CHAR, UCHAR, SHORT, USHORT, INT, UINT, FLOAT, DOUBLE, LIST, NONE };

    class Property {
    public:
        Type type = NONE;
        /** At most 100 characters, as the header word is read. */
        std::string name;
        /** Only meaningful for LIST. */
        Type listLengthType = NONE;
        Type listElementType = NONE;
    };

    /** Triangles and quads fit inline, so ordinary meshes allocate nothing per face. */
    using Face = SmallArray<int32_t, 6>;

    int32_t numVertices = 0;
    int32_t numFaces = 0;
    int32_t numTriStrips = 0;

    Array<Property> vertexProperty;
    /** The properties of the face or tristrips element. */
    Array<Property> faceProperty;

    /** numVertices rows of vertexProperty.size() values; list properties read as 0. */
    Array<float> vertexData;
    Array<Face> faceArray;
    /** Each strip's indices, with -1 separating restarts. */
    Array<Array<int32_t>> triStripArray;

    /**
     Clears the record and reads the header and all element data from the input's read position;
     the input's byte order is the same afterwards as before. Throws ParseError.
    */
    void parse(BinaryInput& input);

    /**
     The triangles of the faces (as fans) or of the strips, three indices each, appended to
     indexArray. Strip triangles that would take a restart marker as a corner are left out.
    */
    void appendTriangles(Array<int32_t>& indexArray) const;

    /** Size in bytes of one value of a non-list type; 0 for LIST and NONE. */
    static int byteSize(Type type);

private:
    void clear();
    void readHeader(BinaryInput& input);
    void readData(BinaryInput& input);
};

} // namespace Tarrow
