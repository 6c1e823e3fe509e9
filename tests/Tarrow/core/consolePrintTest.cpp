// Debugger output in bounded pieces, and the console print to the log and its hook.
#include <Tarrow/core/consolePrint.h>
#include <Tarrow/platform/debugOutput.h>

#include <ScopedCommonLog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarrow;

namespace {

// Every piece the debugger sink receives, in order, so the test can check both the piece sizes and
// that the pieces joined give the text back.
std::vector<std::string> s_pieces;
std::vector<std::string> s_consoleTexts;

void capturePiece(std::string_view text) {
    s_pieces.emplace_back(text);
}

// Console hook that records each text it is given, so the test can see which prints reached it.
void recordConsole(const String& text) {
    s_consoleTexts.push_back(text);
}

} // namespace

// Expected sizes: a text is cut into 1024-character pieces with the remainder last, so 3000 gives
// 1024 + 1024 + 952. An empty text is still sent once, as one empty piece.
TEST(debugPrint, sendsPiecesOfAtMost1024Characters) {
    struct Case {
        size_t length;
        std::vector<size_t> pieces;
    };
    const std::vector<Case> cases = {
        {0, {0}}, {1, {1}}, {1023, {1023}}, {1024, {1024}}, {1025, {1024, 1}}, {2048, {1024, 1024}},
        {3000, {1024, 1024, 952}},
    };
    platform::setDebugOutputSink(&capturePiece);
    for (const Case& c : cases) {
        s_pieces.clear();
        String text;
        for (size_t i = 0; i < c.length; ++i) {
            text.push_back(char('a' + i % 26));
        }
        EXPECT_EQ(debugPrint(text), text);
        std::vector<size_t> sizes;
        std::string joined;
        for (const std::string& piece : s_pieces) {
            sizes.push_back(piece.size());
            joined += piece;
        }
        EXPECT_EQ(sizes, c.pieces) << c.length;
        EXPECT_EQ(joined, text) << c.length;
    }
    s_pieces.clear();
    EXPECT_EQ(debugPrintf("%s=%d", "x", 5), "x=5");
    EXPECT_EQ(s_pieces, (std::vector<std::string>{"x=5"}));
    // Clears the sink so that later tests no longer write into s_pieces.
    platform::setDebugOutputSink(nullptr);
}

TEST(consolePrint, reachesTheLogAndTheHookButNotStandardOutput) {
    TarrowTest::ScopedCommonLog log;
    s_consoleTexts.clear();
    ASSERT_EQ(consolePrintHook(), nullptr);

    // Standard output is captured across both prints and must come back empty, which shows that
    // console prints reach only the log and the hook.
    testing::internal::CaptureStdout();
    EXPECT_EQ(consolePrint("no hook\n"), "no hook\n");
    EXPECT_TRUE(log.contents().ends_with("no hook\n"));

    setConsolePrintHook(&recordConsole);
    EXPECT_EQ(consolePrintf("value %d\n", 12), "value 12\n");
    // The hook is cleared again so it does not stay installed after this test.
    setConsolePrintHook(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // Only the second print reaches the hook, because no hook was set for the first; the log holds
    // both prints, in order.
    EXPECT_EQ(s_consoleTexts, (std::vector<std::string>{"value 12\n"}));
    EXPECT_TRUE(log.contents().ends_with("no hook\nvalue 12\n"));
}
