// The OBJ scanner: a raw cursor over the whole text, commands classified by their first letters,
// digits converted by hand.
#include <Tarrow/formats/ParseOBJ.h>

#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/TextInput.h>
#include <Tarrow/core/consolePrint.h>
#include <Tarrow/core/stringUtils.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace Tarrow {

namespace {

// Scans OBJ text in one pass with a raw cursor (m_next, m_remaining, m_line), dispatching each
// line on its leading command word. Positions, normals and texture coordinates go into shared
// arrays. Faces go into a mesh chosen by the current group and material, and each corner's indices
// are resolved to zero-based form against the counts defined so far, so a face can only refer to
// data that appears before it. mtllib lines are parsed at once into materialLibrary, whose table
// usemtl and readFace look up. Numbers and indices are converted from digits directly, with their
// magnitude bounded by largestAccumulated.
bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Beyond this, digits no longer change a single-precision value or a valid index.
constexpr int64_t largestAccumulated = int64_t(1) << 52;

} // namespace

void ParseOBJ::fail(const std::string& message) const { throw ParseError(filename, m_line, 0, message); }

// Rejects input that starts with either UTF-16 byte-order mark, or that holds a NUL anywhere; the
// error carries the offset of that first NUL.
void ParseOBJ::refuseNonText(const char* text, int64_t length) const {
    // UTF-16 text scans as commands interleaved with NULs, which match nothing: the file would load
    // as an empty model without a word.
    if (length <= 0) {
        return;
    }
    if (length >= 2 && ((uint8_t(text[0]) == 0xFF && uint8_t(text[1]) == 0xFE) ||
                        (uint8_t(text[0]) == 0xFE && uint8_t(text[1]) == 0xFF))) {
        throw ParseError(filename, int64_t(0), "The OBJ file is UTF-16 text; only 8-bit text (ASCII or UTF-8) is read");
    }
    const void* nul = std::memchr(text, 0, size_t(length));
    if (nul != nullptr) {
        throw ParseError(filename, int64_t(static_cast<const char*>(nul) - text),
                         "The OBJ file holds a NUL byte: it is not text (UTF-16 or binary data)");
    }
}

void ParseOBJ::parse(BinaryInput& input, const OBJOptions& options, const std::string& path) {
    const uint8_t* data = input.getCArray();
    filename = input.filename();
    const std::string base =
        path == "<AUTO>" ? FilePath::parent(FileSystem::resolve(filename, FileSystem::currentDirectory())) : path;
    parse(reinterpret_cast<const char*>(data), input.length() - input.position(), base, options);
}

void ParseOBJ::parse(const char* text, int64_t length, const std::string& path, const OBJOptions& options) {
    vertexArray.clear(false);
    normalArray.clear(false);
    texCoord0Array.clear(false);
    texCoord1Array.clear(false);
    groupTable.clear();
    mtlArray.clear();
    currentGroup = nullptr;
    currentMesh = nullptr;
    currentMaterial = nullptr;
    basePath = path;
    texCoord1Mode = options.texCoord1Mode;

    // Every earlier result is discarded above, so each call starts from an empty model.
    m_line = 1;
    if (length >= 0xFFFFFFFFLL) {
        fail("Cannot handle more than 4GB of input text.");
    }
    // The cursor counts what is left in 32 bits.
    if (length > std::numeric_limits<int32_t>::max()) {
        fail("Cannot handle 2GB or more of input text.");
    }
    refuseNonText(text, length);
    m_next = text;
    m_remaining = int32_t(length);
    int32_t lastReportedLine = 0;

    while (m_remaining > 0) {
        skipBlanks();
        if (m_remaining <= 0) {
            break;
        }
        // command needs a space or tab after the word, so "v" never matches "vn" or "vt", and "g"
        // never matches "gx".
        if (command("mtllib", 6)) {
            const std::string name = readName();
            mtlArray.append(name);
            try {
                // The library is read at once, with "<AUTO>" so its texture names resolve against
                // the library file's own folder.
                TextInput library(FilePath::concat(basePath, name));
                materialLibrary.parse(library, "<AUTO>");
            } catch (const std::string& message) {
                // A name the file system cannot take apart (a bad "$(" reference) comes back as a bare message.
                fail(message);
            }
            skipRestOfLine();
        } else if (command("g", 1)) {
            const std::string name = readName();
            // A repeated group name reuses the existing group, so its faces join the meshes
            // already there.
            std::shared_ptr<Group>& group = groupTable.getCreate(name);
            if (group == nullptr) {
                group = Group::create(name);
            }
            currentGroup = group;
            currentMesh = nullptr;
            skipRestOfLine();
        } else if (command("usemtl", 6)) {
            const std::string name = readName();
            // Looking up an undefined name leaves a null entry, which the next face replaces by "default".
            currentMaterial = materialLibrary.materialTable.getCreate(name);
            currentMesh = nullptr;
            skipRestOfLine();
        } else if (command("v", 1) || command("vn", 2)) {
            // command has moved past the word, so m_next[-1] is its last letter, and "vn" ends in
            // 'n'.
            const bool normal = m_next[-1] == 'n';
            skipBlanks();
            Vector3 v;
            v.x = readNumber();
            skipSpacesAndTabs();
            v.y = readNumber();
            skipSpacesAndTabs();
            v.z = readNumber();
            (normal ? normalArray : vertexArray).append(v);
            skipRestOfLine();
        } else if (command("vt", 2)) {
            readTexCoord();
            skipRestOfLine();
        } else if (command("f", 1)) {
            readFace();
        } else {
            skipRestOfLine();
        }
        // Reports once each time the line count crosses a multiple of 100000: with
        // lastReportedLine 0 and m_line 100003, the quotients 0 and 1 differ, so a message is
        // printed.
        if (m_line / 100000 != lastReportedLine / 100000) {
            lastReportedLine = m_line;
            debugPrintf("  ParseOBJ at line %d\n", m_line);
        }
    }
}

