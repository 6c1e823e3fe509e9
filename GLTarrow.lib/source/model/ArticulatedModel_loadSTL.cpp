// The STL loader: a triangle soup in its binary or ASCII form, one vertex per corner.
#include <GLTarrow/model/ArticulatedModel.h>

#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/TextInput.h>
#include <Tarrow/core/stringUtils.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace Tarrow {

namespace {

constexpr int64_t headerBytes = 84;
constexpr int64_t facetBytes = 50;
constexpr uint32_t unreasonableFacetCount = 100000000;
static_assert(sizeof(Vector3) == 12, "corners are copied as three packed floats");

// The text of the 80-byte header (or of a shorter file) up to its first NUL, trimmed.
String headerText(BinaryInput& input) {
    char header[81] = {};
    input.readBytes(header, std::min(int64_t(80), input.length() - input.position()));
    return trimWhitespace(String(header));
}

// An ASCII file names its solid on the first line: "solid", white space, the name. Writers separate the
// two with a tab as often as with a blank; a header of "solid" alone names nothing and says nothing.
bool namesASolid(const String& header) {
    if (!beginsWith(header, "solid") || header.size() == 5) {
        return false;
    }
    const char next = header[5];
    return next == ' ' || next == '\t' || next == '\v' || next == '\f';
}

} // namespace

void ArticulatedModel::readBinarySTL(const String& filename, String& name, Array<Vector3>& corners) {
    BinaryInput input(filename, ENDIAN_LITTLE);
    if (input.length() < headerBytes) {
        throw ParseError(filename, int64_t(0), "The STL file is shorter than its header");
    }
    name = headerText(input);
    const uint32_t count = uint32_t(input.readInt32());
    if (count >= unreasonableFacetCount) {
        throw ParseError(filename, input.position(), "Unreasonable number of facets");
    }
    if (headerBytes + facetBytes * int64_t(count) > input.length()) {
        throw ParseError(filename, input.position(),
                         format("The STL file holds fewer than the %u facets its header declares", count));
    }
    const int first = corners.size();
    corners.resize(size_t(first) + 3 * size_t(count), false);
    if constexpr (std::endian::native == std::endian::little) {
        // Whole runs of records at once: the corners are the file's bytes as they lie.
        constexpr uint32_t run = 4096;
        Array<uint8_t> records;
        records.resize(size_t(run) * facetBytes, false);
        for (uint32_t f = 0; f < count; f += run) {
            const uint32_t n = std::min(run, count - f);
            input.readBytes(records.data(), int64_t(n) * facetBytes);
            for (uint32_t r = 0; r < n; ++r) {
                std::memcpy(&corners[first + 3 * int(f + r)], records.data() + size_t(r) * facetBytes + 12,
                            3 * sizeof(Vector3));
            }
        }
    } else {
        for (uint32_t f = 0; f < count; ++f) {
            input.skip(12);
            for (int c = 0; c < 3; ++c) {
                const float x = input.readFloat32();
                const float y = input.readFloat32();
                const float z = input.readFloat32();
                corners[first + 3 * int(f) + c] = Vector3(x, y, z);
            }
            input.skip(2);
        }
    }
}

void ArticulatedModel::readASCIISTL(const String& filename, String& name, Array<Vector3>& corners) {
    TextInput input(filename);
    input.readSymbol("solid");
    name = trimWhitespace(input.readUntilNewlineAsString());
    if (name.empty()) {
        name = "root";
    }
    const auto refuse = [&filename](const Token& token, const String& message) {
        throw ParseError(filename, token.line(), token.character(), message);
    };
    while (true) {
        const Token token = input.read();
        if (token.type() != Token::SYMBOL) {
            refuse(token, "Expected a symbol");
        }
        if (token.string() == "endsolid") {
            break;
        }
        if (token.string() != "facet") {
            refuse(token, "Illegal symbol: " + token.string());
        }
        Token next = input.read();
        if (next.type() == Token::SYMBOL && next.string() == "normal") {
            input.readNumber();
            input.readNumber();
            input.readNumber();
            next = input.read();
        }
        if (next.type() != Token::SYMBOL || next.string() != "outer") {
            refuse(token, "Expected 'outer', found " + next.string());
        }
        input.readSymbol("loop");
        for (int c = 0; c < 3; ++c) {
            input.readSymbol("vertex");
            const float x = float(input.readNumber());
            const float y = float(input.readNumber());
            const float z = float(input.readNumber());
            corners.append(Vector3(x, y, z));
        }
        input.readSymbol("endloop");
        input.readSymbol("endfacet");
    }
}

void ArticulatedModel::loadSTL(const String& filename) {
    String name;
    Array<Vector3> corners;
    bool ascii = toLower(FilePath::ext(filename)) == "stla";
    bool solidHeader = false;
    if (!ascii) {
        BinaryInput input(filename, ENDIAN_LITTLE);
        const String header = headerText(input);
        // Many binary writers start the header with "solid" too; a size that matches the facet count
        // exactly says binary. A file shorter than the binary header can only be text.
        bool sizeMatches = false;
        if (input.length() >= headerBytes) {
            const uint32_t count = uint32_t(input.readInt32());
            sizeMatches = headerBytes + facetBytes * int64_t(count) == input.length();
        }
        ascii = namesASolid(header) && !sizeMatches;
        solidHeader = beginsWith(header, "solid");
    }
    if (ascii) {
        try {
            readASCIISTL(filename, name, corners);
        } catch (const std::string& message) {
            // The tokenizer reports some bad bytes with a bare message: give it the file's name.
            throw ParseError(filename, int64_t(-1), message);
        }
    } else if (solidHeader) {
        // The header looked like text but the body does not fit a binary file either: say both.
        try {
            readBinarySTL(filename, name, corners);
        } catch (const ParseError& error) {
            throw ParseError(filename, error.byte,
                             "The file is neither valid ASCII nor valid binary STL (as binary: " + error.message + ")");
        }
    } else {
        readBinarySTL(filename, name, corners);
    }

    Part* part = addPart(name);
    Geometry* geometry = addGeometry(name + "_geom");
    Mesh* mesh = addMesh("mesh", part, geometry);
    mesh->twoSided = false;
    mesh->material = UniversalMaterial::createDiffuse(Color3(0.99f, 0.99f, 0.99f));

    CPUVertexArray& vertices = geometry->cpuVertexArray;
    vertices.hasTexCoord0 = false;
    vertices.hasTexCoord1 = false;
    vertices.hasTangent = false;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    vertices.vertex.resize(size_t(corners.size()));
    mesh->cpuIndexArray.resize(size_t(corners.size()));
    for (int i = 0; i < corners.size(); ++i) {
        CPUVertexArray::Vertex& vertex = vertices.vertex[i];
        vertex.position = corners[i];
        vertex.normal = Vector3(nan, nan, nan);
        vertex.tangent = Vector4(nan, nan, nan, nan);
        vertex.texCoord0 = Vector2(0.0f, 0.0f);
        mesh->cpuIndexArray[i] = i;
    }
}

} // namespace Tarrow
