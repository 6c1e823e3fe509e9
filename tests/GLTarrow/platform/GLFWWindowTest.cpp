/*
 * Checks GLFWWindow::mapKey on its own, with no window. Every listed GLFW token maps to its TKey
 * or ASCII code. Shift, control and alt also set their own modifier bit, while the super keys set
 * none. GLFW_KEY_WORLD_2 passes through as its own token. Each token in the second list must be
 * refused.
 */
#include <GLTarrow/platform/GLFWWindow.h>
#include <GLTarrow/window/TEvent.h>
#include <GLTarrow/window/TKey.h>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace Tarrow {
namespace {

TEST(GLFWWindowTest, keyTokensMapToKeyCodes) {
    const struct {
        int token;
        int code;
        int modifier;
    } cases[] = {
        {GLFW_KEY_ESCAPE, TKey::ESCAPE, 0},
        {GLFW_KEY_ENTER, TKey::RETURN, 0},
        {GLFW_KEY_TAB, TKey::TAB, 0},
        {GLFW_KEY_BACKSPACE, TKey::BACKSPACE, 0},
        {GLFW_KEY_INSERT, TKey::INSERT, 0},
        {GLFW_KEY_DELETE, TKey::DELETE, 0},
        {GLFW_KEY_RIGHT, TKey::RIGHT, 0},
        {GLFW_KEY_LEFT, TKey::LEFT, 0},
        {GLFW_KEY_DOWN, TKey::DOWN, 0},
        {GLFW_KEY_UP, TKey::UP, 0},
        {GLFW_KEY_PAGE_UP, TKey::PAGE_UP, 0},
        {GLFW_KEY_PAGE_DOWN, TKey::PAGE_DOWN, 0},
        {GLFW_KEY_HOME, TKey::HOME, 0},
        {GLFW_KEY_END, TKey::END, 0},
        {GLFW_KEY_CAPS_LOCK, TKey::CAPS_LOCK, 0},
        {GLFW_KEY_SCROLL_LOCK, TKey::SCROLL_LOCK, 0},
        {GLFW_KEY_NUM_LOCK, TKey::NUM_LOCK, 0},
        {GLFW_KEY_PAUSE, TKey::PAUSE, 0},
        {GLFW_KEY_F1, TKey::F1, 0},
        {GLFW_KEY_F15, TKey::F15, 0},
        {GLFW_KEY_KP_0, TKey::KEYPAD_0, 0},
        {GLFW_KEY_KP_DIVIDE, TKey::KEYPAD_DIVIDE, 0},
        {GLFW_KEY_KP_EQUAL, TKey::KEYPAD_EQUALS, 0},
        {GLFW_KEY_A, 'a', 0},
        {GLFW_KEY_Z, 'z', 0},
        {GLFW_KEY_0, '0', 0},
        {GLFW_KEY_SPACE, ' ', 0},
        {GLFW_KEY_GRAVE_ACCENT, '`', 0},
        {GLFW_KEY_WORLD_2, GLFW_KEY_WORLD_2, 0},
        {GLFW_KEY_PRINT_SCREEN, TKey::PRINT, 0},
        {GLFW_KEY_MENU, TKey::MENU, 0},
        {GLFW_KEY_LEFT_SHIFT, TKey::LEFT_SHIFT, KEYMOD_LSHIFT},
        {GLFW_KEY_LEFT_CONTROL, TKey::LEFT_CTRL, KEYMOD_LCTRL},
        {GLFW_KEY_LEFT_ALT, TKey::LEFT_ALT, KEYMOD_LALT},
        {GLFW_KEY_RIGHT_SHIFT, TKey::RIGHT_SHIFT, KEYMOD_RSHIFT},
        {GLFW_KEY_RIGHT_CONTROL, TKey::RIGHT_CTRL, KEYMOD_RCTRL},
        {GLFW_KEY_RIGHT_ALT, TKey::RIGHT_ALT, KEYMOD_RALT},
        {GLFW_KEY_LEFT_SUPER, TKey::LEFT_WIN, 0},
        {GLFW_KEY_RIGHT_SUPER, TKey::RIGHT_WIN, 0},
    };
    for (const auto& c : cases) {
        // Set to -1 so that a mapping which left either output unwritten, including a modifier of
        // 0, fails.
        int code = -1;
        int modifier = -1;
        ASSERT_TRUE(GLFWWindow::mapKey(c.token, code, modifier)) << c.token;
        EXPECT_EQ(code, c.code) << c.token;
        EXPECT_EQ(modifier, c.modifier) << c.token;
    }

    // KP_0 - 1 and KP_EQUAL + 1 are just outside the keypad range, and A - 1 is just below the
    // letters. F16, F25, UNKNOWN and 1000 have no code.
    for (int unmapped : {GLFW_KEY_UNKNOWN, GLFW_KEY_F16, GLFW_KEY_F25, GLFW_KEY_KP_0 - 1, GLFW_KEY_KP_EQUAL + 1,
                         GLFW_KEY_A - 1, 1000}) {
        int code = 0;
        int modifier = 0;
        EXPECT_FALSE(GLFWWindow::mapKey(unmapped, code, modifier)) << unmapped;
    }
}

} // namespace
} // namespace Tarrow
