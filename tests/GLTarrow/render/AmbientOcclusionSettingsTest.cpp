// The ambient-occlusion settings record: its text form with the second key names, integer
// rounding, the clamps that keep table indices in range, and the spiral-turn table.
#include <GLTarrow/render/AmbientOcclusionSettings.h>

#include "settingsReading.h"

#include <gtest/gtest.h>

using namespace Tarrow;
using namespace TarrowTest;

// Reading an empty table must give exactly the default-constructed record; each default is also
// checked by value so that a changed default is noticed even where both sides would move together.
TEST(AmbientOcclusionSettings, emptyTableGivesDefaultsAndWritesThirteenKeys) {
    const AmbientOcclusionSettings settings = readSettings<AmbientOcclusionSettings>("AmbientOcclusionSettings{}");
    EXPECT_EQ(settings, AmbientOcclusionSettings());
    EXPECT_EQ(settings.radius, 1.5f);
    EXPECT_EQ(settings.bias, 0.012f);
    EXPECT_EQ(settings.intensity, 1.0f);
    EXPECT_EQ(settings.numSamples, 19);
    EXPECT_EQ(settings.edgeSharpness, 1.0f);
    EXPECT_EQ(settings.blurStepSize, 2);
    EXPECT_EQ(settings.blurRadius, 4);
    // All four flags default to false, while enabled, checked below, defaults to true.
    EXPECT_FALSE(settings.useNormalsInBlur || settings.monotonicallyDecreasingBilateralWeights ||
                 settings.useDepthPeelBuffer || settings.useNormalBuffer);
    EXPECT_EQ(settings.depthPeelSeparationHint, 0.001f);
    EXPECT_TRUE(settings.enabled);

    // Writing the defaults still emits every key: the expected list names all thirteen fields, so
    // a field skipped when its value is the default would fail here.
    const Any any = settings.toAny();
    EXPECT_EQ(any.name(), "AmbientOcclusionSettings");
    EXPECT_EQ(keysOf(any), "bias blurRadius blurStepSize depthPeelSeparationHint edgeSharpness enabled intensity "
                           "monotonicallyDecreasingBilateralWeights numSamples radius useDepthPeelBuffer "
                           "useNormalBuffer useNormalsInBlur");
}

// Every field is moved off its default, so a field that is lost on writing or reading would come
// back as the default and break the equality.
TEST(AmbientOcclusionSettings, writtenFormReadsBackEqual) {
    AmbientOcclusionSettings settings;
    settings.radius = 0.75f;
    settings.bias = 0.02f;
    settings.intensity = 2.0f;
    settings.numSamples = 11;
    settings.edgeSharpness = 0.5f;
    settings.blurStepSize = 3;
    settings.blurRadius = 6;
    settings.useNormalsInBlur = true;
    settings.monotonicallyDecreasingBilateralWeights = true;
    settings.useDepthPeelBuffer = true;
    settings.useNormalBuffer = true;
    settings.depthPeelSeparationHint = 0.5f;
    settings.enabled = false;
    // The record goes through its text form (unparse) and is parsed again, not just compared as an
    // Any.
    EXPECT_EQ(readSettings<AmbientOcclusionSettings>(settings.toAny().unparse()), settings);
}

// samples is a second name for numSamples, and blurStride one for blurStepSize; when both names
// appear, the second name's value is kept whatever the order. The columns a case does not touch
// expect the defaults 19, 2 and 4.
TEST(AmbientOcclusionSettings, secondNamesWinAndIntegersRoundHalfUp) {
    const struct {
        const char* body;
        int numSamples;
        int blurStepSize;
        int blurRadius;
    } cases[] = {
        {"numSamples = 11; samples = 23", 23, 2, 4},
        {"blurStride = 3", 19, 3, 4},
        {"blurStepSize = 5; blurStride = 1", 19, 1, 4},
        {"numSamples = 12.5", 13, 2, 4},
        {"numSamples = 12.4", 12, 2, 4},
        // Out-of-table values are clamped when read.
        {"numSamples = -3", 0, 2, 4},
        {"blurRadius = 9", 19, 2, 6},
        {"blurRadius = -2", 19, 2, 0},
    };
    // Each body is wrapped in the table name and braces, e.g. "AmbientOcclusionSettings{
    // blurStride = 3 }".
    for (const auto& c : cases) {
        const AmbientOcclusionSettings settings =
            readSettings<AmbientOcclusionSettings>(std::string("AmbientOcclusionSettings{ ") + c.body + " }");
        // Streaming the body labels a failure with the case that caused it.
        EXPECT_EQ(settings.numSamples, c.numSamples) << c.body;
        EXPECT_EQ(settings.blurStepSize, c.blurStepSize) << c.body;
        EXPECT_EQ(settings.blurRadius, c.blurRadius) << c.body;
    }
}

