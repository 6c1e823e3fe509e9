#include <GLTarrow/gpu/glEnumNames.h>

#include <gtest/gtest.h>

#include <string>

namespace Tarrow {
namespace {

TEST(glEnumNamesTest, knownValuesGiveTheirListedName) {
    const struct {
        GLenum value;
        const char* name;
    } cases[] = {
        {0, "GL_ZERO"},
        {1, "GL_ONE"},  // also GL_LINES: the listed name wins
        {0x0004, "GL_TRIANGLES"},
        {0x0500, "GL_INVALID_ENUM"},
        {0x0506, "GL_INVALID_FRAMEBUFFER_OPERATION"},
        {0x1406, "GL_FLOAT"},
        {0x812F, "GL_CLAMP_TO_EDGE"},
        {0x8B52, "GL_FLOAT_VEC4_ARB"},
        {0x911A, "GL_ALREADY_SIGNALED"},
        {0x911D, "GL_WAIT_FAILED"},
        {0x10000, "GL_EVAL_BIT"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(GLenumToString(c.value), c.name) << std::hex << c.value;
    }
}

TEST(glEnumNamesTest, unknownValuesShareOneFallbackBuffer) {
    const char* first = GLenumToString(0x12345);
    EXPECT_STREQ(first, "?0x12345?");
    const char* second = GLenumToString(0xffffffff);
    EXPECT_STREQ(second, "?0xffffffff?");
    // The fallback text lives in one buffer: the first answer now reads as the second.
    EXPECT_STREQ(first, "?0xffffffff?");
    EXPECT_STREQ(GLenumToString(2), "GL_POINT_BIT");
}

} // namespace
} // namespace Tarrow
