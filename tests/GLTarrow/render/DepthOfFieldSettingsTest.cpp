// The lens record: its text form both ways, the signed circle of confusion of both lens models and
// the plane setters that keep the artist planes in order, also for planes read from a file.
#include <GLTarrow/render/DepthOfFieldSettings.h>

#include "settingsReading.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarrow;
using namespace TarrowTest;

namespace {

void expectOrdered(const DepthOfFieldSettings& s) {
    const float d = DepthOfFieldSettings::planeSeparation;
    EXPECT_LE(s.farBlurryPlaneZ(), s.farSharpPlaneZ() - d * 0.999f);
    EXPECT_LE(s.farSharpPlaneZ(), s.nearSharpPlaneZ() - d * 0.999f);
    EXPECT_LE(s.nearSharpPlaneZ(), s.nearBlurryPlaneZ() - d * 0.999f);
}

} // namespace

TEST(DepthOfFieldSettings, emptyTableGivesDefaultsAndWritesAllKeys) {
    const DepthOfFieldSettings settings = readSettings<DepthOfFieldSettings>("DepthOfFieldSettings{}");
    EXPECT_EQ(settings, DepthOfFieldSettings());
    EXPECT_TRUE(settings.enabled());
    EXPECT_EQ(settings.model(), DepthOfFieldModel::NONE);
    EXPECT_EQ(settings.lensRadius(), 0.01f);
    EXPECT_EQ(settings.focusPlaneZ(), -10.0f);
    EXPECT_EQ(settings.nearBlurRadiusFraction(), 0.015f);
    EXPECT_EQ(settings.nearBlurryPlaneZ(), -0.25f);
    EXPECT_EQ(settings.nearSharpPlaneZ(), -1.0f);
    EXPECT_EQ(settings.farSharpPlaneZ(), -40.0f);
    EXPECT_EQ(settings.farBlurryPlaneZ(), -100.0f);
    EXPECT_EQ(settings.farBlurRadiusFraction(), 0.005f);

    const Any any = settings.toAny();
    EXPECT_EQ(any.name(), "DepthOfFieldSettings");
    EXPECT_EQ(keysOf(any), "enabled farBlurRadiusFraction farBlurryPlaneZ farSharpPlaneZ focusPlaneZ lensRadius model "
                           "nearBlurRadiusFraction nearBlurryPlaneZ nearSharpPlaneZ");
    EXPECT_EQ(any["model"].string(), "NONE");
}

TEST(DepthOfFieldSettings, writtenFormReadsBackEqualForEachModel) {
    for (DepthOfFieldModel model : {DepthOfFieldModel::NONE, DepthOfFieldModel::PHYSICAL, DepthOfFieldModel::ARTIST}) {
        DepthOfFieldSettings settings;
        settings.setModel(model);
        settings.setEnabled(false);
        settings.setLensRadius(0.25f);
        settings.setFocusPlaneZ(-3.5f);
        settings.setNearBlurRadiusFraction(0.02f);
        settings.setFarBlurRadiusFraction(0.01f);
        settings.setFarBlurryPlaneZ(-80.0f);
        settings.setFarSharpPlaneZ(-30.0f);
        settings.setNearSharpPlaneZ(-2.0f);
        settings.setNearBlurryPlaneZ(-0.5f);
        const Any any = settings.toAny();
        EXPECT_EQ(any["model"].string(), model.toString());
        EXPECT_EQ(readSettings<DepthOfFieldSettings>(any.unparse()), settings) << model.toString();
    }
}

TEST(DepthOfFieldSettings, modelNamesAreExactAndUnknownOnesMeanNone) {
    const struct {
        const char* name;
        DepthOfFieldModel::Value model;
    } cases[] = {{"PHYSICAL", DepthOfFieldModel::PHYSICAL}, {"ARTIST", DepthOfFieldModel::ARTIST},
                 {"NONE", DepthOfFieldModel::NONE},         {"physical", DepthOfFieldModel::NONE},
                 {"ARTISTS", DepthOfFieldModel::NONE},      {"", DepthOfFieldModel::NONE}};
    for (const auto& c : cases) {
        const DepthOfFieldSettings settings = readSettings<DepthOfFieldSettings>(
            std::string("DepthOfFieldSettings{ model = \"") + c.name + "\" }");
        EXPECT_EQ(settings.model(), c.model) << c.name;
    }
}

TEST(DepthOfFieldSettings, rejectsWrongNamesKeysAndTypes) {
    EXPECT_EQ(readSettingsError<DepthOfFieldSettings>("DepthOfFieldSettings{ focusDistance = 3 }"),
              "Parse error: Unread Any table key \"focusDistance\"");
    EXPECT_EQ(readSettingsError<DepthOfFieldSettings>("DoFSettings{}"),
              "Parse error while reading the contents of DoFSettings: Name must be DepthOfFieldSettings");
    EXPECT_NE(readSettingsError<DepthOfFieldSettings>("DepthOfFieldSettings{ lensRadius = \"wide\" }"), "no error");
    EXPECT_NE(readSettingsError<DepthOfFieldSettings>("DepthOfFieldSettings{ model = 1 }"), "no error");
}

