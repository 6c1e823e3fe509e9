// Loaders of the small indexed-triangle formats: binary PLY, PLY2, OFF and IFS. Each fills one
// part, one geometry "geom" and one mesh "mesh"; missing normals and tangents are left to cleaning.
// Every count is checked against what the file can hold and every index against the vertices.
#include <GLTarrow/model/ArticulatedModel.h>

#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/TextInput.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/formats/ParsePLY.h>

#include <cmath>
#include <limits>

namespace Tarrow {

namespace {

// A quiet NaN in the x of a normal or tangent marks that value as missing, for the cleaning step
// to fill.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A text count rounded down; one that is negative, not a number or more than the file has bytes is refused.
int32_t readCount(TextInput& input, int64_t fileLength, const char* what) {
    // The token is peeked before reading so that an error can name the number's line and column.
    const Token token = input.peek();
    // The value is rounded down first, so 3.7 counts as 3. The negated test also refuses NaN.
    // Bounding by the file's byte count stops a huge count from sizing arrays before any data is
    // read.
    const double value = std::floor(input.readNumber());
    if (!(value >= 0.0 && value <= double(fileLength))) {
        throw ParseError(input.filename(), token.line(), token.character(), format("Bad number of %s: %g", what, value));
    }
    return int32_t(value);
}

// A text vertex index, which must name one of the vertices.
int32_t readIndex(TextInput& input, int32_t vertexCount) {
    const Token token = input.peek();
    // With 4 vertices, 3.9 rounds down to 3 and passes. 4 is refused, and so is -0.5, which rounds
    // down to -1.
    const double value = std::floor(input.readNumber());
    if (!(value >= 0.0 && value < double(vertexCount))) {
        throw ParseError(input.filename(), token.line(), token.character(),
                         format("Face index %g is outside the %d vertices", value, int(vertexCount)));
    }
    return int32_t(value);
}

// The tokenizer reports some bad bytes with a bare message: give it the file's name.
template <class Read>
void withFileNameOnErrors(const String& filename, Read read) {
    // Only std::string throws are translated, into a ParseError with no line (-1). Every other
    // exception passes through unchanged.
    try {
        read();
    } catch (const std::string& message) {
        throw ParseError(filename, int64_t(-1), message);
    }
}

int64_t fileLength(const String& filename) {
    const int64_t size = FileSystem::size(filename);
    // A negative size becomes 0, so readCount refuses any nonzero count from that file.
    return size < 0 ? 0 : size;
}

} // namespace

void ArticulatedModel::loadPLY(const Specification& specification) {
    Part* part = addPart(m_name);
    Geometry* geometry = addGeometry("geom");
    Mesh* mesh = addMesh("mesh", part, geometry);
    // Each loader here gives its single mesh a default material.
    mesh->material = UniversalMaterial::create(UniversalMaterial::Specification());

    BinaryInput input(specification.filename, ENDIAN_LITTLE);
    ParsePLY ply;
    // After parsing, vertexData holds one float per vertex property, vertex by vertex, which the
    // stride below relies on.
    ply.parse(input);

    CPUVertexArray& vertices = geometry->cpuVertexArray;
    vertices.vertex.resize(size_t(ply.numVertices));
    vertices.hasTexCoord0 = false;
    vertices.hasTangent = false;

    // Positions by property name; a name no property has takes the first column.
    int column[3] = {0, 0, 0};
    const char* names[3] = {"x", "y", "z"};
    // The first property with the matching name wins, because of the break. With properties "x y z
    // nx ny nz", column is {0, 1, 2}; a file with no "z" takes z from column 0.
    for (int axis = 0; axis < 3; ++axis) {
        for (int p = 0; p < ply.vertexProperty.size(); ++p) {
            if (ply.vertexProperty[p].name == names[axis]) {
                column[axis] = p;
                break;
            }
        }
    }
    // Each row is as wide as the property list, so non-position properties are stepped over.
    const int stride = ply.vertexProperty.size();
    for (int v = 0; v < ply.numVertices; ++v) {
        const float* row = ply.vertexData.data() + size_t(v) * size_t(stride);
        CPUVertexArray::Vertex& vertex = vertices.vertex[v];
        vertex.position = Vector3(row[column[0]], row[column[1]], row[column[2]]);
        vertex.normal = Vector3(nan, 0.0f, 0.0f);
        vertex.tangent = Vector4(nan, 0.0f, 0.0f, 0.0f);
        vertex.texCoord0 = Vector2(0.0f, 0.0f);
    }
    // The triangles from ParsePLY go into the mesh's index array.
    ply.appendTriangles(mesh->cpuIndexArray);
}

void ArticulatedModel::loadPLY2(const String& filename) {
    // The lambda runs the whole reader, so a bare string error from the tokenizer anywhere inside
    // it gets the file's name.
    withFileNameOnErrors(filename, [&] { readPLY2(filename); });
}

void ArticulatedModel::readPLY2(const String& filename) {
    Part* part = addPart(m_name);
    Geometry* geometry = addGeometry("geom");
    Mesh* mesh = addMesh("mesh", part, geometry);
    mesh->material = UniversalMaterial::create(UniversalMaterial::Specification());

    const int64_t length = fileLength(filename);
    TextInput input(filename);
    // Both counts come first, vertices then faces, ahead of any vertex data.
    const int32_t vertexCount = readCount(input, length, "vertices");
    const int32_t faceCount = readCount(input, length, "faces");

    CPUVertexArray& vertices = geometry->cpuVertexArray;
    vertices.hasTangent = false;
    vertices.hasTexCoord0 = false;
    // The array is resized only after readCount has bounded the count by the file's length.
    vertices.vertex.resize(size_t(vertexCount));
    for (CPUVertexArray::Vertex& vertex : vertices.vertex) {
        vertex.normal = Vector3(nan, nan, nan);
        vertex.tangent = Vector4(nan, nan, nan, nan);
        vertex.texCoord0 = Vector2(0.0f, 0.0f);
        vertex.position.x = float(input.readNumber());
        vertex.position.y = float(input.readNumber());
        vertex.position.z = float(input.readNumber());
    }
    // The index array is sized up front, and each face then fills its own three slots.
    mesh->cpuIndexArray.resize(size_t(faceCount) * 3);
    for (int32_t f = 0; f < faceCount; ++f) {
        const Token token = input.peek();
        // Each face must list exactly 3 corners; this PLY2 reader takes triangles only.
        if (input.readInteger() != 3) {
            throw ParseError(filename, token.line(), token.character(), "Ill-formed PLY2 file");
        }
        for (int corner = 0; corner < 3; ++corner) {
            mesh->cpuIndexArray[3 * f + corner] = readIndex(input, vertexCount);
        }
    }
}

void ArticulatedModel::loadOFF(const String& filename) {
    withFileNameOnErrors(filename, [&] { readOFF(filename); });
}

void ArticulatedModel::readOFF(const String& filename) {
    Part* part = addPart(m_name);
    Geometry* geometry = addGeometry("geom");
    Mesh* mesh = addMesh("mesh", part, geometry);
    mesh->material = UniversalMaterial::create(UniversalMaterial::Specification());

    const int64_t length = fileLength(filename);
    TextInput::Settings settings;
    settings.blockComments = false;
    settings.lineComments = false;
    settings.commentCharacter = '#';
    TextInput input(filename, settings);

    const Token headerToken = input.peek();
    // The header's first symbol, such as "STCNOFF", carries the optional-field prefixes ahead of
    // "OFF".
    String header = input.readSymbol();
    // Prefixes in their fixed order, each at most once.
    const auto strip = [&header](const char* prefix) {
        if (beginsWith(header, prefix)) {
            header.erase(0, std::char_traits<char>::length(prefix));
            return true;
        }
        return false;
    };
    // For "STCN4nOFF" all five prefixes are stripped in turn. For "NCOFF" only N is stripped: the
    // C test has already run, so colours are not detected.
    const bool hasTexCoords = strip("ST");
    const bool hasColours = strip("C");
    const bool hasNormals = strip("N");
    const bool homogeneous = strip("4");
    const bool givesDimension = strip("n");

    const Token next = input.peek();
    // A BINARY token right after the header is refused.
    if (next.type() == Token::SYMBOL && next.string() == "BINARY") {
        throw ParseError(filename, next.line(), next.character(),
                         "BINARY OFF files are not supported by this version of Tarrow::ArticulatedModel");
    }
    // Without the n prefix, vertices have 3 coordinates.
    int dimension = 3;
    if (givesDimension) {
        const double given = input.readNumber();
        // Anything outside a plausible range is as unusable as too few coordinates.
        dimension = (given >= 0.0 && given < 1000.0) ? int(given) : -1;
    }
    // The 4 prefix adds a homogeneous coordinate. "4OFF" reads 4 numbers per vertex, and so does
    // "4nOFF" with a given dimension of 3.
    if (homogeneous && dimension >= 0) {
        ++dimension;
    }
    // A given dimension of 2.5 becomes 2 and is refused here, as is the -1 set for out-of-range
    // values.
    if (dimension < 3) {
        throw ParseError(filename, headerToken.line(), headerToken.character(), "OFF files must contain at least 3 dimensions");
    }

    const int32_t vertexCount = readCount(input, length, "vertices");
    const int32_t faceCount = readCount(input, length, "faces");
    // The edge count is read only to step past it.
    input.readNumber(); // the edge count, which nothing needs

    CPUVertexArray& vertices = geometry->cpuVertexArray;
    vertices.vertex.resize(size_t(vertexCount));
    vertices.hasTexCoord0 = hasTexCoords;
    vertices.hasTangent = false;
    for (CPUVertexArray::Vertex& vertex : vertices.vertex) {
        vertex.position.x = float(input.readNumber());
        vertex.position.y = float(input.readNumber());
        vertex.position.z = float(input.readNumber());
        // Coordinates past the third, including a homogeneous one, are read and discarded.
        for (int extra = 3; extra < dimension; ++extra) {
            input.readNumber();
        }
        if (hasNormals) {
            vertex.normal.x = float(input.readNumber());
            vertex.normal.y = float(input.readNumber());
            vertex.normal.z = float(input.readNumber());
        } else {
            vertex.normal = Vector3(nan, 0.0f, 0.0f);
        }
        // Three colour numbers are read and discarded. Any further number on the line is dropped
        // by the line skip below.
        if (hasColours) {
            input.readNumber();
            input.readNumber();
            input.readNumber();
        }
        // Tangents are always marked missing. The texture coordinate stays (0, 0) unless the file
        // supplies one.
        vertex.tangent = Vector4(nan, 0.0f, 0.0f, 0.0f);
        vertex.texCoord0 = Vector2(0.0f, 0.0f);
        if (hasTexCoords) {
            vertex.texCoord0.x = float(input.readNumber());
            vertex.texCoord0.y = float(input.readNumber());
        }
        // The rest of the line is dropped, so the next vertex starts on a fresh line whatever
        // extra values this one had.
        input.readUntilNewlineAsString();
    }

    Array<int32_t> corners;
    for (int32_t f = 0; f < faceCount; ++f) {
        // Corner counts are bounded by the file's length, like the other counts.
        const int32_t n = readCount(input, length, "corners");
        corners.clear(false);
        for (int32_t c = 0; c < n; ++c) {
            corners.append(readIndex(input, vertexCount));
        }
        // Fan triangulation from the first corner. Corners a, b, c, d, e give (a,b,c), (a,c,d) and
        // (a,d,e): n - 2 triangles. Faces with fewer than 3 corners give none.
        for (int k = 1; k + 1 < corners.size(); ++k) {
            mesh->cpuIndexArray.append(corners[0]);
            mesh->cpuIndexArray.append(corners[k]);
            mesh->cpuIndexArray.append(corners[k + 1]);
        }
        // Trailing values on a face line are skipped, except after the last face, where nothing
        // more is read.
        if (f + 1 < faceCount) {
            input.readUntilNewlineAsString();
        }
    }
}

namespace {

// An IFS string: a 32-bit byte count, then the bytes, read up to their first NUL.
String readIFSString(BinaryInput& input) {
    // The length is checked against the bytes left before reading, so the read stays inside the
    // file.
    const int64_t length = input.readInt32();
    if (length < 0 || length > input.length() - input.position()) {
        throw ParseError(input.filename(), input.position(), format("Bad IFS string length %lld", (long long)length));
    }
    return input.readString(length);
}

void requireIFSBytes(BinaryInput& input, int64_t bytes, const char* what) {
    // Called before each fixed-size read in loadIFS.
    if (bytes > input.length() - input.position()) {
        throw ParseError(input.filename(), input.position(), format("The IFS file ends inside its %s", what));
    }
}

} // namespace

void ArticulatedModel::loadIFS(const Specification& specification) {
    const String& filename = specification.filename;
    BinaryInput input(filename, ENDIAN_LITTLE);
    // Every refusal reports the byte position where reading stopped.
    const auto refuse = [&input](const String& message) { throw ParseError(input.filename(), input.position(), message); };
    if (input.length() == 0) {
        refuse("Failed to open " + filename);
    }
    requireIFSBytes(input, 4, "header");
    // The file must begin with the counted string "IFS".
    if (readIFSString(input) != "IFS") {
        refuse("File is not an IFS file");
    }
    requireIFSBytes(input, 4, "header");
    const float version = input.readFloat32();
    // Compared exactly as 32-bit floats, so 1.1f matches a stored single-precision 1.1.
    if (version != 1.0f && version != 1.1f) {
        refuse("Bad IFS version, expecting 1.0 or 1.1");
    }
    requireIFSBytes(input, 4, "header");
    // The model takes its name from the file's header.
    m_name = readIFSString(input);

    Part* part = addPart("root");
    Geometry* geometry = addGeometry("geom");
    Mesh* mesh = addMesh("mesh", part, geometry);
    mesh->material = UniversalMaterial::create(UniversalMaterial::Specification());
    CPUVertexArray& vertices = geometry->cpuVertexArray;
    vertices.hasTangent = false;
    vertices.hasTexCoord0 = false;

    // Sections are read until the input runs out. Only VERTICES, TRIANGLES and TEXTURECOORD have
    // handlers.
    while (input.hasMore()) {
        requireIFSBytes(input, 4, "section name");
        const String section = readIFSString(input);
        if (section == "VERTICES") {
            requireIFSBytes(input, 4, "vertices");
            // The count is read as signed and cast to unsigned, so a negative count becomes huge
            // and fails the range check.
            const uint32_t count = uint32_t(input.readInt32());
            if (count < 1 || count > 10000000) {
                refuse("Bad number of vertices");
            }
            // A later vertex section replaces the vertices that triangles read before it name.
            for (const int32_t index : mesh->cpuIndexArray) {
                // For example, with triangles naming vertex 7, a later section of 5 vertices is
                // refused.
                if (index >= int64_t(count)) {
                    refuse(format("IFS triangle index %d is outside the %u vertices", int(index), count));
                }
            }
            // 12 bytes per vertex: three 32-bit floats.
            requireIFSBytes(input, int64_t(count) * 12, "vertices");
            // Resizing replaces earlier vertices, and every field is rewritten below, including
            // texture coordinates reset to (0, 0).
            vertices.vertex.resize(count);
            for (CPUVertexArray::Vertex& vertex : vertices.vertex) {
                vertex.position.x = input.readFloat32();
                vertex.position.y = input.readFloat32();
                vertex.position.z = input.readFloat32();
                vertex.normal = Vector3(nan, 0.0f, 0.0f);
                vertex.tangent = Vector4(nan, 0.0f, 0.0f, 0.0f);
                vertex.texCoord0 = Vector2(0.0f, 0.0f);
            }
        } else if (section == "TRIANGLES") {
            requireIFSBytes(input, 4, "triangles");
            // Same signed-to-unsigned cast as the vertex count, so negative counts are refused.
            const uint32_t count = uint32_t(input.readInt32());
            if (count < 1 || count > 100000000) {
                refuse("Bad number of triangles");
            }
            // 12 bytes per triangle: three 32-bit indices.
            requireIFSBytes(input, int64_t(count) * 12, "triangles");
            // A later TRIANGLES section replaces earlier triangles instead of adding to them.
            mesh->cpuIndexArray.resize(size_t(count) * 3);
            for (int32_t& index : mesh->cpuIndexArray) {
                index = input.readInt32();
                // Triangles before the vertices, or past them, refer to nothing.
                if (index < 0 || index >= vertices.size()) {
                    refuse(format("IFS triangle index %d is outside the %d vertices", int(index), vertices.size()));
                }
            }
        } else if (section == "TEXTURECOORD") {
            requireIFSBytes(input, 4, "texture coordinates");
            const int32_t count = input.readInt32();
            // At most one coordinate per vertex, so before any VERTICES section only a count of 0
            // passes.
            if (count < 0 || count > vertices.size()) {
                refuse(format("Bad number of texture coordinates: %d for %d vertices", int(count), vertices.size()));
            }
            requireIFSBytes(input, int64_t(count) * 8, "texture coordinates");
            vertices.hasTexCoord0 = true;
            // Only the first count vertices get coordinates; the rest keep the (0, 0) set by the
            // vertex section.
            for (int32_t i = 0; i < count; ++i) {
                vertices.vertex[i].texCoord0.x = input.readFloat32();
                vertices.vertex[i].texCoord0.y = input.readFloat32();
            }
        }
    }
}

} // namespace Tarrow