// Returns true if a line end was crossed or the input ran out. A comment is consumed only up to
// its line end, so the newline is still counted on the next pass. readName and readFace use the
// result to stop at the end of their line.
bool ParseOBJ::skipBlanks() {
    bool crossed = false;
    while (m_remaining > 0) {
        const char c = *m_next;
        if (c == ' ' || c == '\t') {
            ++m_next;
            --m_remaining;
        } else if (c == '\n' || c == '\r') {
            ++m_next;
            --m_remaining;
            ++m_line;
            crossed = true;
            // "\r\n" and "\n\r" are one line end; "\n\n" is two.
            if (m_remaining > 0 && (*m_next == '\n' || *m_next == '\r') && *m_next != c) {
                ++m_next;
                --m_remaining;
            }
        } else if (c == '#') {
            while (m_remaining > 0 && *m_next != '\n' && *m_next != '\r') {
                ++m_next;
                --m_remaining;
            }
        } else {
            return crossed;
        }
    }
    return true;
}

void ParseOBJ::skipSpacesAndTabs() {
    while (m_remaining > 0 && (*m_next == ' ' || *m_next == '\t')) {
        ++m_next;
        --m_remaining;
    }
}

void ParseOBJ::skipRestOfLine() {
    while (m_remaining > 0 && *m_next != '\n' && *m_next != '\r') {
        ++m_next;
        --m_remaining;
    }
}

// Needs length + 1 bytes, so the check for the separator stays inside the input. Only the word is
// consumed, not the separator.
bool ParseOBJ::command(const char* word, int length) {
    if (m_remaining < length + 1 || std::memcmp(m_next, word, size_t(length)) != 0 ||
        (m_next[length] != ' ' && m_next[length] != '\t')) {
        return false;
    }
    m_next += length;
    m_remaining -= length;
    return true;
}

// Fails if nothing follows on the same line. The name is the whole trimmed rest of the line, so it
// may contain spaces.
std::string ParseOBJ::readName() {
    if (skipBlanks()) {
        fail("Expected a group or file name on this line");
    }
    const char* start = m_next;
    skipRestOfLine();
    return trimWhitespace(std::string(start, size_t(m_next - start)));
}

// For example, "-1.25e2" gives digits 125, scale -2 plus exponent 2, so 0, and returns -125.
// Whole-number digits past the limit raise scale, and fraction digits past it are dropped. Text
// with no digits returns 0 and consumes only a sign.
float ParseOBJ::readNumber() {
    bool negative = false;
    if (m_remaining > 0 && (*m_next == '+' || *m_next == '-')) {
        negative = *m_next == '-';
        ++m_next;
        --m_remaining;
    }
    // Whole and fraction digits in 64 bits, so no digit string can overflow.
    int64_t digits = 0;
    int scale = 0;
    while (m_remaining > 0 && isDigit(*m_next)) {
        if (digits < largestAccumulated) {
            digits = digits * 10 + (*m_next - '0');
        } else {
            ++scale;
        }
        ++m_next;
        --m_remaining;
    }
    if (m_remaining > 0 && *m_next == '.') {
        ++m_next;
        --m_remaining;
        while (m_remaining > 0 && isDigit(*m_next)) {
            if (digits < largestAccumulated) {
                digits = digits * 10 + (*m_next - '0');
                --scale;
            }
            ++m_next;
            --m_remaining;
        }
    }
    // Only a lower-case e starts an exponent.
    if (m_remaining > 0 && *m_next == 'e') {
        ++m_next;
        --m_remaining;
        bool negativeExponent = false;
        if (m_remaining > 0 && (*m_next == '+' || *m_next == '-')) {
            negativeExponent = *m_next == '-';
            ++m_next;
            --m_remaining;
        }
        int exponent = 0;
        while (m_remaining > 0 && isDigit(*m_next)) {
            // The exponent is capped so that the int cannot overflow; pow then gives infinity or
            // zero, as the sign decides.
            exponent = std::min(exponent * 10 + (*m_next - '0'), 100000);
            ++m_next;
            --m_remaining;
        }
        scale += negativeExponent ? -exponent : exponent;
    }
    // A zero mantissa is zero whatever the exponent: 0e999 would otherwise be 0 times infinity.
    const double value = digits == 0 ? 0.0 : double(digits) * std::pow(10.0, double(scale));
    return float(negative ? -value : value);
}

