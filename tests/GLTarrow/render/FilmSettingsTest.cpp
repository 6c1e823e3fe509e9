// The film settings record: defaults with the Identity tone curve, its text form both ways (tone
// curve included), the errors of that form and the five tone-curve presets.
#include <GLTarrow/render/FilmSettings.h>

#include "settingsReading.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tarrow;
using namespace TarrowTest;

namespace {

// Copies the array's elements into a std::vector, so EXPECT_EQ can compare whole sequences and
// print both sides when they differ.
std::vector<float> values(const Array<float>& array) {
    return std::vector<float>(array.begin(), array.end());
}

} // namespace

// An empty table must read back equal to a default-constructed record. The checks below fix each
// default one by one, so changing a default in the class also means changing this test.
TEST(FilmSettings, emptyTableGivesDefaultsWithTheIdentityCurve) {
    const FilmSettings settings = readSettings<FilmSettings>("FilmSettings{}");
    EXPECT_EQ(settings, FilmSettings());
    EXPECT_EQ(settings.gamma(), 2.2f);
    EXPECT_EQ(settings.sensitivity(), 1.0f);
    EXPECT_EQ(settings.bloomStrength(), 0.2f);
    EXPECT_EQ(settings.bloomRadiusFraction(), 0.009f);
    EXPECT_TRUE(settings.antialiasingEnabled());
    EXPECT_EQ(settings.antialiasingFilterRadius(), 0.0f);
    EXPECT_EQ(settings.vignetteTopStrength(), 0.5f);
    EXPECT_EQ(settings.vignetteBottomStrength(), 0.05f);
    EXPECT_EQ(settings.vignetteSizeFraction(), 0.17f);
    EXPECT_EQ(settings.debugZoom(), 1);
    const Spline<float>& curve = settings.toneCurve();
    // The Identity curve has five knots, and each control equals its time, so every input maps to
    // itself.
    EXPECT_EQ(values(curve.time), (std::vector<float>{0.0f, 0.1f, 0.2f, 0.5f, 1.0f}));
    EXPECT_EQ(values(curve.control), values(curve.time));
    EXPECT_EQ(curve.extrapolationMode, SplineExtrapolationMode::LINEAR);
    EXPECT_EQ(curve.interpolationMode, SplineInterpolationMode::CUBIC);
    EXPECT_EQ(curve.finalInterval, -1.0f);

    // The expected key list is in alphabetical order and includes fields left at their defaults. A
    // new field in the written form must be added to this string.
    const Any any = settings.toAny();
    EXPECT_EQ(any.name(), "FilmSettings");
    EXPECT_EQ(keysOf(any), "antialiasingEnabled antialiasingFilterRadius bloomRadiusFraction bloomStrength debugZoom "
                           "gamma sensitivity toneCurve vignetteBottomStrength vignetteSizeFraction "
                           "vignetteTopStrength");
    EXPECT_EQ(any["toneCurve"].name(), "Spline");
    EXPECT_EQ(keysOf(any["toneCurve"]), "control extrapolationMode finalInterval interpolationMode time");
}

// Every field is moved off its default before the record is written, unparsed and read back.
// Equality then shows the text form carries each field, including the curve's finalInterval.
TEST(FilmSettings, writtenFormReadsBackEqualWithItsCurve) {
    FilmSettings settings;
    settings.setGamma(2.0f);
    settings.setSensitivity(1.5f);
    settings.setBloomStrength(0.0f);
    settings.setBloomRadiusFraction(0.02f);
    settings.setAntialiasingEnabled(false);
    settings.setAntialiasingFilterRadius(1.25f);
    settings.setVignetteTopStrength(0.25f);
    settings.setVignetteBottomStrength(0.5f);
    settings.setVignetteSizeFraction(0.3f);
    settings.setDebugZoom(4);
    settings.setContrastToneCurve();
    // This is set after the preset because the presets reset finalInterval to -1, as the presets
    // test shows.
    settings.toneCurve().finalInterval = 0.5f;
    const FilmSettings read = readSettings<FilmSettings>(settings.toAny().unparse());
    EXPECT_EQ(read, settings);
    // 0.519148 is the third control of the Contrast preset, the same value as in the preset table
    // below.
    EXPECT_EQ(read.toneCurve().control[2], 0.519148f);

    FilmSettings other = settings;
    // Changing a single control value must break equality, so == compares the curve's contents and
    // not only its length.
    other.toneCurve().control[1] = 0.3f;
    EXPECT_NE(other, settings);

    // A curve with a point more is another curve, also when the points both have agree.
    FilmSettings longer = settings;
    longer.toneCurve().time.append(1.5f);
    longer.toneCurve().control.append(1.0f);
    EXPECT_FALSE(settings == longer);
}

