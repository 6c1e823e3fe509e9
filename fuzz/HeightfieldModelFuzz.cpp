// Fuzz target for heightfield-image models: the bytes are an image file of any format the image
// library recognises, loaded through the model pipeline (grid, cleaning) without the cache.
#include "FuzzTarget.h"

#include <GLTarrow/model/ArticulatedModel.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/image/Image.h>

#include <string>
#include <vector>

std::vector<std::string> TarrowFuzz::generatedSeeds() {
    // Portable graymap headers: the image library reads them, and they are text, so no binary is committed.
    const char binary[] = "P5 2 2 255\n\x00\x33\x66\xff";
    return {std::string(binary, sizeof binary - 1), "P2 3 2 255\n0 10 20\n30 40 50\n", "P5 1 1 255\n\x80"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = TarrowFuzz::writeScratchFile("terrain.pgm", data, size);
    Tarrow::FileSystem::clearCache(TarrowFuzz::scratchDirectory());
    Tarrow::ArticulatedModel::Specification specification;
    specification.filename = path;
    specification.cachable = false;
    specification.heightfieldOptions.generateBackfaces = size > 0 && (data[size - 1] & 1) != 0;
    try {
        Tarrow::ArticulatedModel::create(specification);
    } catch (const Tarrow::Image::Error&) {
    } catch (const Tarrow::String&) {
    }
    return 0;
}
