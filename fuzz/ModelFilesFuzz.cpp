// Fuzz target for the model formats read through the whole model pipeline: PLY2, OFF, IFS, STL
// (binary and ASCII) and 3DS. The first byte picks the format; the rest is the file. Loaded models
// go through cleaning, so every index and coordinate the loaders keep is used.
#include "FuzzTarget.h"

#include "GLTarrow/model/modelFileBytes.h"

#include <GLTarrow/model/ArticulatedModel.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/ParseError.h>

#include <string>
#include <vector>

namespace {

const char* const extensions[] = {"ply2", "off", "ifs", "stl", "stla", "3ds"};
constexpr int formatCount = int(sizeof extensions / sizeof extensions[0]);

std::string seed(int format, const std::string& body) { return std::string(1, char(format)) + body; }

} // namespace

std::vector<std::string> TarrowFuzz::generatedSeeds() {
    const auto string32 = [](const std::string& text) {
        const int32_t n = int32_t(text.size() + 1);
        return std::string(reinterpret_cast<const char*>(&n), 4) + text + '\0';
    };
    const auto bytes = [](const auto& value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); };
    const float version = 1.0f;
    const uint32_t three = 3;
    const uint32_t one = 1;
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int32_t indices[3] = {0, 1, 2};
    const std::string ifs = string32("IFS") + bytes(version) + string32("tri") + string32("VERTICES") + bytes(three) +
                            bytes(corners) + string32("TRIANGLES") + bytes(one) + bytes(indices);
    // A second vertex section after the triangles: their indices must still name vertices.
    const float origin[3] = {0, 0, 0};
    const std::string ifsShrunk = ifs + string32("VERTICES") + bytes(one) + bytes(origin);

    // A 3DS object whose one coordinate pair belongs to a first list of one vertex, followed by a
    // second, longer vertex list and a face on it.
    using TarrowTest::chunk;
    using Tarrow::Parse3DS;
    const std::string pointWithCoordinate = chunk(Parse3DS::TRIVERTS, bytes(uint16_t(1)) + bytes(origin)) +
                                            chunk(Parse3DS::TRIUV, bytes(uint16_t(1)) + TarrowTest::binary({0.5f, 0.5f}));
    const std::string threeDS = TarrowTest::scene3DS(
        TarrowTest::material3DS("red",
                                chunk(Parse3DS::MATDIFFUSE, chunk(Parse3DS::COLOR24, std::string("\xff\x00\x00", 3)))) +
        TarrowTest::object3DS("mapped", pointWithCoordinate + TarrowTest::triangle3DS(TarrowTest::faceGroup("red"))));

    const std::string binarySTL = std::string(80, '\0') + bytes(one) + std::string(12, '\0') + bytes(corners) +
                                  std::string(2, '\0');
    return {seed(0, "3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"),
            seed(1, "STCNOFF\n3 1 0\n0 0 0 0 0 1 1 0 0 0 0\n1 0 0 0 0 1 0 1 0 1 0\n0 1 0 0 0 1 0 0 1 0 1\n4 0 1 2 0\n"),
            seed(2, ifs), seed(2, ifsShrunk), seed(3, binarySTL), seed(5, threeDS),
            seed(4, "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid\n")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tarrow;
    if (size == 0) {
        return 0;
    }
    const std::string path = TarrowFuzz::writeScratchFile(std::string("model.") + extensions[data[0] % formatCount], data + 1, size - 1);
    FileSystem::clearCache(TarrowFuzz::scratchDirectory());
    try {
        ArticulatedModel::create(ArticulatedModel::Specification(
            Any::fromString("ArticulatedModel::Specification { filename = \"" + path + "\"; cachable = false; }")));
    } catch (const ParseError&) {
    } catch (const FileNotFound&) {
    }
    return 0;
}
