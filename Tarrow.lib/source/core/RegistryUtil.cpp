// RegistryUtil: key parsing over the platform's registry reads.
#include <Tarrow/core/RegistryUtil.h>

namespace Tarrow {

namespace {

// Pairs a root's full text with its platform value for splitKey's lookup.
struct RootName {
    const char* name;
    platform::RegistryRoot root;
};

// Kept in alphabetical order. A short prefix takes the first name it starts, so "HKEY_CURRENT"
// gives CURRENT_CONFIG before CURRENT_USER.
const RootName ROOT_NAMES[] = {
    {"HKEY_CLASSES_ROOT", platform::RegistryRoot::CLASSES_ROOT},
    {"HKEY_CURRENT_CONFIG", platform::RegistryRoot::CURRENT_CONFIG},
    {"HKEY_CURRENT_USER", platform::RegistryRoot::CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", platform::RegistryRoot::LOCAL_MACHINE},
    {"HKEY_PERFORMANCE_DATA", platform::RegistryRoot::PERFORMANCE_DATA},
    {"HKEY_PERFORMANCE_NLSTEXT", platform::RegistryRoot::PERFORMANCE_NLSTEXT},
    {"HKEY_PERFORMANCE_TEXT", platform::RegistryRoot::PERFORMANCE_TEXT},
};

} // namespace

// Splits at the first backslash only: "HKEY_LOCAL_MACHINE\Software\X" gives LOCAL_MACHINE and
// "Software\X". A key with no backslash, or a root such as "HKLM" that starts none of the names,
// gives false and leaves root and subKey unchanged.
bool RegistryUtil::splitKey(const String& key, platform::RegistryRoot& root, String& subKey) {
    const size_t backslash = key.find('\\');
    if (backslash == String::npos) {
        return false;
    }
    const String rootText = key.substr(0, backslash);
    for (const RootName& candidate : ROOT_NAMES) {
        // Over the root text's own length: "HKEY_C" selects the first name it starts.
        if (String(candidate.name).compare(0, rootText.size(), rootText) == 0) {
            root = candidate.root;
            subKey = key.substr(backslash + 1);
            return true;
        }
    }
    return false;
}

// Short-circuit: the platform is asked only when the key splits, so a malformed key reads as
// absent.
bool RegistryUtil::keyExists(const String& key) {
    platform::RegistryRoot root;
    String subKey;
    return splitKey(key, root, subKey) && platform::registryKeyExists(root, subKey);
}

bool RegistryUtil::valueExists(const String& key, const String& valueName) {
    platform::RegistryRoot root;
    String subKey;
    return splitKey(key, root, subKey) && platform::registryValueExists(root, subKey, valueName);
}

// When the key does not split, data is left untouched and false is returned.
bool RegistryUtil::readValue(const String& key, const String& valueName, uint32_t& data) {
    platform::RegistryRoot root;
    String subKey;
    return splitKey(key, root, subKey) && platform::registryReadValue(root, subKey, valueName, data);
}

bool RegistryUtil::readValue(const String& key, const String& valueName, String& data) {
    platform::RegistryRoot root;
    String subKey;
    return splitKey(key, root, subKey) && platform::registryReadValue(root, subKey, valueName, data);
}

} // namespace Tarrow