TEST(DepthOfFieldSettings, artistCircleOfConfusionAtAThousandPixels) {
    DepthOfFieldSettings settings;
    settings.setModel(DepthOfFieldModel::ARTIST);
    const struct {
        float z;
        float radius;
    } cases[] = {{-0.1f, -15.0f}, {-0.25f, -15.0f}, {-0.625f, -7.5f}, {-1.0f, 0.0f},   {-10.0f, 0.0f},
                 {-40.0f, 0.0f},  {-70.0f, -2.5f},  {-100.0f, -5.0f}, {-500.0f, -5.0f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(settings.circleOfConfusionRadiusPixels(c.z, -500.0f, 1000.0f), c.radius, 1e-4f) << c.z;
    }
}

TEST(DepthOfFieldSettings, physicalCircleOfConfusionChangesSignAtFocus) {
    DepthOfFieldSettings settings;
    settings.setModel(DepthOfFieldModel::PHYSICAL);
    const float scale = -640.0f;
    EXPECT_EQ(settings.circleOfConfusionRadiusPixels(-10.0f, scale, 1280.0f), 0.0f);
    // Nearer than focus: positive, growing toward the camera.
    const float at5 = settings.circleOfConfusionRadiusPixels(-5.0f, scale, 1280.0f);
    const float at1 = settings.circleOfConfusionRadiusPixels(-1.0f, scale, 1280.0f);
    EXPECT_GT(at5, 0.0f);
    EXPECT_GT(at1, at5);
    // r = -((z - f) L / f / z) s: at z = -5, -((5) 0.01 / -10 / -5) (-640) = 0.64.
    EXPECT_NEAR(at5, 0.64f, 1e-5f);
    // Beyond focus: negative.
    EXPECT_LT(settings.circleOfConfusionRadiusPixels(-20.0f, scale, 1280.0f), 0.0f);
    EXPECT_NEAR(settings.circleOfConfusionRadiusPixels(-20.0f, scale, 1280.0f), -0.32f, 1e-5f);

    settings.setModel(DepthOfFieldModel::NONE);
    EXPECT_EQ(settings.circleOfConfusionRadiusPixels(-1.0f, scale, 1280.0f), 0.0f);
}

TEST(DepthOfFieldSettings, planeSettersPushTheFartherPlanesAlong) {
    DepthOfFieldSettings settings;
    settings.setNearSharpPlaneZ(-50.0f);
    EXPECT_EQ(settings.nearBlurryPlaneZ(), -0.25f);
    EXPECT_EQ(settings.nearSharpPlaneZ(), -50.0f);
    EXPECT_FLOAT_EQ(settings.farSharpPlaneZ(), -50.001f);
    EXPECT_EQ(settings.farBlurryPlaneZ(), -100.0f);

    settings.setFarBlurryPlaneZ(-0.5f);
    EXPECT_EQ(settings.farBlurryPlaneZ(), -0.5f);
    EXPECT_FLOAT_EQ(settings.farSharpPlaneZ(), -0.499f);
    EXPECT_FLOAT_EQ(settings.nearSharpPlaneZ(), -0.498f);
    EXPECT_EQ(settings.nearBlurryPlaneZ(), -0.25f);
    expectOrdered(settings);

    settings.setNearBlurryPlaneZ(-200.0f);
    EXPECT_EQ(settings.nearBlurryPlaneZ(), -200.0f);
    expectOrdered(settings);
    settings.setFarSharpPlaneZ(10.0f);
    EXPECT_EQ(settings.farSharpPlaneZ(), 10.0f);
    expectOrdered(settings);
    // A near sharp plane moved past the near blurry one takes it along, one separation nearer.
    settings.setNearSharpPlaneZ(20.0f);
    EXPECT_FLOAT_EQ(settings.nearBlurryPlaneZ(), 20.001f);
}

// Each setter from the default planes, once moving its plane past the neighbour on one side and once
// past the other: the planes it passes are pushed along one separation apart, the rest stay.
TEST(DepthOfFieldSettings, eachPlaneSetterPushesThePlanesItPassesAndNoOthers) {
    using S = DepthOfFieldSettings;
    const struct {
        const char* what;
        void (S::*set)(float);
        float z;
        float nearBlurry, nearSharp, farSharp, farBlurry;
    } cases[] = {
        {"near blurry far out", &S::setNearBlurryPlaneZ, -120.0f, -120.0f, -120.001f, -120.002f, -120.003f},
        {"near blurry nearer", &S::setNearBlurryPlaneZ, -0.125f, -0.125f, -1.0f, -40.0f, -100.0f},
        {"near sharp near", &S::setNearSharpPlaneZ, -0.125f, -0.124f, -0.125f, -40.0f, -100.0f},
        {"near sharp far out", &S::setNearSharpPlaneZ, -150.0f, -0.25f, -150.0f, -150.001f, -150.002f},
        {"far sharp far out", &S::setFarSharpPlaneZ, -150.0f, -0.25f, -1.0f, -150.0f, -150.001f},
        {"far sharp near", &S::setFarSharpPlaneZ, -0.125f, -0.123f, -0.124f, -0.125f, -100.0f},
        {"far blurry near", &S::setFarBlurryPlaneZ, -0.125f, -0.122f, -0.123f, -0.124f, -0.125f},
        {"far blurry nearer", &S::setFarBlurryPlaneZ, -30.0f, -0.25f, -1.0f, -29.999f, -30.0f},
    };
    for (const auto& c : cases) {
        S settings;
        (settings.*c.set)(c.z);
        EXPECT_FLOAT_EQ(settings.nearBlurryPlaneZ(), c.nearBlurry) << c.what;
        EXPECT_FLOAT_EQ(settings.nearSharpPlaneZ(), c.nearSharp) << c.what;
        EXPECT_FLOAT_EQ(settings.farSharpPlaneZ(), c.farSharp) << c.what;
        EXPECT_FLOAT_EQ(settings.farBlurryPlaneZ(), c.farBlurry) << c.what;
    }
}

TEST(DepthOfFieldSettings, planesReadOutOfOrderAreOrderedByTheSetters) {
    // Planes later in the table win, as when they are set one by one in the editor.
    const DepthOfFieldSettings crossed = readSettings<DepthOfFieldSettings>(
        "DepthOfFieldSettings{ model = \"ARTIST\"; nearBlurryPlaneZ = -5; nearSharpPlaneZ = -2; "
        "farSharpPlaneZ = -60; farBlurryPlaneZ = -50 }");
    expectOrdered(crossed);
    EXPECT_EQ(crossed.farBlurryPlaneZ(), -50.0f);
    EXPECT_FLOAT_EQ(crossed.farSharpPlaneZ(), -49.999f);
    EXPECT_EQ(crossed.nearSharpPlaneZ(), -2.0f);
    EXPECT_FLOAT_EQ(crossed.nearBlurryPlaneZ(), -1.999f);

    // A plane given alone that passes a default plane pushes the defaults, not itself.
    const DepthOfFieldSettings pushed =
        readSettings<DepthOfFieldSettings>("DepthOfFieldSettings{ farSharpPlaneZ = -0.5 }");
    expectOrdered(pushed);
    EXPECT_EQ(pushed.farSharpPlaneZ(), -0.5f);
    EXPECT_EQ(pushed.farBlurryPlaneZ(), -100.0f);

    // Ordered planes are kept exactly.
    const DepthOfFieldSettings ordered = readSettings<DepthOfFieldSettings>(
        "DepthOfFieldSettings{ nearBlurryPlaneZ = -50; nearSharpPlaneZ = -60; farSharpPlaneZ = -70; "
        "farBlurryPlaneZ = -80 }");
    EXPECT_EQ(ordered.nearBlurryPlaneZ(), -50.0f);
    EXPECT_EQ(ordered.nearSharpPlaneZ(), -60.0f);
    EXPECT_EQ(ordered.farSharpPlaneZ(), -70.0f);
    EXPECT_EQ(ordered.farBlurryPlaneZ(), -80.0f);
}

// One field at a time; the planes are each moved without passing a neighbour.
TEST(DepthOfFieldSettings, eachFieldIsReadAndWrittenUnderItsOwnKey) {
    using S = DepthOfFieldSettings;
    using Field = SingleField<S>;
    expectEachFieldReadAndWrittenOnItsOwn<S>(
        "DepthOfFieldSettings",
        {
            Field{"enabled", Any(true), Any(false), [](S& s) { s.setEnabled(false); }},
            Field{"model", Any("NONE"), Any("PHYSICAL"), [](S& s) { s.setModel(DepthOfFieldModel::PHYSICAL); }},
            Field{"lensRadius", Any(0.01f), Any(0.25), [](S& s) { s.setLensRadius(0.25f); }},
            Field{"focusPlaneZ", Any(-10.0), Any(-3.5), [](S& s) { s.setFocusPlaneZ(-3.5f); }},
            Field{"nearBlurRadiusFraction", Any(0.015f), Any(0.0625), [](S& s) { s.setNearBlurRadiusFraction(0.0625f); }},
            Field{"nearBlurryPlaneZ", Any(-0.25), Any(-0.5), [](S& s) { s.setNearBlurryPlaneZ(-0.5f); }},
            Field{"nearSharpPlaneZ", Any(-1.0), Any(-2.0), [](S& s) { s.setNearSharpPlaneZ(-2.0f); }},
            Field{"farSharpPlaneZ", Any(-40.0), Any(-50.0), [](S& s) { s.setFarSharpPlaneZ(-50.0f); }},
            Field{"farBlurryPlaneZ", Any(-100.0), Any(-200.0), [](S& s) { s.setFarBlurryPlaneZ(-200.0f); }},
            Field{"farBlurRadiusFraction", Any(0.005f), Any(0.03125), [](S& s) { s.setFarBlurRadiusFraction(0.03125f); }},
        });
}
