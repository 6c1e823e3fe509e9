// The lens record: its text form both ways, the signed circle of confusion of both lens models and
// the plane setters that keep the artist planes in order, also for planes read from a file.
#include <GLTarrow/render/DepthOfFieldSettings.h>

#include "settingsReading.h"

#include <ScopedCommonLog.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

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

    // Next to 0 the separation is a float of its own: planes pushed from there lie exactly it apart.
    DepthOfFieldSettings fromZero;
    fromZero.setFarSharpPlaneZ(0.0f);
    EXPECT_EQ(fromZero.nearSharpPlaneZ(), DepthOfFieldSettings::planeSeparation);
    EXPECT_EQ(fromZero.nearBlurryPlaneZ(), 2 * DepthOfFieldSettings::planeSeparation);
    fromZero.setNearBlurryPlaneZ(0.0f);
    EXPECT_EQ(fromZero.nearSharpPlaneZ(), -DepthOfFieldSettings::planeSeparation);
    EXPECT_EQ(fromZero.farSharpPlaneZ(), -2 * DepthOfFieldSettings::planeSeparation);

    // A plane pushed along lands on the nearest float that keeps the separation, never a float past it.
    const auto nearestApart = [](float from, float to) {
        const double d = DepthOfFieldSettings::planeSeparation;
        const float oneStepBack = std::nextafter(to, from);
        return std::fabs(double(to) - double(from)) >= d && std::fabs(double(oneStepBack) - double(from)) < d;
    };
    for (const float z : {-0.1f, -0.125f, -0.5f, -0.875f}) {
        DepthOfFieldSettings pushedNearer;
        pushedNearer.setFarBlurryPlaneZ(z);
        EXPECT_TRUE(nearestApart(z, pushedNearer.farSharpPlaneZ())) << z << " -> " << pushedNearer.farSharpPlaneZ();
        EXPECT_TRUE(nearestApart(pushedNearer.farSharpPlaneZ(), pushedNearer.nearSharpPlaneZ())) << z;
    }
    for (const float z : {-41.5f, -70.0f, -123.456f, -40000.0f}) {
        DepthOfFieldSettings pushedFarther;
        pushedFarther.setNearBlurryPlaneZ(z);
        EXPECT_TRUE(nearestApart(z, pushedFarther.nearSharpPlaneZ())) << z << " -> " << pushedFarther.nearSharpPlaneZ();
        EXPECT_TRUE(nearestApart(pushedFarther.nearSharpPlaneZ(), pushedFarther.farSharpPlaneZ())) << z;
    }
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
    // Planes later in the table win, as when they are set one by one in the editor; each plane
    // moved is logged.
    TarrowTest::ScopedCommonLog log;
    const DepthOfFieldSettings crossed = readSettings<DepthOfFieldSettings>(
        "DepthOfFieldSettings{ model = \"ARTIST\"; nearBlurryPlaneZ = -5; nearSharpPlaneZ = -2; "
        "farSharpPlaneZ = -60; farBlurryPlaneZ = -50 }");
    // (Text read from a string names an abbreviation of it as its file.)
    const std::string moved = " line 1 is out of order with the other planes; using ";
    EXPECT_EQ(log.count("nearBlurryPlaneZ -5 in \"\"DepthOfFie...\"\"" + moved + "-1.999\n"), 1) << log.contents();
    EXPECT_EQ(log.count("farSharpPlaneZ -60 in \"\"DepthOfFie...\"\"" + moved + "-49.999\n"), 1);
    EXPECT_EQ(log.count("out of order"), 2) << "planes kept as given are not logged";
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
    EXPECT_EQ(log.count("out of order"), 2) << "a plane given alone wins, and planes in order stay";

    // Each pair of neighbours read on top of each other, the others in order, is pulled apart.
    const char* const equalPairs[] = {
        "nearBlurryPlaneZ = -1; nearSharpPlaneZ = -1; farSharpPlaneZ = -5; farBlurryPlaneZ = -10",
        "nearBlurryPlaneZ = -1; nearSharpPlaneZ = -5; farSharpPlaneZ = -5; farBlurryPlaneZ = -10",
        "nearBlurryPlaneZ = -1; nearSharpPlaneZ = -5; farSharpPlaneZ = -10; farBlurryPlaneZ = -10",
    };
    for (const char* planes : equalPairs) {
        expectOrdered(readSettings<DepthOfFieldSettings>(std::string("DepthOfFieldSettings{ ") + planes + " }"));
    }
}

namespace {

/** The number under the key of a table, as the float a reader gets from it. */
float writtenPlane(const Any& table, const char* key) {
    return float(table.get(key, Any()).number());
}

void expectPlanesAsWritten(const Any& written, const DepthOfFieldSettings& read) {
    EXPECT_EQ(read.nearBlurryPlaneZ(), writtenPlane(written, "nearBlurryPlaneZ"));
    EXPECT_EQ(read.nearSharpPlaneZ(), writtenPlane(written, "nearSharpPlaneZ"));
    EXPECT_EQ(read.farSharpPlaneZ(), writtenPlane(written, "farSharpPlaneZ"));
    EXPECT_EQ(read.farBlurryPlaneZ(), writtenPlane(written, "farBlurryPlaneZ"));
}

} // namespace

