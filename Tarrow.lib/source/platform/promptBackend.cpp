// The parts of the prompt's back-ends that need no system calls: the interactivity setting and
// the dialog's button row.
#include <Tarrow/platform/promptBackend.h>

#include <cstdlib>
#include <cstring>

namespace Tarrow::platform {

bool nonInteractiveSetting() {
    const char* value = std::getenv("TARROW_NONINTERACTIVE");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

std::vector<PromptButtonPlacement> promptButtonPlacements(int count) {
    std::vector<PromptButtonPlacement> placements;
    if (count <= 0) {
        return placements;
    }
    const int width = (338 - 2 * count) / count;
    int x = 2;
    for (int i = 0; i < count; ++i) {
        placements.push_back({x, width});
        x += width + 2;
    }
    return placements;
}

} // namespace Tarrow::platform