// A toneCurve entry replaces the preset curve rather than merging with it. With no time list
// given, the times come out as 0 to 4, one per control. The extrapolation is CYCLIC, not the
// Identity curve's LINEAR. The table is named Curve here, not Spline.
TEST(FilmSettings, toneCurveEntryReplacesTheWholeCurve) {
    const FilmSettings settings =
        readSettings<FilmSettings>("FilmSettings{ toneCurve = Curve{ control = (0, 0.2, 0.5, 0.8, 1) } }");
    const Spline<float>& curve = settings.toneCurve();
    EXPECT_EQ(values(curve.time), (std::vector<float>{0, 1, 2, 3, 4}));
    EXPECT_EQ(values(curve.control), (std::vector<float>{0, 0.2f, 0.5f, 0.8f, 1}));
    EXPECT_EQ(curve.extrapolationMode, SplineExtrapolationMode::CYCLIC);
}

TEST(FilmSettings, rejectsWrongNamesKeysAndTypes) {
    // Error texts are compared exactly, so rewording a parse message breaks these expectations.
    EXPECT_EQ(readSettingsError<FilmSettings>("FilmSettings{ exposure = 2 }"),
              "Parse error: Unread Any table key \"exposure\"");
    EXPECT_EQ(readSettingsError<FilmSettings>("filmSettings{}"),
              "Parse error while reading the contents of filmSettings: Name must be FilmSettings");
    // An unknown key inside the nested curve table is reported the same way as an unknown key at
    // the top level.
    EXPECT_EQ(readSettingsError<FilmSettings>("FilmSettings{ toneCurve = Spline{ knots = (1, 2) } }"),
              "Parse error: Unread Any table key \"knots\"");
    // These two only check that reading fails, by comparing against the helper's text for success.
    EXPECT_NE(readSettingsError<FilmSettings>("FilmSettings{ antialiasingEnabled = \"yes\" }"), "no error");
    EXPECT_NE(readSettingsError<FilmSettings>("FilmSettings{ toneCurve = 1 }"), "no error");
}

// Before each preset is applied, the curve gets a different interpolation, a different
// extrapolation and two extra knots. A pass shows the preset replaces every knot and resets
// extrapolation to LINEAR and finalInterval to -1. The Identity preset is checked after the loop.
TEST(FilmSettings, presetsSetTheirCurves) {
    const struct {
        void (FilmSettings::*apply)();
        std::vector<float> time;
        std::vector<float> control;
    } cases[] = {
        {&FilmSettings::setCelluloidToneCurve, {0, 0.178261f, 0.26087f, 0.665217f, 1},
         {0, 0.0787234f, 0.359574f, 0.723404f, 1}},
        {&FilmSettings::setDesaturateToneCurve, {0, 0.0130435f, 0.130435f, 0.508696f, 1},
         {0, 0.131915f, 0.434043f, 0.734043f, 1}},
        {&FilmSettings::setContrastToneCurve, {0, 0.143478f, 0.443479f, 0.595652f, 1},
         {0, 0.270213f, 0.519148f, 0.851064f, 1}},
        {&FilmSettings::setNegativeToneCurve, {0, 0.1f, 0.2f, 0.5f, 1}, {1, 0.9f, 0.8f, 0.5f, 0}},
    };
    for (const auto& c : cases) {
        FilmSettings settings;
        settings.toneCurve().interpolationMode = SplineInterpolationMode::LINEAR;
        settings.toneCurve().extrapolationMode = SplineExtrapolationMode::CLAMP;
        for (int i = 0; i < 2; ++i) {
            // The two appends put knots at times 2 and 3 with value 0.5, so the default five knots
            // become seven before the preset runs.
            settings.toneCurve().append(float(2 + i), 0.5f);
        }
        (settings.*c.apply)();
        const Spline<float>& curve = settings.toneCurve();
        EXPECT_EQ(values(curve.time), c.time);
        EXPECT_EQ(values(curve.control), c.control);
        EXPECT_EQ(curve.extrapolationMode, SplineExtrapolationMode::LINEAR);
        EXPECT_EQ(curve.finalInterval, -1.0f);
    }

    // Identity keeps the interpolation mode; the text presets set their own.
    FilmSettings settings;
    settings.toneCurve().interpolationMode = SplineInterpolationMode::LINEAR;
    settings.setIdentityToneCurve();
    EXPECT_EQ(settings.toneCurve().interpolationMode, SplineInterpolationMode::LINEAR);
    settings.setCelluloidToneCurve();
    EXPECT_EQ(settings.toneCurve().interpolationMode, SplineInterpolationMode::CUBIC);
}
