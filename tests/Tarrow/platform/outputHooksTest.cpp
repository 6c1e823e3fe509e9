// The debugger-output sink and the clipboard hook that the window layer fills in.
#include <Tarrow/platform/clipboard.h>
#include <Tarrow/platform/debugOutput.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarrow;

namespace {

// Each piece the capturing sink received, in arrival order; the debug-output test clears it before
// installing the sink.
std::vector<std::string> s_pieces;
// The text the accepting clipboard hook last took, so the test can see that copying handed it over
// unchanged.
std::string s_clipboard;

void capturePiece(std::string_view text) {
    s_pieces.emplace_back(text);
}

bool acceptText(const std::string& text) {
    s_clipboard = text;
    return true;
}

bool refuseText(const std::string&) {
    return false;
}

} // namespace

TEST(debugOutput, piecesReachTheInstalledSinkUnchanged) {
    s_pieces.clear();
    platform::setDebugOutputSink(&capturePiece);
    EXPECT_EQ(platform::debugOutputSink(), &capturePiece);
    platform::writeDebugOutput("first\n");
    platform::writeDebugOutput("");
    // An explicit length of 3 with a zero byte inside: the expected vector holds
    // std::string("a\0b", 3), so the piece must arrive whole and not be cut at the zero.
    platform::writeDebugOutput(std::string_view("a\0b", 3));
    // The sink is removed before the checks below, so a failing expectation cannot leave this
    // test's sink installed for later tests.
    platform::setDebugOutputSink(nullptr);
    EXPECT_EQ(platform::debugOutputSink(), nullptr);

    EXPECT_EQ(s_pieces, (std::vector<std::string>{"first\n", "", std::string("a\0b", 3)}));

    // Without a sink the text goes to standard error.
    testing::internal::CaptureStderr();
    platform::writeDebugOutput("to stderr");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr");
    // Once the sink is reset it gets nothing more: the count stays at the three pieces written
    // before.
    EXPECT_EQ(s_pieces.size(), 3u);
}

TEST(clipboard, copyingSaysWhetherTheHookTookTheText) {
    platform::setClipboardHook(nullptr);
    EXPECT_FALSE(platform::copyTextToClipboard("nobody takes this"));

    platform::setClipboardHook(&refuseText);
    EXPECT_FALSE(platform::copyTextToClipboard("refused"));

    platform::setClipboardHook(&acceptText);
    EXPECT_TRUE(platform::copyTextToClipboard("Critical Error"));
    EXPECT_EQ(s_clipboard, "Critical Error");
    // The accepting hook is removed so it does not outlive this test.
    platform::setClipboardHook(nullptr);
}
