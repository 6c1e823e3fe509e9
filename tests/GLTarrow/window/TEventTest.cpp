/*
 * Checks TEvent as a union whose members all begin with the shared type field. It covers which
 * type codes count as mouse events, which events yield a mouse position, that a new event is all
 * zero bytes, and that a copy matches byte for byte.
 */
#include <GLTarrow/window/TEvent.h>

#include <gtest/gtest.h>

#include <cstring>

namespace Tarrow {
namespace {

TEST(TEventTest, isMouseEventOnlyForPointerEvents) {
    // Every code from 0 to 255 is tried, so any code other than 4 to 6, 32 and 33 that counts as a
    // mouse event fails.
    for (int code = 0; code < 256; ++code) {
        TEvent event;
        event.type = static_cast<TEventType>(code);
        const bool expected = (code >= 4 && code <= 6) || code == 32 || code == 33;
        EXPECT_EQ(event.isMouseEvent(), expected) << "code " << code;
    }
}

TEST(TEventTest, mousePositionOfPointerEventsOnly) {
    TEvent motion;
    motion.motion.type = TEventType::MOUSE_MOTION;
    motion.motion.x = 12;
    motion.motion.y = 34;
    EXPECT_EQ(motion.mousePosition(), Vector2(12, 34));

    // Unsigned coordinates: the far corner never reads as negative.
    for (TEventType type : {TEventType::MOUSE_BUTTON_DOWN, TEventType::MOUSE_BUTTON_UP, TEventType::MOUSE_BUTTON_CLICK}) {
        TEvent button;
        button.button.type = type;
        button.button.x = 65535;
        button.button.y = 2;
        EXPECT_EQ(button.mousePosition(), Vector2(65535, 2));
    }

    TEvent scroll;
    scroll.scroll.type = TEventType::MOUSE_SCROLL_2D;
    scroll.scroll.dx = 3;
    scroll.scroll.dy = -4;
    // A scroll event carries deltas rather than a position, so it yields (0, 0).
    EXPECT_EQ(scroll.mousePosition(), Vector2(0, 0));

    TEvent key;
    key.key.type = TEventType::KEY_DOWN;
    key.key.sym = 0x00050005;
    EXPECT_EQ(key.mousePosition(), Vector2(0, 0));
}

TEST(TEventTest, typeIsSharedByEveryMember) {
    TEvent event;
    event.button.type = TEventType::MOUSE_BUTTON_CLICK;
    event.button.button = 2;
    event.button.numClicks = 1;
    EXPECT_EQ(event.type, TEventType::MOUSE_BUTTON_CLICK);
    // The test expects state to read 1 once numClicks is set to 1, so in a click event the two
    // read the same value.
    EXPECT_EQ(event.button.state, 1);

    event.gui.type = TEventType::GUI_ACTION;
    EXPECT_EQ(event.key.type, TEventType::GUI_ACTION);
}

TEST(TEventTest, newEventIsZeroAndCopiesEveryByte) {
    TEvent zero;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&zero);
    // Every byte, padding included, must be zero, which is what lets the memcmp below compare
    // whole copies.
    for (size_t i = 0; i < sizeof(TEvent); ++i) {
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    }

    TEvent key;
    key.key.type = TEventType::KEY_DOWN;
    key.key.sym = 'q';
    key.key.mod = KEYMOD_LSHIFT | KEYMOD_RCTRL;
    key.key.unicode = 0xbeef;
    const TEvent copy = key;
    EXPECT_EQ(std::memcmp(&copy, &key, sizeof(TEvent)), 0);
    // Masking with the combined modifier keeps only the side that was set.
    EXPECT_EQ(copy.key.mod & KEYMOD_SHIFT, KEYMOD_LSHIFT);
    EXPECT_EQ(copy.key.mod & KEYMOD_CTRL, KEYMOD_RCTRL);
}

} // namespace
} // namespace Tarrow
