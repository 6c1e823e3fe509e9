// Registry key texts: splitting and root matching; on this system every read finds nothing.
#include <Tarrow/core/RegistryUtil.h>

#include <gtest/gtest.h>

using namespace Tarrow;
using platform::RegistryRoot;

// Matching is case-sensitive. The text before the first backslash must start one of the table's
// root names, and the earliest match in table order wins. A name with no backslash, extra text
// such as "X", or HKEY_USERS is rejected. The sub-key may be empty.
TEST(RegistryUtil, splitsTheRootFromTheSubKey) {
    struct Case {
        const char* key;
        bool valid;
        RegistryRoot root;
        const char* subKey;
    };
    const std::vector<Case> cases = {
        {"HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\VIDEO", true, RegistryRoot::LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\VIDEO"},
        {"HKEY_CURRENT_USER\\Software", true, RegistryRoot::CURRENT_USER, "Software"},
        {"HKEY_PERFORMANCE_TEXT\\", true, RegistryRoot::PERFORMANCE_TEXT, ""},
        // A shortened root selects the first name it starts, in the table's order.
        {"HKEY_C\\x", true, RegistryRoot::CLASSES_ROOT, "x"},
        {"HKEY_CURRENT_\\x", true, RegistryRoot::CURRENT_CONFIG, "x"},
        {"HKEY_PERFORMANCE_N\\x", true, RegistryRoot::PERFORMANCE_NLSTEXT, "x"},
        {"HKEY_USERS\\x", false, RegistryRoot::CLASSES_ROOT, ""},
        {"HKEY_LOCAL_MACHINEX\\x", false, RegistryRoot::CLASSES_ROOT, ""},
        {"hkey_local_machine\\x", false, RegistryRoot::CLASSES_ROOT, ""},
        {"HKEY_LOCAL_MACHINE", false, RegistryRoot::CLASSES_ROOT, ""},
    };
    for (const Case& c : cases) {
        // Outputs are only checked for valid keys, so this start value matters only as a known
        // value for the checks on valid keys.
        RegistryRoot root = RegistryRoot::CLASSES_ROOT;
        String subKey;
        EXPECT_EQ(RegistryUtil::splitKey(c.key, root, subKey), c.valid) << c.key;
        if (c.valid) {
            EXPECT_EQ(root, c.root) << c.key;
            EXPECT_EQ(subKey, c.subKey) << c.key;
        }
    }
}

// Every read returns false and leaves its output argument unchanged. This includes both readValue
// overloads and a key with no backslash.
TEST(RegistryUtil, readsReportNotFoundAndLeaveTheOutputAlone) {
    const String key = "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\VIDEO";
    EXPECT_FALSE(RegistryUtil::keyExists(key));
    EXPECT_FALSE(RegistryUtil::valueExists(key, "\\Device\\Video0"));
    uint32_t number = 1234;
    String text = "unchanged";
    EXPECT_FALSE(RegistryUtil::readValue(key, "MaxObjectNumber", number));
    EXPECT_FALSE(RegistryUtil::readValue(key, "\\Device\\Video0", text));
    EXPECT_FALSE(RegistryUtil::readValue("no backslash", "value", text));
    EXPECT_EQ(number, 1234u);
    EXPECT_EQ(text, "unchanged");
}
