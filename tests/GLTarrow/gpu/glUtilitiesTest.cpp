/*
 * Checks sizeOfGLFormat against a table of scalar, packed-byte, vector and matrix GL types with
 * their sizes in bytes, and that types it does not list, such as half floats, booleans, double
 * vectors and zero, give 0.
 */
#include <GLTarrow/gpu/glUtilities.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

TEST(glUtilitiesTest, sizeOfGLFormatTable) {
    const struct {
        GLenum type;
        int32_t bytes;
    } cases[] = {
        {GL_BYTE, 1},        {GL_UNSIGNED_BYTE, 1}, {GL_SHORT, 2},       {GL_UNSIGNED_SHORT, 2}, {GL_2_BYTES, 2},
        {GL_3_BYTES, 3},     {GL_INT, 4},           {GL_UNSIGNED_INT, 4}, {GL_FLOAT, 4},         {GL_4_BYTES, 4},
        {GL_DOUBLE, 8},      {GL_FLOAT_VEC2, 8},    {GL_INT_VEC2, 8},    {GL_FLOAT_VEC3, 12},    {GL_INT_VEC3, 12},
        {GL_FLOAT_VEC4, 16}, {GL_INT_VEC4, 16},     {GL_FLOAT_MAT2, 16}, {GL_FLOAT_MAT3, 36},    {GL_FLOAT_MAT4, 64},
        // Not listed.
        {GL_HALF_FLOAT, 0},  {GL_BOOL, 0},          {GL_DOUBLE_VEC2, 0}, {0, 0},
    };
    for (const auto& c : cases) {
        // The failing type is printed in hex.
        EXPECT_EQ(sizeOfGLFormat(c.type), c.bytes) << std::hex << c.type;
    }
}

} // namespace
} // namespace Tarrow