int64_t ParseOBJ::readIndexNumber() {
    bool negative = false;
    if (m_remaining > 0 && (*m_next == '+' || *m_next == '-')) {
        negative = *m_next == '-';
        ++m_next;
        --m_remaining;
    }
    int64_t number = 0;
    while (m_remaining > 0 && isDigit(*m_next)) {
        // The clamp keeps an enormous index from wrapping, so resolveIndex rejects it instead.
        number = std::min(number * 10 + (*m_next - '0'), largestAccumulated);
        ++m_next;
        --m_remaining;
    }
    return negative ? -number : number;
}

// Positive numbers count from 1, and negative numbers count back from the end. With count 10, 3
// gives 2, -1 gives 9, and 0 gives 10, which is out of range and fails.
int32_t ParseOBJ::resolveIndex(int64_t number, int count, const char* what) {
    const int64_t index = number > 0 ? number - 1 : int64_t(count) + number;
    if (index < 0 || index >= count) {
        fail(format("Face refers to %s %lld, but %d are defined", what, (long long)number, count));
    }
    return int32_t(index);
}

void ParseOBJ::readTexCoord() {
    skipBlanks();
    Vector2 t;
    t.x = readNumber();
    skipSpacesAndTabs();
    t.y = readNumber();
    texCoord0Array.append(t);
    // w packs two values: f = floor(w / 4096), and the outputs are f / 2048 and (w - 4096 f) /
    // 2048. For example, w = 8200 gives f = 2, then 0.0009765625 and 8 / 2048 = 0.00390625.
    if (texCoord1Mode == OBJOptions::UNPACK_FROM_TEXCOORD0_Z) {
        skipSpacesAndTabs();
        const float w = readNumber();
        const float f = std::floor(w * 0.000244140625f);
        texCoord1Array.append(Vector2(f * 0.00048828125f, (w - 4096.0f * f) * 0.00048828125f));
    } else if (texCoord1Mode == OBJOptions::TEXCOORD0_ZW) {
        Vector2 zw;
        skipSpacesAndTabs();
        zw.x = readNumber();
        skipSpacesAndTabs();
        zw.y = readNumber();
        // With no mode set, any further components are left to skipRestOfLine, and texCoord1Array
        // gets nothing.
        texCoord1Array.append(zw);
    }
}

void ParseOBJ::readFace() {
    if (currentMaterial == nullptr) {
        currentMaterial = materialLibrary.materialTable.getCreate("default");
    }
    if (currentGroup == nullptr) {
        currentGroup = Group::create("default");
        groupTable.set("default", currentGroup);
        currentMesh = nullptr;
    }
    // Meshes are keyed by material within a group. currentMesh is cached until g or usemtl clears
    // it, so consecutive faces skip the lookup.
    if (currentMesh == nullptr) {
        std::shared_ptr<Mesh>& mesh = currentGroup->meshTable.getCreate(currentMaterial);
        if (mesh == nullptr) {
            mesh = Mesh::create(currentMaterial);
        }
        currentMesh = mesh;
    }
    currentMesh->faceArray.append(Face());
    Face& face = currentMesh->faceArray.last();
    // The counts are captured before the corners are read, so negative indices are relative to
    // what was defined before this face.
    const int vertexCount = vertexArray.size();
    const int texCoordCount = texCoord0Array.size();
    const int normalCount = normalArray.size();

    // Reads corners until the line ends, in the forms v, v/t, v//n and v/t/n.
    while (!skipBlanks()) {
        const char c = *m_next;
        if (!isDigit(c) && c != '-' && c != '+') {
            fail(c > ' ' && c < 127 ? format("Unexpected character '%c' in a face", c)
                                    : format("Unexpected byte 0x%02x in a face", unsigned(uint8_t(c))));
        }
        Index corner;
        corner.vertex = resolveIndex(readIndexNumber(), vertexCount, "vertex");
        if (m_remaining > 0 && *m_next == '/') {
            ++m_next;
            --m_remaining;
            // A second slash directly after the first means "v//n", so no texture coordinate is
            // read.
            if (m_remaining > 0 && *m_next != '/') {
                corner.texCoord = resolveIndex(readIndexNumber(), texCoordCount, "texture coordinate");
            }
            if (m_remaining > 0 && *m_next == '/') {
                ++m_next;
                --m_remaining;
                corner.normal = resolveIndex(readIndexNumber(), normalCount, "normal");
            }
        }
        face.append(corner);
    }
}

} // namespace Tarrow
