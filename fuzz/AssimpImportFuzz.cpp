// Fuzz target for the COLLADA import: the input is written to a scratch .dae file, read through
// Assimp and walked into a model, as the model loader does, without the OpenGL parts (textures,
// the bone texture), which this program has no context for.
#include "FuzzTarget.h"

#include <GLTarrow/model/ArticulatedModel.h>
#include <GLTarrow/model/AssimpImport.h>

// Assimp 5.2's COLLADA reader leaks parts of its node tree on some malformed files; that is its
// own, and would end every run at the first such input. Leaks with our frames alone still count.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libassimp.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = TarrowFuzz::writeScratchFile("input.dae", data, size);
    const auto model = Tarrow::ArticulatedModel::createEmpty("fuzz");
    try {
        Tarrow::AssimpImport::load(*model, path, Tarrow::ColladaOptions::MINIMIZE_TRANSMISSIVES, false);
    } catch (const Tarrow::String&) {
    }
    return 0;
}
