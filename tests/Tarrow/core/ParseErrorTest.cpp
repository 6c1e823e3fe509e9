// The position prefix of parse errors, for each way a position can be given.
#include <Tarrow/core/ParseError.h>

#include <gtest/gtest.h>

using namespace Tarrow;

TEST(ParseError, formatsEachKindOfPosition) {
    const struct {
        ParseError error;
        const char* prefix;
    } cases[] = {
        {ParseError("scene.any", 3, 7, "m"), "scene.any:3(7): "},
        {ParseError("scene.any", 3, -1, "m"), "scene.any:3: "},
        {ParseError("model.3ds", int64_t(120), "m"), "model.3ds:(120): "},
        {ParseError("model.3ds", int64_t(-1), "m"), "model.3ds: "},
        {ParseError("", 0, 0, "m"), ":0(0): "},
        {ParseError(), ""},
    };
    for (const auto& errorCase : cases) {
        EXPECT_EQ(errorCase.error.formatFileInfo(), errorCase.prefix);
    }
    const ParseError byByte("f", int64_t(9), "bad");
    EXPECT_EQ(byByte.line, -1);
    EXPECT_EQ(byByte.character, -1);
    EXPECT_EQ(byByte.message, "bad");
    const ParseError byLine("f", 2, 4, "bad");
    EXPECT_EQ(byLine.byte, -1);
}
