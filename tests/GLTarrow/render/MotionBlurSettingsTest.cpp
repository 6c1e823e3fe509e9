// The motion-blur settings record: defaults, its text form both ways and the errors of that form.
#include <GLTarrow/render/MotionBlurSettings.h>

#include "settingsReading.h"

#include <gtest/gtest.h>

using namespace Tarrow;
using namespace TarrowTest;

TEST(MotionBlurSettings, readsKeysOverDefaults) {
    const MotionBlurSettings defaults = readSettings<MotionBlurSettings>("MotionBlurSettings{}");
    // An empty table reads as a default-constructed record, so the defaults checked next are the
    // constructor's too.
    EXPECT_EQ(defaults, MotionBlurSettings());
    EXPECT_FALSE(defaults.enabled());
    EXPECT_EQ(defaults.exposureFraction(), 0.75f);
    EXPECT_EQ(defaults.cameraMotionInfluence(), 0.5f);
    EXPECT_EQ(defaults.maxBlurDiameterFraction(), 0.1f);
    EXPECT_EQ(defaults.numSamples(), 15);

    // Setting only one key must change only that field; comparing whole records catches any other
    // field that moved off its default.
    const MotionBlurSettings onlyEnabled = readSettings<MotionBlurSettings>("MotionBlurSettings{ enabled = true }");
    MotionBlurSettings expected;
    expected.setEnabled(true);
    EXPECT_EQ(onlyEnabled, expected);

    // Every key at a non-default value, so each getter below shows that its key was read rather
    // than left at its default.
    const MotionBlurSettings all = readSettings<MotionBlurSettings>(
        "MotionBlurSettings{ enabled = true; exposureFraction = 0.5; cameraMotionInfluence = 0.25; "
        "maxBlurDiameterFraction = 0.2; numSamples = 16 }");
    EXPECT_EQ(all.exposureFraction(), 0.5f);
    EXPECT_EQ(all.cameraMotionInfluence(), 0.25f);
    EXPECT_EQ(all.maxBlurDiameterFraction(), 0.2f);
    EXPECT_EQ(all.numSamples(), 16);
}

TEST(MotionBlurSettings, writtenFormReadsBackEqual) {
    MotionBlurSettings settings;
    settings.setEnabled(true);
    // A negative exposure fraction is kept as set, not clamped, as the next check shows.
    settings.setExposureFraction(-0.25f);
    settings.setCameraMotionInfluence(0.125f);
    settings.setMaxBlurDiameterFraction(0.3f);
    settings.setNumSamples(9);
    EXPECT_EQ(settings.exposureFraction(), -0.25f);
    const Any any = settings.toAny();
    EXPECT_EQ(any.name(), "MotionBlurSettings");
    // The written table holds these five keys and no others.
    EXPECT_EQ(keysOf(any), "cameraMotionInfluence enabled exposureFraction maxBlurDiameterFraction numSamples");
    // Round trip: the unparsed text must read back into a record equal to the one written.
    EXPECT_EQ(readSettings<MotionBlurSettings>(any.unparse()), settings);
}

TEST(MotionBlurSettings, rejectsWrongNamesKeysAndTypes) {
    // An unknown key is an error, not skipped; the next case shows the record's name is matched
    // with its case.
    EXPECT_EQ(readSettingsError<MotionBlurSettings>("MotionBlurSettings{ samples = 3 }"),
              "Parse error: Unread Any table key \"samples\"");
    EXPECT_EQ(readSettingsError<MotionBlurSettings>("motionBlurSettings{}"),
              "Parse error while reading the contents of motionBlurSettings: Name must be MotionBlurSettings");
    // For a wrong value type or a positional form only that some error comes back is checked, not
    // its wording.
    EXPECT_NE(readSettingsError<MotionBlurSettings>("MotionBlurSettings{ enabled = 3 }"), "no error");
    EXPECT_NE(readSettingsError<MotionBlurSettings>("MotionBlurSettings(1, 2)"), "no error");
}

TEST(MotionBlurSettings, eachFieldIsReadAndWrittenUnderItsOwnKey) {
    using Field = SingleField<MotionBlurSettings>;
    // Each Field names a key, its default and a changed value, and the setter making that change,
    // so every key is checked alone.
    expectEachFieldReadAndWrittenOnItsOwn<MotionBlurSettings>(
        "MotionBlurSettings",
        {
            Field{"enabled", Any(false), Any(true), [](MotionBlurSettings& s) { s.setEnabled(true); }},
            Field{"exposureFraction", Any(0.75), Any(0.25), [](MotionBlurSettings& s) { s.setExposureFraction(0.25f); }},
            Field{"cameraMotionInfluence", Any(0.5), Any(0.125),
                  [](MotionBlurSettings& s) { s.setCameraMotionInfluence(0.125f); }},
            Field{"maxBlurDiameterFraction", Any(0.1f), Any(0.375),
                  [](MotionBlurSettings& s) { s.setMaxBlurDiameterFraction(0.375f); }},
            Field{"numSamples", Any(15), Any(16), [](MotionBlurSettings& s) { s.setNumSamples(16); }},
        });
}
