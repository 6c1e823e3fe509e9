// The registry on Linux: there is none, so no key exists and every read reports "not found".
#include <Tarrow/platform/registry.h>

namespace Tarrow::platform {

bool registryKeyExists(RegistryRoot, const std::string&) {
    return false;
}

bool registryValueExists(RegistryRoot, const std::string&, const std::string&) {
    return false;
}

bool registryReadValue(RegistryRoot, const std::string&, const std::string&, uint32_t&) {
    return false;
}

bool registryReadValue(RegistryRoot, const std::string&, const std::string&, std::string&) {
    return false;
}

} // namespace Tarrow::platform
