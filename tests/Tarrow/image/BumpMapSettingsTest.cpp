// The bump-map records read from and written to Any text.
#include <Tarrow/image/BumpMapPreprocess.h>
#include <Tarrow/image/BumpMapSettings.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/ParseError.h>

#include <gtest/gtest.h>

using namespace Tarrow;

// The first case shows the defaults that a missing key leaves: scale 0.001, bias 0 and iterations
// 1. The iteration count is rounded to the nearest whole number, so 2.6 gives 3 and 2.4 gives 2,
// and a negative count such as -4 reads as 0. The last case shows that key names match in any mix
// of upper and lower case.
TEST(BumpMapSettings, readsKeysInAnyCaseAndRoundsIterations) {
    struct Case {
        const char* text;
        float scale, bias;
        int iterations;
    };
    const Case cases[] = {
        {"BumpMap::Settings{}", 0.001f, 0.0f, 1},
        {"BumpMap::Settings{ iterations = 2.6 }", 0.001f, 0.0f, 3},
        {"BumpMap::Settings{ iterations = 2.4 }", 0.001f, 0.0f, 2},
        {"BumpMap::Settings{ iterations = -4 }", 0.001f, 0.0f, 0},
        {"BumpMap::Settings{ Iterations = 5; SCALE = 0.25; Bias = -0.5 }", 0.25f, -0.5f, 5},
    };
    for (const Case& c : cases) {
        const BumpMapSettings settings(Any::fromString(c.text));
        // The case text streamed after each check names the row that failed.
        EXPECT_EQ(settings.scale, c.scale) << c.text;
        EXPECT_EQ(settings.bias, c.bias) << c.text;
        EXPECT_EQ(settings.iterations, c.iterations) << c.text;
    }
}

// Each text must throw ParseError: an unknown key, a record name other than BumpMap::Settings, or
// a string where a number belongs. The empty messagePart of the last row checks only the exception
// type, because find("") always returns 0.
TEST(BumpMapSettings, rejectsOtherKeysNamesAndTypes) {
    struct Case {
        const char* text;
        const char* messagePart;
    };
    const Case cases[] = {
        {"BumpMap::Settings{ steps = 3 }", "Illegal key: steps"},
        {"BumpMapSettings{ scale = 1 }", "BumpMap::Settings"},
        {"BumpMap::Settings{ scale = \"big\" }", ""},
    };
    for (const Case& c : cases) {
        try {
            const BumpMapSettings settings(Any::fromString(c.text));
            // This line runs only when the constructor accepted text that it should have refused.
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const ParseError& error) {
            EXPECT_NE(error.message.find(c.messagePart), std::string::npos) << error.message;
        }
    }
}

TEST(BumpMapSettings, writtenFormReadsBack) {
    BumpMapSettings settings;
    settings.scale = 0.125f;
    settings.bias = -0.25f;
    settings.iterations = 7;
    // toAny must write the name BumpMap::Settings, which is the only record name the reader above
    // accepts. The equality after unparse and fromString relies on operator== comparing all three
    // fields.
    const Any any = settings.toAny();
    EXPECT_EQ(any.name(), "BumpMap::Settings");
    EXPECT_EQ(BumpMapSettings(Any::fromString(any.unparse())), settings);
}

TEST(BumpMapPreprocess, readsKeysInAnyCaseWithoutAName) {
    // Unlike Settings, the preprocess reader accepts an unnamed "{}" and gives the defaults
    // checked below.
    const BumpMapPreprocess defaults(Any::fromString("{}"));
    EXPECT_EQ(defaults, BumpMapPreprocess());
    EXPECT_FALSE(defaults.lowPassFilter);
    EXPECT_EQ(defaults.zExtentPixels, -0.02f);
    EXPECT_FALSE(defaults.scaleZByNz);

    const BumpMapPreprocess read(
        Any::fromString("BumpMapPreprocess{ LOWPASSFILTER = true; zextentpixels = 3.5; scaleZByNz = true }"));
    EXPECT_TRUE(read.lowPassFilter);
    EXPECT_EQ(read.zExtentPixels, 3.5f);
    EXPECT_TRUE(read.scaleZByNz);
    EXPECT_EQ(BumpMapPreprocess(Any::fromString(read.toAny().unparse())), read);
}

TEST(BumpMapPreprocess, rejectsOtherKeysAndTypes) {
    EXPECT_THROW(BumpMapPreprocess(Any::fromString("{ lowPass = true }")), ParseError);
    // A boolean field refuses a number, so 1 does not read as true.
    EXPECT_THROW(BumpMapPreprocess(Any::fromString("{ lowPassFilter = 1 }")), ParseError);
    try {
        BumpMapPreprocess(Any::fromString("{ zExtent = 1 }"));
        ADD_FAILURE();
    } catch (const ParseError& error) {
        // The message must repeat the unknown key exactly as it was written.
        EXPECT_NE(error.message.find("Illegal key: zExtent"), std::string::npos) << error.message;
    }
}
