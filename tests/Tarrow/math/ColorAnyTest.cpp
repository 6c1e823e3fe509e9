// The text forms of Color3 and Color4 under their physical names.
#include <Tarrow/math/Color3.h>
#include <Tarrow/math/Color4.h>

#include "anyReading.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarrow;
using namespace TarrowTest;

namespace {

// This is the expected tail of the message when a name matches none of the Color3 forms; it is
// shared by the wrong-case, Color4 and bare-string inputs below.
const char* const color3Names = "Name must be Color3, Power3, Radiance3, or Irradiance3, or Energy3, or Radiosity3, "
                                "or Biradiance3";

} // namespace

// Every physical name reads as a Color3, and a single argument fills all three channels. In the
// table form keys match regardless of case (R is taken as r), and missing keys are zero.
TEST(ColorAny, color3Forms) {
    struct Case {
        const char* text;
        Color3 expected;
    };
    // Color3Extra(0.25) reads like Color3(0.25), so only the start of the name is checked.
    const Case cases[] = {
        {"Color3(1, 0, 0)", Color3::red()},
        {"Radiance3(0.5)", Color3(0.5f, 0.5f, 0.5f)},
        {"Power3(1, 2, 30)", Color3(1, 2, 30)},
        {"Irradiance3::one()", Color3::one()},
        {"Energy3::zero()", Color3::zero()},
        {"Color3::fromARGB(4281558681)", Color3::fromARGB(0xFF336699)},
        {"Radiosity3::fromARGB(0x336699)", Color3::fromARGB(0x336699)},
        {"Biradiance3::fromASRGB(4286611584)", Color3::fromASRGB(0xFF808080)},
        {"Color3 { R = 1; g = 0.5 }", Color3(1, 0.5f, 0)},
        {"Color3Extra(0.25)", Color3(0.25f)},  // a prefix test
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readFromText<Color3>(c.text), c.expected) << c.text;
    }
    // The bytes 0x33, 0x66 and 0x99 are 51, 102 and 153; divided by 255 they give 0.2, 0.4 and
    // 0.6.
    const Color3 packed = readFromText<Color3>("Color3::fromARGB(4281558681)");
    EXPECT_FLOAT_EQ(packed.r, 0.2f);
    EXPECT_FLOAT_EQ(packed.g, 0.4f);
    EXPECT_FLOAT_EQ(packed.b, 0.6f);

    // Constructor names after :: are case-sensitive (ONE is rejected), and white is not a
    // constructor. Lower-case color3 and Color4 fail the name check, and a bare string fails
    // before any name is read.
    const ErrorCase errors[] = {
        {"Color3::one(1)", contentsOf("Color3::one") + "Size must be 0"},
        {"Color3(1, 2)", contentsOf("Color3") + "Size must be 3"},
        {"Color3 { }", contentsOf("Color3") + "Size must be 3"},  // empty brackets read as an array
        {"Color3::white()", contentsOf("Color3::white") + "Expected Color3 constructor"},
        {"Color3::ONE()", contentsOf("Color3::ONE") + "Expected Color3 constructor"},
        {"Color3 { alpha = 1 }", contentsOf("Color3") + "Illegal key: alpha"},
        {"color3(1, 0, 0)", contentsOf("color3") + color3Names},
        {"Color4(1, 0, 0, 1)", contentsOf("Color4") + color3Names},
        {"\"red\"", std::string("Parse error: ") + color3Names},
    };
    for (const ErrorCase& c : errors) {
        EXPECT_EQ(readErrorFromText<Color3>(c.text), c.message) << c.text;
    }
}

// A failed assignment throws ParseError and leaves the target at its previous value. toAny writes
// the name Color3 and survives a text round trip.
TEST(ColorAny, color3AssignmentLeavesTheTargetOnFailure) {
    Color3 target(0.1f, 0.2f, 0.3f);
    target = Any::fromString("Color3(1, 2, 3)");
    EXPECT_EQ(target, Color3(1, 2, 3));
    EXPECT_THROW(target = Any::fromString("Color3(4, 5)"), ParseError);
    EXPECT_EQ(target, Color3(1, 2, 3));
    EXPECT_EQ(Color3(Color3(0.25f, -1, 8).toAny()), Color3(0.25f, -1, 8));
    EXPECT_EQ(Color3(0.25f, -1, 8).toAny().name(), "Color3");
    EXPECT_EQ(readFromText<Color3>(Color3(0.1f, 0.7f, 3).toAny().unparse()), Color3(0.1f, 0.7f, 3));
}

// Elements past four are ignored, and missing table keys, alpha included, read as 0. Any Color3
// form gives alpha 1, and the top byte 0x80 = 128 becomes alpha 128/255.
TEST(ColorAny, color4Forms) {
    struct Case {
        const char* text;
        Color4 expected;
    };
    const Case cases[] = {
        {"Color4(1, 0.5, 0.25, 0.75)", Color4(1, 0.5f, 0.25f, 0.75f)},
        {"Color4(1, 2, 3, 4, 5)", Color4(1, 2, 3, 4)},  // further elements ignored
        {"Color4 { r = 1 }", Color4(1, 0, 0, 0)},
        {"Color4 { a = 0.5; b = 1 }", Color4(0, 0, 1, 0.5f)},
        {"Color3(1, 0, 0)", Color4(1, 0, 0, 1)},
        {"Radiance3::fromARGB(16744448)", Color4(Color3::fromARGB(16744448), 1)},
        {"Power3(2)", Color4(2, 2, 2, 1)},
        {"Color4::fromARGB(2164195328)", Color4(1, 0, 0, 0.50196081f)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readFromText<Color4>(c.text), c.expected) << c.text;
    }

    // Three elements fail while reading index 3. Unlike Color3, Color4 table keys are
    // case-sensitive, so R is left unread. Method names must be exactly fromARGB.
    const ErrorCase errors[] = {
        {"Color4(1, 0, 0)", "Index out of bounds: index = 3, array size = 3"},
        {"color4(1, 0, 0, 1)",
         contentsOf("color4") + "Name must be Color, Power, Radiance, or Irradiance, or Energy, or Radiosity, or Biradiance"},
        {"Color4 { R = 1 }", "Parse error: Unread Any table key \"R\""},
        {"ColorX { r = 1 }", contentsOf("ColorX") + "Name must be Color4"},
        {"Color4::fromRGBA(1)", contentsOf("Color4::fromRGBA") + "Name must be Color4::fromARGB"},
        {"Color3(1, 2)", contentsOf("Color3") + "Size must be 3"},
    };
    for (const ErrorCase& c : errors) {
        EXPECT_EQ(readErrorFromText<Color4>(c.text), c.message) << c.text;
    }
}
