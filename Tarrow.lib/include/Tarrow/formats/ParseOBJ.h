// Reads Wavefront OBJ text in one pass with a scanner of its own: vertex data into flat arrays,
// faces filed by group and material, material libraries through ParseMTL.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/SmallArray.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/formats/OBJOptions.h>
#include <Tarrow/formats/ParseMTL.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector3.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tarrow {

class BinaryInput;

/**
 Every face corner is checked as it is read: an index of 0, past the data read so far, or
 reaching before the first element with a relative number is a ParseError naming the file and
 the line, so the loader never reads outside the arrays.
*/
class ParseOBJ {
public:
    /** One polygon corner; zero-based, -1 when absent. */
    class Index {
    public:
        int32_t vertex = -1;
        int32_t normal = -1;
        /** Into texCoord0Array, and texCoord1Array when that has values. */
        int32_t texCoord = -1;
    };

    /** Triangles, quads and pentagons fit inline. */
    using Face = SmallArray<Index, 5>;

    /** The faces of one group that use one material. */
    class Mesh : public ReferenceCountedObject {
    public:
        std::shared_ptr<ParseMTL::Material> material;
        Array<Face> faceArray;

        static std::shared_ptr<Mesh> create(const std::shared_ptr<ParseMTL::Material>& material) {
            std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>();
            mesh->material = material;
            return mesh;
        }
    };

    class Group : public ReferenceCountedObject {
    public:
        /** As written after "g", trimmed; inner blanks kept. */
        std::string name;
        /** One mesh per material used in the group, keyed by the material object. */
        Table<std::shared_ptr<ParseMTL::Material>, std::shared_ptr<Mesh>> meshTable;

        static std::shared_ptr<Group> create(const std::string& name) {
            std::shared_ptr<Group> group = std::make_shared<Group>();
            group->name = name;
            return group;
        }
    };

    Array<Vector3> vertexArray;
    Array<Vector3> normalArray;
    /** As written: v is not flipped here. */
    Array<Vector2> texCoord0Array;
    /** One per "vt" line unless the mode is NONE. */
    Array<Vector2> texCoord1Array;
    Table<std::string, std::shared_ptr<Group>> groupTable;
    /** Library names as written after "mtllib". */
    Array<std::string> mtlArray;
    std::string filename;
    /** Holds only the last library's materials, plus "default". */
    ParseMTL materialLibrary;
    std::string basePath;
    std::shared_ptr<Group> currentGroup;
    std::shared_ptr<Mesh> currentMesh;
    std::shared_ptr<ParseMTL::Material> currentMaterial;
    OBJOptions::TexCoord1Mode texCoord1Mode = OBJOptions::NONE;

    /**
     Parses the rest of the input, which must be in memory (else the text "Cannot getCArray for a
     huge file" is thrown). "<AUTO>" takes the file's own directory as the base of library names.
    */
    void parse(BinaryInput& input, const OBJOptions& options, const std::string& basePath = "<AUTO>");

    /** Parses length bytes of text; texts of 2 GiB or more are refused with a ParseError. */
    void parse(const char* text, int64_t length, const std::string& basePath, const OBJOptions& options);

private:
    /** Skips blanks, line ends and comments; true when a line end or the end of the text was crossed. */
    bool skipBlanks();
    void skipSpacesAndTabs();
    void skipRestOfLine();
    /** True when the text at the cursor is word followed by a space or tab; consumes the word. */
    bool command(const char* word, int length);
    std::string readName();
    float readNumber();
    /** A signed whole number, or nothing (0) when no digit stands at the cursor. */
    int64_t readIndexNumber();
    /** A 1-based or negative relative number as an index into an array of count elements. */
    int32_t resolveIndex(int64_t number, int count, const char* what);
    void readFace();
    void readTexCoord();
    [[noreturn]] void fail(const std::string& message) const;
    /** Throws a ParseError for UTF-16 text and any text holding a NUL byte. */
    void refuseNonText(const char* text, int64_t length) const;

    const char* m_next = nullptr;
    int32_t m_remaining = 0;
    int32_t m_line = 1;
};

} // namespace Tarrow
