// Reading the system registry with keys written as one text: a root name, a backslash, the path.
#pragma once

#include <Tarrow/core/stringUtils.h>
#include <Tarrow/platform/registry.h>

#include <cstdint>

namespace Tarrow {

/**
 Keys look like "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\VIDEO". Every operation returns false
 for a key without a backslash, an unknown root, a key that cannot be opened or a value that
 cannot be read, and then leaves its output unchanged. On systems without a registry every
 operation returns false, so callers take their fallbacks.
*/
class RegistryUtil {
public:
    RegistryUtil() = delete;

    static bool keyExists(const String& key);
    static bool valueExists(const String& key, const String& valueName);
    static bool readValue(const String& key, const String& valueName, uint32_t& data);
    static bool readValue(const String& key, const String& valueName, String& data);

    /**
     Splits a key text at its first backslash. The root text is compared over its own length with
     the root names in RegistryRoot's order, so a shortened root selects the first name it starts.
     False for no backslash or no matching root.
    */
    static bool splitKey(const String& key, platform::RegistryRoot& root, String& subKey);
};

} // namespace Tarrow
