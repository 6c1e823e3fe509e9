// Fuzz target for OBJ text: the scanner's commands, number forms and face corners, with a material
// library beside the model. Every corner it keeps must lie inside the arrays it was read against.
#include "FuzzTarget.h"

#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/formats/ParseOBJ.h>

#include <string>

namespace {

void checkCorners(const Tarrow::ParseOBJ& obj) {
    for (const auto& group : obj.groupTable) {
        for (const auto& mesh : group.value->meshTable) {
            for (const Tarrow::ParseOBJ::Face& face : mesh.value->faceArray) {
                for (int c = 0; c < face.size(); ++c) {
                    const Tarrow::ParseOBJ::Index& corner = face[c];
                    if (corner.vertex < 0 || corner.vertex >= obj.vertexArray.size() ||
                        corner.normal >= obj.normalArray.size() || corner.texCoord >= obj.texCoord0Array.size()) {
                        __builtin_trap();
                    }
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tarrow;
    static const std::string library =
        TarrowFuzz::writeScratchFile("lib.mtl", "newmtl red\nKd 1 0 0\nmap_Kd red.png\nnewmtl blue\nKs 0 0 1\n");
    const std::string basePath = TarrowFuzz::scratchDirectory() + "/";
    for (const OBJOptions::TexCoord1Mode mode : {OBJOptions::NONE, OBJOptions::UNPACK_FROM_TEXCOORD0_Z}) {
        ParseOBJ obj;
        obj.filename = "fuzz.obj";
        OBJOptions options;
        options.texCoord1Mode = mode;
        try {
            obj.parse(reinterpret_cast<const char*>(data), int64_t(size), basePath, options);
        } catch (const ParseError&) {
        } catch (const FileNotFound&) {
        }
        checkCorners(obj);
    }
    return 0;
}
