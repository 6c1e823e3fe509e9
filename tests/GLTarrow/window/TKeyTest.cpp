/*
 * Checks TKey's names, its named constants, and its comparison and hashing. toString picks a name
 * by code range: control and printable keys, keypad, navigation, function keys, locks and
 * modifiers, and mouse and controller buttons. A code without a name comes out as "Key 0x"
 * followed by the code in lower-case hex.
 */
#include <GLTarrow/window/TKey.h>

#include <gtest/gtest.h>

#include <unordered_set>

namespace Tarrow {
namespace {

struct KeyName {
    int32_t code;
    const char* name;
};

TEST(TKeyTest, toStringNamesEveryKindOfCode) {
    // Codes without a name print with no leading zeros, and negative codes print as their 32-bit
    // pattern: 100000 gives 186a0 and -1 gives ffffffff. The upper-case letter codes 65 and 90
    // fall back too, since letters are named from their lower-case codes.
    const KeyName cases[] = {
        {8, "Bksp"}, {9, "Tab"}, {12, "Clear"}, {13, "Enter"}, {19, "Pause"}, {27, "Esc"}, {32, "Spc"}, {127, "Del"},
        // Printable keys: letters upper-cased, digits and punctuation as they are.
        {97, "A"}, {122, "Z"}, {48, "0"}, {33, "!"}, {36, "$"}, {38, "&"}, {64, "@"}, {91, "["}, {96, "`"},
        // Printable codes without a name of their own.
        {65, "Key 0x41"}, {90, "Key 0x5a"}, {37, "Key 0x25"}, {123, "Key 0x7b"}, {126, "Key 0x7e"},
        {128, "Key 0x80"}, {255, "Key 0xff"}, {0, "Key 0x0"}, {31, "Key 0x1f"},
        // Keypad.
        {256, "Keypad 0"}, {265, "Keypad 9"}, {266, "Keypad ."}, {267, "Keypad \\"}, {268, "Keypad *"},
        {269, "Keypad -"}, {270, "Keypad +"}, {271, "Keypad Enter"}, {272, "Keypad ="},
        // Navigation.
        {273, "Up"}, {274, "Down"}, {275, "Right"}, {276, "Left"}, {277, "Ins"}, {278, "Home"}, {279, "End"},
        {280, "Pg Up"}, {281, "Pg Dn"},
        // Function keys, across the change from one digit to two.
        {282, "F1"}, {290, "F9"}, {291, "F10"}, {296, "F15"}, {297, "Key 0x129"}, {299, "Key 0x12b"},
        // Locks and modifiers.
        {300, "Num Lock"}, {302, "Scrl Lock"}, {303, "R Shift"}, {304, "L Shift"}, {308, "L Alt"}, {311, "L Win"},
        {313, "Alt Gr"}, {314, "Key 0x13a"},
        {315, "Help"}, {318, "Break"}, {319, "Key 0x13f"}, {323, "Key 0x143"},
        // Mouse and controller buttons.
        {324, "L Mouse"}, {325, "Mid Mouse"}, {326, "R Mouse"}, {327, "MWheel Up"}, {328, "MWheel Dn"},
        {329, "A Button"}, {333, "Lt Bumper"}, {337, "Lt Stick Press"}, {340, "DPad Rt"}, {343, "Guide Button"},
        // Past the end and negative codes.
        {344, "Key 0x158"}, {100000, "Key 0x186a0"}, {-1, "Key 0xffffffff"}, {-256, "Key 0xffffff00"},
    };
    for (const KeyName& c : cases) {
        EXPECT_EQ(TKey(c.code).toString(), c.name) << "code " << c.code;
    }
}

TEST(TKeyTest, namedConstantsMatchTheirNames) {
    EXPECT_EQ(TKey(TKey::ESCAPE).toString(), "Esc");
    EXPECT_EQ(TKey(TKey::KEYPAD_DIVIDE).toString(), "Keypad \\");
    EXPECT_EQ(TKey(TKey::F11).toString(), "F11");
    EXPECT_EQ(TKey(TKey::RIGHT_CTRL).toString(), "R Ctrl");
    // Constants within a group are consecutive, so an offset from the first one names the same key
    // as the later constant.
    EXPECT_EQ(TKey(TKey::LEFT_MOUSE + 2).toString(), TKey(TKey::RIGHT_MOUSE).toString());
    EXPECT_EQ(TKey(TKey::CONTROLLER_A + 14).toString(), TKey(TKey::CONTROLLER_GUIDE).toString());
    // CODE_COUNT is one past the last named code, so code 344 itself prints in hex.
    EXPECT_EQ(TKey::CODE_COUNT, 344);
}

TEST(TKeyTest, comparesAndHashesByCode) {
    const TKey a('a');
    EXPECT_TRUE(a == TKey(97));
    EXPECT_TRUE(a == 97);
    EXPECT_FALSE(a == TKey('b'));

    // TKey('a') and TKey(97) are the same code, so the set built from three keys holds two.
    std::unordered_set<TKey> keys{TKey('a'), TKey(TKey::F1), TKey(97)};
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys.count(TKey(TKey::F1)), 1u);
}

} // namespace
} // namespace Tarrow
