// Fuzz target for the lines of ".skin" files: surface and texture names split at the first comma;
// a texture file name with a directory separator, or a path from the game's root that could leave
// it (absolute, a drive, "..", a backslash left in), is a finding.
#include "FuzzTarget.h"

#include <GLTarrow/model/MD3Model.h>

#include <string>
#include <vector>

std::vector<std::string> TarrowFuzz::generatedSeeds() {
    return {"tag_head,\nh_head,models/players/x/head.tga\r\nh_visor,nodraw\n,\n\n",
            "h_head, models\\players\\other\\skin.tga\nh_eye,../up/x.tga\nh_hat,/models/x.tga\nh_d,c:models/x.tga\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto lines = Tarrow::MD3Model::Skin::parseSkinText(std::string(reinterpret_cast<const char*>(data), size));
    for (const auto& line : lines) {
        if (line.texture.find_first_of("/\\") != std::string::npos) {
            __builtin_trap();
        }
        const std::string& path = line.pathFromRoot;
        if (path.empty()) {
            continue;
        }
        if (path[0] == '/' || path.find_first_of(":\\") != std::string::npos || path == ".." ||
            path.compare(0, 3, "../") == 0 || path.find("/../") != std::string::npos ||
            (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0)) {
            __builtin_trap();
        }
    }
    return 0;
}
