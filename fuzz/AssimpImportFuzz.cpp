// Fuzz target for the COLLADA import: the input is written to a scratch .dae file, read through
// Assimp and walked into a model, as the model loader does, without the OpenGL parts (textures,
// the bone texture), which this program has no context for. Like the loader, the import first has
// Assimp read the file in a child process, so Assimp's own crashes and hangs on an input come back
// as the loader's error; what is left to find is faults in our code and in Assimp's second read.
#include "FuzzTarget.h"

#include <GLTarrow/model/ArticulatedModel.h>
#include <GLTarrow/model/AssimpImport.h>

// Assimp 5.2's COLLADA reader leaks parts of its node tree on some malformed files; that is its
// own, and would end every run at the first such input. Leaks with our frames alone still count.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libassimp.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Well inside the fuzzer's own time limit for one input (scripts/fuzz: 10 s), so that a file
    // Assimp hangs on is reported by the loader rather than taken for a hang of ours.
    Tarrow::AssimpImport::setTimeLimit(4.0);
    const std::string path = TarrowFuzz::writeScratchFile("input.dae", data, size);
    const auto model = Tarrow::ArticulatedModel::createEmpty("fuzz");
    try {
        Tarrow::AssimpImport::load(*model, path, Tarrow::ColladaOptions::MINIMIZE_TRANSMISSIVES, false);
    } catch (const Tarrow::String&) {
    }
    return 0;
}
