// Binary PLY reading: the header's element and property lines, then the vertex and face records.
#include <Tarrow/formats/ParsePLY.h>

#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/stringUtils.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <vector>

namespace Tarrow {

namespace {

// Words taken from header lines are cut to this many characters before they are compared or
// stored, so a property name longer than 100 characters is kept only in part.
constexpr int maximumNameLength = 100;

// Puts the input's byte order back however the parse ends.
class EndianRestorer {
public:
    // Records the byte order when it is built; parse builds one first, so the order readHeader
    // sets lasts only for that parse, including when fail throws out of it.
    explicit EndianRestorer(BinaryInput& input) : m_input(input), m_endian(input.endian()) {}
    ~EndianRestorer() { m_input.setEndian(m_endian); }
    // Copying is removed so that only one object restores a given input's byte order.
    EndianRestorer(const EndianRestorer&) = delete;
    EndianRestorer& operator=(const EndianRestorer&) = delete;

private:
    BinaryInput& m_input;
    Endian m_endian;
};

// Every parse error goes through here, carrying the file name and the byte position where reading
// stopped; [[noreturn]] lets callers end right after the call without a return value.
[[noreturn]] void fail(const BinaryInput& input, const std::string& message) {
    throw ParseError(input.filename(), input.position(), message);
}

// Splits on runs of whitespace of any length, so "property  float   x" gives three words and an
// empty line gives none.
std::vector<std::string> words(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> result;
    std::string word;
    while (stream >> word) {
        result.push_back(word);
    }
    return result;
}

ParsePLY::Type parseType(const BinaryInput& input, const std::string& word) {
    // Each name's position is its Type value, the same order byteSize's table follows: "char" is
    // 0, "double" 7 and "list" 8.
    static const char* const names[] = {"char", "uchar", "short", "ushort", "int", "uint", "float", "double", "list"};
    for (int i = 0; i < 9; ++i) {
        if (word == names[i]) {
            return ParsePLY::Type(i);
        }
    }
    // Matching is exact and case-sensitive, so "Float" or "int32" ends here.
    fail(input, "Illegal type specifier: " + word);
}

// The count of an "element <kind> <count>" line.
int32_t elementCount(const BinaryInput& input, const std::string& line) {
    const std::vector<std::string> fields = words(line);
    if (fields.size() >= 3) {
        const char* text = fields[2].c_str();
        char* end = nullptr;
        // Only the third word counts; end != text rejects a word with no leading digits, such as
        // "many", and the range check rejects negative counts and counts above 2147483647.
        const long long count = std::strtoll(text, &end, 10);
        if (end != text && count >= 0 && count <= std::numeric_limits<int32_t>::max()) {
            return int32_t(count);
        }
    }
    fail(input, "Bad PLY element count: " + line);
}

ParsePLY::Property parseProperty(const BinaryInput& input, const std::string& line) {
    const std::vector<std::string> fields = words(line);
    ParsePLY::Property property;
    // A value property needs at least "property <type> <name>"; a list needs five words, "property
    // list <lengthType> <elementType> <name>".
    if (fields.size() < 3) {
        fail(input, "Malformed PLY property line: " + line);
    }
    property.type = parseType(input, fields[1].substr(0, maximumNameLength));
    if (property.type == ParsePLY::LIST) {
        if (fields.size() < 5) {
            fail(input, "Malformed PLY property line: " + line);
        }
        property.listLengthType = parseType(input, fields[2].substr(0, maximumNameLength));
        property.listElementType = parseType(input, fields[3].substr(0, maximumNameLength));
        // A list of lists cannot be read, since byteSize gives a list no size to step over.
        if (property.listLengthType == ParsePLY::LIST || property.listElementType == ParsePLY::LIST) {
            fail(input, "Tried to read a list as a value type");
        }
        property.name = fields[4].substr(0, maximumNameLength);
    } else {
        property.name = fields[2].substr(0, maximumNameLength);
    }
    return property;
}

void checkValueType(const BinaryInput& input, ParsePLY::Type type) {
    // LIST and NONE have no fixed size in byteSize's table, so every single-value read rejects
    // them first.
    if (type == ParsePLY::LIST) {
        fail(input, "Tried to read a list as a value type");
    }
    if (type == ParsePLY::NONE) {
        fail(input, "Tried to read an undefined type as a value type");
    }
}

// The eight bytes are read as an integer so that the input's byte order is applied, then
// reinterpreted bit for bit as a double.
double readDouble(BinaryInput& input) { return std::bit_cast<double>(input.readInt64()); }

int64_t remainingBytes(const BinaryInput& input) { return input.length() - input.position(); }

// Every value is checked against the data before it is read, so a short file is a ParseError.
void requireValue(const BinaryInput& input, ParsePLY::Type type) {
    checkValueType(input, type);
    // Checking before the read makes a file cut inside a value fail with a ParseError at the
    // position where that value starts.
    if (ParsePLY::byteSize(type) > remainingBytes(input)) {
        fail(input, "The PLY data ends inside a record");
    }
}

// The value column: every type read as a float.
float readValue(BinaryInput& input, ParsePLY::Type type) {
    requireValue(input, type);
    switch (type) {
    case ParsePLY::CHAR:
        // Sign extension comes from the int8_t cast: byte 0xFF gives -1.0 here, while UCHAR reads
        // it as 255.0.
        return float(int8_t(input.readUInt8()));
    case ParsePLY::UCHAR:
        return float(input.readUInt8());
    case ParsePLY::SHORT:
        return float(input.readInt16());
    case ParsePLY::USHORT:
        return float(input.readUInt16());
    case ParsePLY::INT:
        return float(input.readInt32());
    case ParsePLY::UINT:
        return float(uint32_t(input.readInt32()));
    case ParsePLY::FLOAT:
        return input.readFloat32();
    case ParsePLY::DOUBLE:
        return float(readDouble(input));
    default:
        checkValueType(input, type);
        return 0.0f;
    }
}

// The count-or-index column, widened so that no value of the file can overflow; a float that is
// not a number or too large for an int comes back as the smallest int64, which no check accepts.
int64_t readInteger(BinaryInput& input, ParsePLY::Type type) {
    const auto truncated = [](double value) {
        // The bounds lie one past the int range on each side, so -2147483648.5 truncates to
        // -2147483648 and 2147483647.9 to 2147483647; NaN fails both comparisons and takes the
        // first branch.
        if (!(value > -2147483649.0 && value < 2147483648.0)) {
            return std::numeric_limits<int64_t>::min();
        }
        return int64_t(value);
    };
    requireValue(input, type);
    switch (type) {
    case ParsePLY::CHAR:
        return int8_t(input.readUInt8());
    case ParsePLY::UCHAR:
        return input.readUInt8();
    case ParsePLY::SHORT:
        return input.readInt16();
    case ParsePLY::USHORT:
        return input.readUInt16();
    case ParsePLY::INT:
    case ParsePLY::UINT:
        return input.readInt32();
    case ParsePLY::FLOAT:
        return truncated(input.readFloat32());
    case ParsePLY::DOUBLE:
        return truncated(readDouble(input));
    default:
        checkValueType(input, type);
        return 0;
    }
}

// Reads a list's length and checks that its elements fit in what is left of the file.
int64_t readListLength(BinaryInput& input, const ParsePLY::Property& property) {
    const int64_t length = readInteger(input, property.listLengthType);
    checkValueType(input, property.listElementType);
    // The whole list is checked against the bytes left before any element is read, so a length of
    // 1000000 with uchar elements in a 50-byte tail fails at once; readInteger yields at most
    // 2147483647 or a negative value, so with elements of at most 8 bytes the product stays within
    // int64.
    if (length < 0 || length * ParsePLY::byteSize(property.listElementType) > remainingBytes(input)) {
        fail(input, format("Bad PLY list length %lld for property \"%s\"", (long long)length, property.name.c_str()));
    }
    return length;
}

void skipProperty(BinaryInput& input, const ParsePLY::Property& property) {
    if (property.type == ParsePLY::LIST) {
        const int64_t length = readListLength(input, property);
        // The elements are stepped over without being read, their total size having just been
        // checked against the bytes left.
        input.skip(length * ParsePLY::byteSize(property.listElementType));
    } else {
        requireValue(input, property.type);
        input.skip(ParsePLY::byteSize(property.type));
    }
}

// The fewest bytes one record of these properties takes: a list takes at least its length.
int64_t minimumRecordSize(const Array<ParsePLY::Property>& properties) {
    int64_t size = 0;
    for (const ParsePLY::Property& property : properties) {
        // A list's elements are not counted because it may be empty; with float x, y, z a vertex
        // record takes at least 12 bytes, and with only list uchar int vertex_indices a face
        // record takes at least 1.
        size += ParsePLY::byteSize(property.type == ParsePLY::LIST ? property.listLengthType : property.type);
    }
    return size;
}

} // namespace

int ParsePLY::byteSize(Type type) {
    static const int sizes[] = {1, 1, 2, 2, 4, 4, 4, 8, 0, 0};
    // LIST and NONE, the last two entries, give 0, as does any value outside CHAR..NONE.
    return (type >= CHAR && type <= NONE) ? sizes[type] : 0;
}

void ParsePLY::clear() {
    // Resets every count, property list and data array so the object can be parsed into again;
    // parse calls this before reading.
    numVertices = numFaces = numTriStrips = 0;
    vertexProperty.clear();
    faceProperty.clear();
    vertexData.clear();
    faceArray.clear();
    triStripArray.clear();
}

void ParsePLY::parse(BinaryInput& input) {
    // Built before clear and the reads so that its destructor runs on every exit from parse,
    // normal or thrown.
    EndianRestorer restorer(input);
    clear();
    // The header must come first: it sets the byte order and fills the counts and property lists
    // that readData uses to lay out and check the records.
    readHeader(input);
    readData(input);
}

void ParsePLY::readHeader(BinaryInput& input) {
    // Every header line after the first comes through here, so a file ending before end_header
    // fails with this message.
    const auto nextLine = [&input]() {
        if (!input.hasMore()) {
            fail(input, "The PLY header ends without an end_header line");
        }
        return input.readStringNewline();
    };

    // An empty input gives an empty first line, which then fails the "ply" check.
    const std::string first = input.hasMore() ? input.readStringNewline() : std::string();
    if (first != "ply") {
        fail(input, format("Bad PLY header: \"%s\"", first.c_str()));
    }
    const std::string formatLine = nextLine();
    // Only these exact strings, version 1.0 with single spaces, are accepted; the chosen order
    // applies to every multi-byte read in readData.
    if (formatLine == "format binary_little_endian 1.0") {
        input.setEndian(ENDIAN_LITTLE);
    } else if (formatLine == "format binary_big_endian 1.0") {
        input.setEndian(ENDIAN_BIG);
    } else if (formatLine == "format ascii 1.0") {
        fail(input, "ASCII PLY format is not supported in this release.");
    } else {
        fail(input, "Unsupported PLY format: " + formatLine);
    }

    // Reads the property lines after an element line into properties; returns the first other line.
    const auto readProperties = [&](Array<Property>& properties) {
        std::string line = nextLine();
        // Comment lines among the properties are skipped; the loop stops at the first other line
        // and hands it back, so the outer loop handles it without reading a line twice.
        while (beginsWith(line, "property ") || beginsWith(line, "comment ")) {
            if (beginsWith(line, "property ")) {
                properties.append(parseProperty(input, line));
            }
            line = nextLine();
        }
        return line;
    };

    bool haveVertices = false;
    bool haveFaces = false;
    std::string line = nextLine();
    // Each branch leaves line holding the next unhandled header line, which keeps the loop moving
    // forward.
    while (line != "end_header") {
        if (beginsWith(line, "comment ")) {
            line = nextLine();
        } else if (beginsWith(line, "element vertex ")) {
            if (haveVertices) {
                fail(input, "Already defined vertex.");
            }
            haveVertices = true;
            numVertices = elementCount(input, line);
            line = readProperties(vertexProperty);
        } else if (beginsWith(line, "element face ") || beginsWith(line, "element tristrips ")) {
            // The vertex element must come first, matching readData, which reads all vertex
            // records before the face records.
            if (!haveVertices) {
                fail(input, "This implementation only supports faces and tristrips following vertices.");
            }
            if (haveFaces) {
                fail(input, "Already defined faces.");
            }
            haveFaces = true;
            (beginsWith(line, "element face ") ? numFaces : numTriStrips) = elementCount(input, line);
            // Both kinds share faceProperty and haveFaces, so a file declares faces or tristrips
            // but not both; the other count stays 0, which readData uses to tell the kinds apart.
            line = readProperties(faceProperty);
        } else {
            // Any other element and any unrecognised line end the parse.
            fail(input, "Unsupported PLY2 header command: " + line);
        }
    }
}

void ParsePLY::readData(BinaryInput& input) {
    const int propertyCount = vertexProperty.size();
    if (numVertices > 0 && propertyCount == 0) {
        fail(input, "The PLY vertex element has no properties");
    }
    // Checked before vertexData is sized, so a huge declared count with a short file fails without
    // the allocation: 1000 vertices of three floats need at least 12000 bytes.
    if (int64_t(numVertices) * minimumRecordSize(vertexProperty) > remainingBytes(input)) {
        fail(input, format("The PLY file declares %d vertices, more than its data holds", numVertices));
    }

    // Row-major: vertex v's property p is at v * propertyCount + p, in declaration order; with
    // three properties, vertex 2's third value is at index 8.
    vertexData.resize(size_t(numVertices) * size_t(propertyCount));
    float* value = vertexData.data();
    for (int32_t v = 0; v < numVertices; ++v) {
        for (const Property& property : vertexProperty) {
            // A list property keeps its column, filled with 0, so the stride stays propertyCount.
            if (property.type == LIST) {
                skipProperty(input, property);
                *value = 0.0f;
            } else {
                *value = readValue(input, property.type);
            }
            ++value;
        }
    }

    int indexProperty = -1;
    // The first property with either name is used; later ones are skipped like other properties. A
    // file with no face or tristrips element has no face properties and fails below.
    for (int p = 0; p < faceProperty.size() && indexProperty < 0; ++p) {
        if (faceProperty[p].name == "vertex_index" || faceProperty[p].name == "vertex_indices") {
            indexProperty = p;
        }
    }
    if (indexProperty < 0) {
        fail(input, "No vertex_index or vertex_indices property on faces in this PLY file");
    }
    if (faceProperty[indexProperty].type != LIST) {
        fail(input, "The vertex_index property of PLY faces is not a list");
    }

    // At most one of the two counts is nonzero, so the larger one is the number of face or strip
    // records.
    const int32_t elementCount = std::max(numFaces, numTriStrips);
    if (int64_t(elementCount) * minimumRecordSize(faceProperty) > remainingBytes(input)) {
        fail(input, format("The PLY file declares %d faces, more than its data holds", elementCount));
    }
    // Strips separate their runs with -1; faces have no such marker.
    const int64_t lowestIndex = numFaces > 0 ? 0 : -1;
    // Only the array for the declared kind is sized; e indexes it below.
    if (numFaces > 0) {
        faceArray.resize(size_t(numFaces));
    } else {
        triStripArray.resize(size_t(numTriStrips));
    }
    for (int32_t e = 0; e < elementCount; ++e) {
        for (int p = 0; p < faceProperty.size(); ++p) {
            const Property& property = faceProperty[p];
            // Other face properties, such as colours, are read past.
            if (p != indexProperty) {
                skipProperty(input, property);
                continue;
            }
            const int64_t length = readListLength(input, property);
            for (int64_t i = 0; i < length; ++i) {
                const int64_t index = readInteger(input, property.listElementType);
                // readInteger's float path marks NaN or out-of-range values with the int64
                // minimum, told apart here from an ordinary bad index.
                if (index == std::numeric_limits<int64_t>::min()) {
                    fail(input, "PLY face index is not a number in the range of int");
                }
                // Indices run from 0 to numVertices - 1, with -1 also allowed in strips: with 4
                // vertices, a face index of 4 or -1 fails, while a strip keeps -1.
                if (index < lowestIndex || index >= numVertices) {
                    fail(input, format("PLY face index %lld is outside the %d vertices", (long long)index, numVertices));
                }
                if (numFaces > 0) {
                    // The range check above keeps index within int32, so the narrowing loses
                    // nothing.
                    faceArray[e].append(int32_t(index));
                } else {
                    triStripArray[e].append(int32_t(index));
                }
            }
        }
    }
}

void ParsePLY::appendTriangles(Array<int32_t>& indexArray) const {
    if (numFaces > 0) {
        for (const Face& face : faceArray) {
            // Each face of n corners becomes a fan of n - 2 triangles around its first corner:
            // [0,1,2,3] gives (0,1,2) and (0,2,3); faces of fewer than three corners add nothing.
            for (int k = 1; k + 1 < face.size(); ++k) {
                indexArray.append(face[0]);
                indexArray.append(face[k]);
                indexArray.append(face[k + 1]);
            }
        }
        return;
    }
    for (const Array<int32_t>& strip : triStripArray) {
        bool flipped = false;
        int k = 2;
        while (k < strip.size()) {
            // With [0,1,2,-1,3,4,5], after (0,1,2) k reaches the -1 at 3 and jumps to 6, giving
            // (3,4,5).
            if (strip[k] == -1) {
                // A restart: the next triangle is made of three fresh entries.
                flipped = false;
                k += 3;
                continue;
            }
            // Every second triangle swaps its first two corners to keep one winding: strip
            // [0,1,2,3] gives (0,1,2) then (2,1,3).
            const int32_t a = flipped ? strip[k - 1] : strip[k - 2];
            const int32_t b = flipped ? strip[k - 2] : strip[k - 1];
            if (a < 0 || b < 0) {
                // A restart marker among the first two corners: the strip begins afresh after it.
                flipped = false;
                ++k;
                continue;
            }
            indexArray.append(a);
            indexArray.append(b);
            indexArray.append(strip[k]);
            flipped = !flipped;
            ++k;
        }
    }
}

} // namespace Tarrow
