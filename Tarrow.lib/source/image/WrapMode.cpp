// The wrap modes' name table.
#include <Tarrow/image/WrapMode.h>

#include <array>

namespace Tarrow {

namespace {

// The order must match the numeric values of WrapMode, since both functions convert between index
// and mode. The static array is built once, on first use.
const std::array<std::string, 5>& wrapModeNames() {
    static const std::array<std::string, 5> names = {"CLAMP", "TILE", "ZERO", "IGNORE", "ERROR"};
    return names;
}

} // namespace

const std::string& toString(WrapMode mode) {
    static const std::string unknown = "UNKNOWN";
    const auto index = static_cast<uint32_t>(mode);
    return index < wrapModeNames().size() ? wrapModeNames()[index] : unknown;
}

// Matching is exact and case-sensitive. On no match, mode is left unchanged and false is returned.
bool wrapModeFromString(const std::string& name, WrapMode& mode) {
    for (size_t index = 0; index < wrapModeNames().size(); ++index) {
        if (wrapModeNames()[index] == name) {
            mode = static_cast<WrapMode>(index);
            return true;
        }
    }
    return false;
}

} // namespace Tarrow