TEST(DepthOfFieldSettings, planesInOrderReadBackExactlyAsWritten) {
    // Neighbours written exactly the separation apart read as the nearest floats, a rounding step
    // closer or farther: the reader keeps them as they are instead of pushing one a step along,
    // and has nothing to report.
    TarrowTest::ScopedCommonLog log;
    for (const char* text : {
             "DepthOfFieldSettings{ nearBlurryPlaneZ = -0.05; nearSharpPlaneZ = -0.12439; farSharpPlaneZ = -0.12539; "
             "farBlurryPlaneZ = -0.12639 }",
             "DepthOfFieldSettings{ nearBlurryPlaneZ = -2.999; nearSharpPlaneZ = -3; farSharpPlaneZ = -3.001; "
             "farBlurryPlaneZ = -3.002 }",
             "DepthOfFieldSettings{ nearBlurryPlaneZ = -49.999; nearSharpPlaneZ = -50; farSharpPlaneZ = -50.001; "
             "farBlurryPlaneZ = -100 }",
         }) {
        SCOPED_TRACE(text);
        expectPlanesAsWritten(Any::fromString(text), readSettings<DepthOfFieldSettings>(text));
    }
    EXPECT_EQ(log.count("out of order"), 0) << log.contents();

    // Planes dragged one by one in the editor, saved and reloaded: the file's planes, bit for bit.
    std::mt19937 random(89);
    std::uniform_int_distribution<int> setter(0, 3);
    std::uniform_real_distribution<float> mantissa(0.05f, 1.0f);
    std::uniform_int_distribution<int> exponent(-2, 2);
    for (int record = 0; record < 2000 && !testing::Test::HasFailure(); ++record) {
        DepthOfFieldSettings settings;
        for (int step = 0; step < 4; ++step) {
            const float z = -mantissa(random) * std::pow(10.0f, float(exponent(random)));
            switch (setter(random)) {
            case 0: settings.setNearBlurryPlaneZ(z); break;
            case 1: settings.setNearSharpPlaneZ(z); break;
            case 2: settings.setFarSharpPlaneZ(z); break;
            default: settings.setFarBlurryPlaneZ(z); break;
            }
        }
        const std::string text = settings.toAny().unparse();
        SCOPED_TRACE(text);
        const DepthOfFieldSettings reloaded = readSettings<DepthOfFieldSettings>(text);
        expectPlanesAsWritten(Any::fromString(text), reloaded);
        EXPECT_EQ(reloaded.toAny().unparse(), text);
    }
}

TEST(DepthOfFieldSettings, planesStaySeparatedAtAnyDistance) {
    // Past 32 km floats lie farther apart than the separation: z minus it is z again.
    const double d = DepthOfFieldSettings::planeSeparation;
    const auto expectSeparated = [&](const DepthOfFieldSettings& s) {
        const float planes[] = {s.farBlurryPlaneZ(), s.farSharpPlaneZ(), s.nearSharpPlaneZ(), s.nearBlurryPlaneZ()};
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(double(planes[i + 1]) - double(planes[i]), d) << "planes " << i << " and " << i + 1 << " at "
                                                                     << planes[i] << " and " << planes[i + 1];
        }
        // The artist's circle of confusion is defined everywhere, at the planes and around them.
        DepthOfFieldSettings artist = s;
        artist.setModel(DepthOfFieldModel::ARTIST);
        for (const float z : {planes[0] * 2, planes[0], planes[1], (planes[1] + planes[2]) / 2, planes[2], planes[3],
                              planes[3] / 2, 0.0f}) {
            const float r = artist.circleOfConfusionRadiusPixels(z, -500.0f, 1000.0f);
            EXPECT_TRUE(std::isfinite(r) && r <= 0.0f && r >= -15.0f) << "z " << z << ": " << r;
        }
    };
    for (const float distance : {0.5f, 150.0f, 9000.0f, 20000.0f, 32768.0f, 40000.0f, 1.0e6f, 1.0e30f}) {
        SCOPED_TRACE(distance);
        // A sharp plane set far away pushes the far planes beyond it and the near blurry one before it.
        DepthOfFieldSettings pushedBeyond;
        pushedBeyond.setNearSharpPlaneZ(-distance);
        EXPECT_EQ(pushedBeyond.nearSharpPlaneZ(), -distance);
        expectSeparated(pushedBeyond);
        DepthOfFieldSettings pushedBefore;
        pushedBefore.setNearBlurryPlaneZ(-4 * distance);
        pushedBefore.setFarBlurryPlaneZ(-2 * distance);
        pushedBefore.setFarSharpPlaneZ(-distance);
        EXPECT_EQ(pushedBefore.farSharpPlaneZ(), -distance);
        expectSeparated(pushedBefore);

        // Planes read on top of each other are ordered with the separation too.
        const std::string far = std::to_string(-double(distance));
        expectSeparated(readSettings<DepthOfFieldSettings>("DepthOfFieldSettings{ nearBlurryPlaneZ = " + far +
                                                           "; nearSharpPlaneZ = " + far + "; farSharpPlaneZ = " + far +
                                                           "; farBlurryPlaneZ = " + far + " }"));
    }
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
