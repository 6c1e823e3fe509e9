// Fuzz target for the small model formats read through the model pipeline: PLY2, OFF, IFS and STL
// (binary and ASCII). The first byte picks the format; the rest is the file. Loaded models go
// through cleaning, so every index the loaders keep is used.
#include "FuzzTarget.h"

#include <GLTarrow/model/ArticulatedModel.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/ParseError.h>

#include <string>
#include <vector>

namespace {

const char* const extensions[] = {"ply2", "off", "ifs", "stl", "stla"};

std::string seed(int format, const std::string& body) { return std::string(1, char(format)) + body; }

} // namespace

std::vector<std::string> TarrowFuzz::generatedSeeds() {
    std::string ifs;
    const auto string32 = [&ifs](const std::string& text) {
        const int32_t n = int32_t(text.size() + 1);
        ifs.append(reinterpret_cast<const char*>(&n), 4);
        ifs += text;
        ifs += '\0';
    };
    string32("IFS");
    const float version = 1.0f;
    ifs.append(reinterpret_cast<const char*>(&version), 4);
    string32("tri");
    string32("VERTICES");
    const uint32_t three = 3;
    ifs.append(reinterpret_cast<const char*>(&three), 4);
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    ifs.append(reinterpret_cast<const char*>(corners), sizeof corners);
    string32("TRIANGLES");
    const uint32_t one = 1;
    ifs.append(reinterpret_cast<const char*>(&one), 4);
    const int32_t indices[3] = {0, 1, 2};
    ifs.append(reinterpret_cast<const char*>(indices), sizeof indices);

    std::string binarySTL(80, '\0');
    binarySTL.append(reinterpret_cast<const char*>(&one), 4);
    binarySTL.append(12, '\0');
    binarySTL.append(reinterpret_cast<const char*>(corners), sizeof corners);
    binarySTL.append(2, '\0');
    return {seed(0, "3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"),
            seed(1, "STCNOFF\n3 1 0\n0 0 0 0 0 1 1 0 0 0 0\n1 0 0 0 0 1 0 1 0 1 0\n0 1 0 0 0 1 0 0 1 0 1\n4 0 1 2 0\n"),
            seed(2, ifs), seed(3, binarySTL),
            seed(4, "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid\n")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tarrow;
    if (size == 0) {
        return 0;
    }
    const std::string path = TarrowFuzz::writeScratchFile(std::string("model.") + extensions[data[0] % 5], data + 1, size - 1);
    FileSystem::clearCache(TarrowFuzz::scratchDirectory());
    try {
        ArticulatedModel::create(ArticulatedModel::Specification(
            Any::fromString("ArticulatedModel::Specification { filename = \"" + path + "\"; cachable = false; }")));
    } catch (const ParseError&) {
    } catch (const FileNotFound&) {
    }
    return 0;
}
