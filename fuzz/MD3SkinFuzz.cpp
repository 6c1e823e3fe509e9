// Fuzz target for the lines of ".skin" files: surface and texture names split at the first comma;
// a texture name with a directory separator (which could leave the skin's folder) is a finding.
#include "FuzzTarget.h"

#include <GLTarrow/model/MD3Model.h>

#include <string>
#include <vector>

std::vector<std::string> TarrowFuzz::generatedSeeds() {
    return {"tag_head,\nh_head,models/players/x/head.tga\r\nh_visor,nodraw\n,\n\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto entries = Tarrow::MD3Model::Skin::parseSkinText(std::string(reinterpret_cast<const char*>(data), size));
    for (const auto& [surface, texture] : entries) {
        if (texture.find_first_of("/\\") != std::string::npos) {
            __builtin_trap();
        }
    }
    return 0;
}
