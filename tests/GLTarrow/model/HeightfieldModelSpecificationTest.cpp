// Terrain specifications read from scene text: defaults, rounding of the pixel counts, the material,
// and the error of each specification that cannot make a terrain.
#include <GLTarrow/model/HeightfieldModel.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/ParseError.h>

#include <TemporaryDirectory.h>

#include <gtest/gtest.h>

#include <string>

namespace Tarrow {
namespace {

using HeightfieldSpecification = HeightfieldModel::Specification;

// Each test passes only the keys it varies; the table already names hills.png, so a missing
// filename never masks the error under test, and every field must end in a semicolon.
HeightfieldSpecification read(const std::string& fields) {
    return HeightfieldSpecification(Any::fromString("HeightfieldModel::Specification { filename = \"hills.png\"; " + fields + " }"));
}

/** The ParseError message reading raises, or "" when it raises none. */
std::string heightfieldParseError(const std::string& text) {
    // Constructing the specification does all the reading and checking, so a refused text throws
    // here; only ParseError is caught, and any other exception fails the calling test.
    try {
        HeightfieldSpecification specification(Any::fromString(text));
    } catch (const ParseError& error) {
        return error.message;
    }
    // An empty result means the text was accepted, which is why callers either compare with "" or
    // search the message for a fragment.
    return "";
}

TEST(HeightfieldModelSpecificationTest, aFileNameAloneGivesTheDefaults) {
    const HeightfieldSpecification specification = read("");
    EXPECT_EQ(specification.filename, "hills.png");
    EXPECT_EQ(specification.pixelsPerTileSide, 128);
    EXPECT_EQ(specification.pixelsPerQuadSide, 1);
    EXPECT_EQ(specification.metersPerPixel, 1.0f);
    EXPECT_EQ(specification.metersPerTexCoord, 1.0f);
    EXPECT_EQ(specification.maxElevation, 32.0f);
    EXPECT_TRUE(specification.material == UniversalMaterial::Specification());
    // With one pixel per quad side, the 128 pixels of a tile side give 128 quads.
    EXPECT_EQ(specification.quadsPerTileSide(), 128);
    EXPECT_EQ(specification.check(), "");
}

TEST(HeightfieldModelSpecificationTest, readsEveryFieldAndIgnoresUnknownKeys) {
    // The key painter is unknown and is skipped without an error, while every known key is still
    // read.
    const HeightfieldSpecification specification =
        read("pixelsPerTileSide = 63.5; pixelsPerQuadSide = 2.4; metersPerPixel = 0.25; metersPerTexCoord = 8; "
             "maxElevation = 100; material = Color3(0.5, 0.25, 0.125); painter = \"someone\";");
    // Counts round half up.
    EXPECT_EQ(specification.pixelsPerTileSide, 64);
    // The same half-up rounding takes 2.4 down to 2, just as 63.5 goes up to 64.
    EXPECT_EQ(specification.pixelsPerQuadSide, 2);
    EXPECT_EQ(specification.metersPerPixel, 0.25f);
    EXPECT_EQ(specification.metersPerTexCoord, 8.0f);
    EXPECT_EQ(specification.maxElevation, 100.0f);
    // A plain Color3 material becomes the Lambertian constant, with an alpha of 1 added.
    EXPECT_EQ(specification.material.lambertianConstant(), Color4(0.5f, 0.25f, 0.125f, 1.0f));
}

TEST(HeightfieldModelSpecificationTest, quadsPerTileSideRoundsTheRatio) {
    const struct {
        int tile, quad, quads;
    } cases[] = {{128, 3, 43}, {128, 1, 128}, {128, 128, 1}, {2, 3, 1}, {100, 7, 14}, {1, 2, 1}, {65536, 64, 1024}};
    for (const auto& c : cases) {
        HeightfieldSpecification specification;
        specification.pixelsPerTileSide = c.tile;
        specification.pixelsPerQuadSide = c.quad;
        EXPECT_EQ(specification.quadsPerTileSide(), c.quads) << c.tile << " / " << c.quad;
        // Each rounded ratio here is also an accepted specification, not only a computed number.
        EXPECT_EQ(specification.check(), "") << c.tile << " / " << c.quad;
    }
}

TEST(HeightfieldModelSpecificationTest, refusesSpecificationsThatCannotMakeATerrain) {
    const struct {
        const char* fields;
        const char* message;
    } cases[] = {
        {"pixelsPerTileSide = 0;", "pixelsPerTileSide is 0; it must be from 1 to 65536"},
        {"pixelsPerTileSide = 0.4;", "pixelsPerTileSide is 0"},
        {"pixelsPerTileSide = -5;", "pixelsPerTileSide is -4"},
        {"pixelsPerQuadSide = 0;", "pixelsPerQuadSide is 0"},
        {"pixelsPerQuadSide = 1e300;", "pixelsPerQuadSide is 2147483647"},
        {"pixelsPerQuadSide = nan;", "pixelsPerQuadSide is 0"},
        // 1 / 3 rounds to no quad at all.
        {"pixelsPerTileSide = 1; pixelsPerQuadSide = 3;", "a tile would have no quads"},
        {"pixelsPerTileSide = 4096;", "gives 4096 quads along a tile side; at most 2048 fit"},
        {"metersPerPixel = 0;", "metersPerPixel is 0; it must be positive and finite"},
        {"metersPerTexCoord = -1;", "metersPerTexCoord is -1"},
        {"maxElevation = inf;", "maxElevation is inf"},
        {"maxElevation = 0;", "maxElevation is 0"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("HeightfieldModel::Specification { filename = \"a.png\"; ") + c.fields + " }";
        const std::string message = heightfieldParseError(text);
        // The expected text is matched as a substring, so most rows give only the start of the
        // message, enough to show which field or rule refused it.
        EXPECT_NE(message.find(c.message), std::string::npos) << c.fields << " gave: " << message;
    }
}

TEST(HeightfieldModelSpecificationTest, theFileNameAndTheTableNameAreRequired) {
    // Only a missing filename has its message checked; the other texts (a filename that is a
    // number, another table name, a bare string, and a text maxElevation) need only raise some
    // ParseError.
    EXPECT_NE(heightfieldParseError("HeightfieldModel::Specification { maxElevation = 3; }").find("filename"), std::string::npos);
    EXPECT_NE(heightfieldParseError("HeightfieldModel::Specification { filename = 3; }"), "");
    EXPECT_NE(heightfieldParseError("ArticulatedModel::Specification { filename = \"a.png\"; }"), "");
    EXPECT_NE(heightfieldParseError("\"a.png\""), "");
    EXPECT_NE(heightfieldParseError("HeightfieldModel::Specification { filename = \"a.png\"; maxElevation = \"high\"; }"), "");
}

TEST(HeightfieldModelSpecificationTest, theErrorPointsAtTheSceneText) {
    TarrowTest::TemporaryDirectory folder;
    const std::string file = folder.write(
        "terrain.Any", "// hills\nHeightfieldModel::Specification {\n  filename = \"a.png\";\n  pixelsPerQuadSide = 0;\n}");
    Any any;
    any.load(file);
    try {
        HeightfieldSpecification specification(any);
        // This line runs only when the constructor returns without throwing.
        FAIL() << "no error";
    } catch (const ParseError& error) {
        EXPECT_EQ(error.filename, file);
        EXPECT_EQ(error.line, 2);
    }
}

} // namespace
} // namespace Tarrow