// Four inputs that must fail: an unknown key, a wrong table name, a number where a bool is needed,
// and parentheses instead of a table.
TEST(AmbientOcclusionSettings, rejectsWrongNamesKeysAndTypes) {
    EXPECT_EQ(readSettingsError<AmbientOcclusionSettings>("AmbientOcclusionSettings{ sampleCount = 3 }"),
              "Parse error: Unread Any table key \"sampleCount\"");
    EXPECT_EQ(readSettingsError<AmbientOcclusionSettings>("AOSettings{}"),
              "Parse error while reading the contents of AOSettings: Name must be AmbientOcclusionSettings");
    // These two only need to fail in some way, so they are compared against the no-error text
    // rather than a message.
    EXPECT_NE(readSettingsError<AmbientOcclusionSettings>("AmbientOcclusionSettings{ enabled = 1 }"), "no error");
    EXPECT_NE(readSettingsError<AmbientOcclusionSettings>("AmbientOcclusionSettings(1)"), "no error");
}

// numSpiralTurns looks the count up in a table: 19 gives 7 and 99 gives 29. Counts past the end,
// 100 and 1000 here, both give 5779, and -5 gives 1, as 0 does.
TEST(AmbientOcclusionSettings, spiralTurnsComeFromTheTable) {
    const struct {
        int numSamples;
        int turns;
    } cases[] = {{0, 1}, {19, 7}, {45, 19}, {94, 39}, {99, 29}, {100, 5779}, {1000, 5779}, {-5, 1}};
    for (const auto& c : cases) {
        AmbientOcclusionSettings settings;
        settings.numSamples = c.numSamples;
        EXPECT_EQ(settings.numSpiralTurns(), c.turns) << c.numSamples;
    }
}

// Every entry is checked: a wrong turn count bunches the taps of that sample count into streaks.
TEST(AmbientOcclusionSettings, everySampleCountHasItsSpiralTurns) {
    // The row is the tens digit and the column the units digit: 45 reads row 4, column 5, giving
    // 19, and 94 reads row 9, column 4, giving 39, matching the spot checks above.
    const int expected[10][10] = {
        {1, 1, 1, 2, 3, 2, 5, 2, 3, 2},         {3, 3, 5, 5, 3, 4, 7, 5, 5, 7},
        {9, 8, 5, 5, 7, 7, 7, 8, 5, 8},         {11, 12, 7, 10, 13, 8, 11, 8, 7, 14},
        {11, 11, 13, 12, 13, 19, 17, 13, 11, 18}, {19, 11, 11, 14, 17, 21, 15, 16, 17, 18},
        {13, 17, 11, 17, 19, 18, 25, 18, 19, 19}, {29, 21, 19, 27, 31, 29, 21, 18, 17, 29},
        {31, 31, 23, 18, 25, 26, 25, 23, 19, 34}, {19, 27, 21, 25, 39, 29, 17, 21, 27, 29},
    };
    // One record is reused, since numSamples is the only input that changes between iterations.
    AmbientOcclusionSettings settings;
    for (int samples = 0; samples < 100; ++samples) {
        settings.numSamples = samples;
        EXPECT_EQ(settings.numSpiralTurns(), expected[samples / 10][samples % 10]) << samples;
    }
}

// Above, all four flags are set together: a flag written from or read into its neighbour would pass.
TEST(AmbientOcclusionSettings, eachFieldIsReadAndWrittenUnderItsOwnKey) {
    using S = AmbientOcclusionSettings;
    using Field = SingleField<S>;
    // Each entry gives a key, the Any written for the default, a non-default Any, and a lambda
    // that applies that same value to a default record. Every new value differs from its default,
    // so a change made under the wrong key shows.
    expectEachFieldReadAndWrittenOnItsOwn<S>(
        "AmbientOcclusionSettings",
        {
            Field{"enabled", Any(true), Any(false), [](S& s) { s.enabled = false; }},
            Field{"intensity", Any(1.0), Any(2.5), [](S& s) { s.intensity = 2.5f; }},
            Field{"radius", Any(1.5), Any(0.75), [](S& s) { s.radius = 0.75f; }},
            Field{"bias", Any(0.012f), Any(0.25), [](S& s) { s.bias = 0.25f; }},
            Field{"numSamples", Any(19), Any(11), [](S& s) { s.numSamples = 11; }},
            Field{"edgeSharpness", Any(1.0), Any(0.5), [](S& s) { s.edgeSharpness = 0.5f; }},
            Field{"blurStepSize", Any(2), Any(3), [](S& s) { s.blurStepSize = 3; }},
            Field{"blurRadius", Any(4), Any(1), [](S& s) { s.blurRadius = 1; }},
            Field{"useNormalsInBlur", Any(false), Any(true), [](S& s) { s.useNormalsInBlur = true; }},
            Field{"monotonicallyDecreasingBilateralWeights", Any(false), Any(true),
                  [](S& s) { s.monotonicallyDecreasingBilateralWeights = true; }},
            Field{"useDepthPeelBuffer", Any(false), Any(true), [](S& s) { s.useDepthPeelBuffer = true; }},
            Field{"useNormalBuffer", Any(false), Any(true), [](S& s) { s.useNormalBuffer = true; }},
            Field{"depthPeelSeparationHint", Any(0.001f), Any(0.5), [](S& s) { s.depthPeelSeparationHint = 0.5f; }},
        });
}
