// Read-only access to a system settings registry, for the few facts the engine looks up there
// (the display driver's key). Systems without such a registry find nothing, and every caller
// has a fallback for that.
#pragma once

#include <cstdint>
#include <string>

namespace Tarrow::platform {

/** The registry's top-level keys, in the order key texts are matched against their names. */
enum class RegistryRoot {
    CLASSES_ROOT,
    CURRENT_CONFIG,
    CURRENT_USER,
    LOCAL_MACHINE,
    PERFORMANCE_DATA,
    PERFORMANCE_NLSTEXT,
    PERFORMANCE_TEXT,
};

/** Whether the key can be opened for reading. */
bool registryKeyExists(RegistryRoot root, const std::string& subKey);

/** Whether the value can be queried. */
bool registryValueExists(RegistryRoot root, const std::string& subKey, const std::string& valueName);

/** Reads a 4-byte value; false leaves data unchanged. */
bool registryReadValue(RegistryRoot root, const std::string& subKey, const std::string& valueName, uint32_t& data);

/** Reads a text value (cut at its first zero); false leaves data unchanged. */
bool registryReadValue(RegistryRoot root, const std::string& subKey, const std::string& valueName,
                       std::string& data);

} // namespace Tarrow::platform
