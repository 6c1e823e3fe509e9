// Parse errors: what each constructor stores, and the position prefix for each way a position can be given.
#include <Tarrow/core/ParseError.h>

#include <gtest/gtest.h>

using namespace Tarrow;

namespace {

// Sets the fields directly, which allows combinations no constructor makes, such as a byte offset
// together with a line.
ParseError withFields(const char* filename, int64_t byte, int line, int character) {
    ParseError error;
    error.filename = filename;
    error.byte = byte;
    error.line = line;
    error.character = character;
    error.message = "m";
    return error;
}

} // namespace

// Unset numeric fields are -1 and unset text is "". The int64_t casts pick the byte-offset
// constructor over the line/character one; 5000000000 checks that the offset is held beyond the
// 32-bit range.
TEST(ParseError, eachConstructorStoresItsFieldsAndLeavesTheOthersUnset) {
    const struct {
        ParseError error;
        const char* filename;
        int64_t byte;
        int line;
        int character;
        const char* message;
    } cases[] = {
        {ParseError(), "", -1, -1, -1, ""},
        {ParseError("scene.any", 3, 7, "bad value"), "scene.any", -1, 3, 7, "bad value"},
        {ParseError("scene.any", 0, 0, ""), "scene.any", -1, 0, 0, ""},
        {ParseError("model.3ds", int64_t(120), "bad chunk"), "model.3ds", 120, -1, -1, "bad chunk"},
        {ParseError("huge.ifs", int64_t(5000000000), "past 4 GB"), "huge.ifs", 5000000000, -1, -1, "past 4 GB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.error.filename, c.filename);
        EXPECT_EQ(c.error.byte, c.byte);
        EXPECT_EQ(c.error.line, c.line);
        EXPECT_EQ(c.error.character, c.character);
        EXPECT_EQ(c.error.message, c.message);
    }
}

TEST(ParseError, formatsEachKindOfPosition) {
    const struct {
        ParseError error;
        const char* prefix;
    } cases[] = {
        {ParseError("scene.any", 3, 7, "m"), "scene.any:3(7): "},
        {ParseError("scene.any", 3, -1, "m"), "scene.any:3: "},
        {ParseError("model.3ds", int64_t(120), "m"), "model.3ds:(120): "},
        {ParseError("model.3ds", int64_t(0), "m"), "model.3ds:(0): "},
        {ParseError("huge.ifs", int64_t(5000000000), "m"), "huge.ifs:(5000000000): "},
        {ParseError("model.3ds", int64_t(-1), "m"), "model.3ds: "},
        {ParseError("", int64_t(-1), "m"), ""},
        {ParseError("", 0, 0, "m"), ":0(0): "},
        {ParseError(), ""},
        // A line wins over a byte offset; a character without a line is not shown.
        {withFields("both.any", 55, 3, 7), "both.any:3(7): "},
        {withFields("both.any", 55, 3, -1), "both.any:3: "},
        {withFields("char.any", -1, -1, 7), "char.any: "},
        {withFields("char.any", 55, -1, 7), "char.any:(55): "},
    };
    for (const auto& errorCase : cases) {
        EXPECT_EQ(errorCase.error.formatFileInfo(), errorCase.prefix);
    }
}
