// The texture records read from Any text: presets, fallbacks, cube-map adjustments, rejected input,
// and the specification equality and hash the texture cache relies on.
#include <GLTarrow/gpu/Texture.h>

#include <ScopedProcessState.h>
#include <TemporaryDirectory.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/Table.h>

#include <gtest/gtest.h>

#include <functional>

namespace Tarrow {
namespace {

using Specification = Texture::Specification;
using Settings = Texture::Settings;
using Preprocess = Texture::Preprocess;
using Visualization = Texture::Visualization;

// Default settings with only the wrap mode changed; used for the expected result of an
// unrecognised wrap name.
Settings withWrap(WrapMode mode) {
    Settings settings;
    settings.wrapMode = mode;
    return settings;
}

TEST(TextureRecords, readFromAny) {
    // Each case pairs Any text with a predicate. The predicate builds the record from the parsed
    // Any and compares it with an expected value by ==.
    struct Case {
        const char* text;
        std::function<bool(const Any&)> matches;
    };
    // The expected value is captured by copy, so every predicate owns the record it compares
    // against.
    const auto specificationIs = [](const Specification& expected) {
        return [expected](const Any& any) { return Specification(any) == expected; };
    };
    const auto settingsIs = [](const Settings& expected) {
        return [expected](const Any& any) { return Settings(any) == expected; };
    };
    const auto preprocessIs = [](const Preprocess& expected) {
        return [expected](const Any& any) { return Preprocess(any) == expected; };
    };
    const auto visualizationIs = [](const Visualization& expected) {
        return [expected](const Any& any) { return Visualization(any) == expected; };
    };

    // A default specification with only the filename set. Cases that must equal it show which keys
    // leave the defaults untouched.
    Specification white;
    white.filename = "<white>";
    // The bare string "<whiteCube>" is expected to become filename "<white>" with the cube-map
    // dimension and cubeMap settings, not to keep its own name.
    Specification whiteCube = white;
    whiteCube.dimension = Texture::DIM_CUBE_MAP;
    whiteCube.settings = Settings::cubeMap();
    // The pattern names no file that exists, and the '*' alone is expected to switch to the
    // cube-map dimension and cubeMap settings, in the bare form and the table form alike.
    Specification pattern;
    pattern.filename = "no/such/sky_*.png";
    pattern.dimension = Texture::DIM_CUBE_MAP;
    pattern.settings = Settings::cubeMap();
    // When the table sets settings or dimension explicitly, the explicit value wins over the
    // cube-map adjustment.
    Specification patternKeepsSettings = pattern;
    patternKeepsSettings.settings = Settings::buffer();
    Specification patternKeepsDimension = pattern;
    patternKeepsDimension.dimension = Texture::DIM_2D;
    // Every key set away from its default, to check that each one is read.
    Specification full = white;
    full.desiredFormat = ImageFormat::RGBA8();
    full.dimension = Texture::DIM_2D_RECT;
    full.settings = Settings::video();
    full.preprocess = Preprocess::quake();
    full.visualization = Visualization::sRGB();
    full.cachable = false;
    // A bracketed name other than "<whiteCube>" is kept as the filename with no cube-map
    // adjustment.
    Specification other;
    other.filename = "<other>";

    // Halves are expected to round upward: 2.5 becomes 3 and -2.5 becomes -2, not -3.
    Settings mipRounding;
    mipRounding.maxMipMap = 3;
    mipRounding.minMipMap = -2;
    Settings everyKey;
    everyKey.interpolateMode = Texture::NEAREST_MIPMAP;
    everyKey.depthReadMode = Texture::DEPTH_GEQUAL;
    everyKey.maxAnisotropy = 8.0f;
    everyKey.autoMipMap = false;
    everyKey.mipBias = 0.5f;
    everyKey.wrapMode = WrapMode::ZERO;

    Preprocess modulated;
    modulated.modulate = Color4(0.5f, 0.25f, 1.0f, 1.0f);
    modulated.scaleFactor = 0.5f;
    modulated.computeMinMaxMean = false;
    modulated.computeNormalMap = true;
    modulated.bumpMapPreprocess.lowPassFilter = true;

    // The table text below sets only channels, min and invertIntensity, so this expected value's
    // second and fourth arguments, both 1.0, must equal the defaults of the fields they set.
    Visualization table(Visualization::AasL, 1.0f, -1.0f, 1.0f);
    table.invertIntensity = true;

    // Unrecognised names fall back without an error: format "NOT_A_FORMAT" and "Auto" leave the
    // default format, wrap "SPIRAL" gives CLAMP, lowercase "trilinear" and channels "Alpha" give
    // the defaults, and "radiance()" equals the default visualization. The case also shows that
    // unitVector ignores its arguments and that "SRGB()" and "sRGB()" are the same.
    const Case cases[] = {
        {"\"<white>\"", specificationIs(white)},
        {"\"<whiteCube>\"", specificationIs(whiteCube)},
        {"\"<other>\"", specificationIs(other)},
        {"\"no/such/sky_*.png\"", specificationIs(pattern)},
        {"Texture::Specification { filename = \"no/such/sky_*.png\" }", specificationIs(pattern)},
        {"Texture::Specification { filename = \"no/such/sky_*.png\"; settings = Texture::Settings::buffer() }",
         specificationIs(patternKeepsSettings)},
        {"Texture::Specification { filename = \"no/such/sky_*.png\"; dimension = \"DIM_2D\" }",
         specificationIs(patternKeepsDimension)},
        // "<whiteCube>" is a rule of the bare string form only.
        {"Texture::Specification { filename = \"<whiteCube>\" }",
         [](const Any& any) { return Specification(any).filename == "<whiteCube>"; }},
        {"Texture::Specification { filename = \"<white>\"; desiredFormat = \"RGBA8\"; dimension = \"DIM_2D_RECT\";"
         " settings = Texture::Settings::video(); preprocess = Texture::Preprocess::quake();"
         " visualization = sRGB(); cachable = false }",
         specificationIs(full)},
        {"Texture::Specification { filename = \"<white>\"; desiredFormat = \"Auto\" }", specificationIs(white)},
        {"Texture::Specification { filename = \"<white>\"; desiredFormat = \"NOT_A_FORMAT\" }", specificationIs(white)},

        {"Texture::Settings { wrapMode = \"SPIRAL\" }", settingsIs(withWrap(WrapMode::CLAMP))},
        {"Texture::Settings { autoMipMap = true }", settingsIs(Settings::defaults())},
        {"Texture::Settings { maxMipMap = 2.5; minMipMap = -2.5 }", settingsIs(mipRounding)},
        {"Texture::Settings { interpolateMode = \"NEAREST_MIPMAP\"; depthReadMode = \"DEPTH_GEQUAL\";"
         " maxAnisotropy = 8; autoMipMap = false; mipBias = 0.5; wrapMode = \"ZERO\" }",
         settingsIs(everyKey)},
        {"Texture::Settings { interpolateMode = \"trilinear\" }", settingsIs(Settings::defaults())},
        {"Texture::Settings::buffer()", settingsIs(Settings::buffer())},
        {"Texture::Settings::cubeMap()", settingsIs(Settings::cubeMap())},
        {"Texture::Settings::video()", settingsIs(Settings::video())},
        {"Texture::Settings::defaults()", settingsIs(Settings::defaults())},

        {"Texture::Preprocess::gamma(2.2)", preprocessIs(Preprocess::gamma(2.2f))},
        {"Texture::Preprocess::gamma(2.2)",
         [](const Any& any) {
             // gamma(2.2) must differ from a default Preprocess only in gammaAdjust.
             Preprocess expected;
             expected.gammaAdjust = 2.2f;
             return Preprocess(any) == expected;
         }},
        {"Texture::Preprocess::none()", preprocessIs(Preprocess::none())},
        {"Texture::Preprocess::quake()", preprocessIs(Preprocess::quake())},
        {"Texture::Preprocess::normalMap()", preprocessIs(Preprocess::normalMap())},
        {"Texture::Preprocess { modulate = Color4(0.5, 0.25, 1, 1); scaleFactor = 0.5; computeMinMaxMean = false;"
         " computeNormalMap = true; bumpMapPreprocess = BumpMapPreprocess { lowPassFilter = true } }",
         preprocessIs(modulated)},

        {"sRGB()", visualizationIs(Visualization::sRGB())},
        {"SRGB()", visualizationIs(Visualization::sRGB())},
        {"depthBuffer()", visualizationIs(Visualization::depthBuffer())},
        {"bumpInAlpha()", visualizationIs(Visualization::bumpInAlpha())},
        {"unitVector(1, 2)", visualizationIs(Visualization::unitVector())},
        {"radiance()", visualizationIs(Visualization::defaults())},
        {"Visualization { channels = \"AasL\"; min = -1; invertIntensity = true }", visualizationIs(table)},
        {"Texture::Visualization { channels = \"Alpha\" }", visualizationIs(Visualization::defaults())},
    };
    // Any::fromString parses each text, and the text is printed on failure to name the case.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.matches(Any::fromString(c.text))) << c.text;
    }
}

TEST(TextureRecords, malformedAnyRaisesParseErrorWithItsMessage) {
    // Each reader constructs the record and discards it, so only the exception matters.
    struct Case {
        const char* text;
        std::function<void(const Any&)> read;
        const char* message;
    };
    const auto specification = [](const Any& any) { Specification read(any); };
    const auto settings = [](const Any& any) { Settings read(any); };
    const auto preprocess = [](const Any& any) { Preprocess read(any); };
    const auto visualization = [](const Any& any) { Visualization read(any); };
    // Messages are matched as substrings, so the empty message for cachable = "yes" only requires
    // that some ParseError is raised.
    const Case cases[] = {
        {"Texture::Specification { file = \"<white>\" }", specification, "Illegal key: file"},
        {"Texture::Spec { filename = \"<white>\" }", specification, "Name must begin with Texture::Specification"},
        {"Texture::Specification { filename = \"<white>\"; cachable = \"yes\" }", specification, ""},
        {"Texture::Settings::buffer(1)", settings, "Size must be 0"},
        {"Texture::Settings {}", settings, "Unrecognized name for Texture::Settings constructor or factory method."},
        {"Texture::Settings::bilinear()", settings,
         "Unrecognized name for Texture::Settings constructor or factory method."},
        {"Texture::Settings { numSamples = 4 }", settings, "Unread Any table key \"numSamples\""},
        {"Sampler::Settings { wrapMode = \"TILE\" }", settings, "Name must begin with Texture::Settings"},
        {"Texture::Preprocess::gamma()", preprocess, "Size must be 1"},
        {"Texture::Preprocess::none(1)", preprocess, "Size must be 0"},
        {"Texture::Preprocess { gamma = 2 }", preprocess, "Illegal key: gamma"},
        {"Texture::Preprocess::brighter()", preprocess,
         "Unrecognized name for Texture::Preprocess constructor or factory method."},
        {"Preprocess { gammaAdjust = 2 }", preprocess, "Name must begin with Texture::Preprocess"},
        {"bogus()", visualization, "Unrecognized Visualization factory method"},
        {"Texture::Vis { min = 0 }", visualization, "Name must be Texture::Visualization or Visualization"},
        {"Visualization { gamma = 2 }", visualization, "Unread Any table key \"gamma\""},
    };
    for (const Case& c : cases) {
        try {
            c.read(Any::fromString(c.text));
            // ADD_FAILURE rather than FAIL, so one accepted text does not stop the remaining cases
            // from running.
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const ParseError& error) {
            EXPECT_NE(error.message.find(c.message), std::string::npos) << c.text << ": " << error.message;
            // Every text is a single line, so the reported line must be 1.
            EXPECT_EQ(error.line, 1) << c.text;
        }
    }
}

TEST(TextureRecords, fileNamesResolveAndCubeMapPatternsResolveThroughAFace) {
    // write returns the full path of the file it creates, and "/" joins a name onto the directory
    // path.
    TarrowTest::TemporaryDirectory directory;
    const std::string brick = directory.write("brick.png", "not decoded here");
    // An existing file keeps its path unchanged; its contents are not decoded while the
    // specification is read.
    EXPECT_EQ(Specification(Any(brick)).filename, brick);
    // A missing plain file name throws, while an unfound '*' pattern is kept as written.
    EXPECT_THROW(Specification(Any(directory / "missing.png")), FileNotFound);

    // One face named "east" is enough for the pattern to resolve to this directory, with the
    // cube-map dimension and cubeMap settings.
    directory.write("sky_east.png", "");
    const Specification sky(Any(directory / "sky_*.png"));
    EXPECT_EQ(sky.filename, directory / "sky_*.png");
    EXPECT_EQ(sky.dimension, Texture::DIM_CUBE_MAP);
    EXPECT_TRUE(sky.settings == Settings::cubeMap());
}

// A pattern is looked for as a plain file name is: beside the file that names it, then through the
// data folders, whichever naming convention its faces use.
TEST(TextureRecords, cubeMapPatternsAreFoundBesideTheirFileAndThroughTheDataFolders) {
    TarrowTest::TemporaryDirectory directory;
    // Restores process-wide state, such as the app data folder set below, when the test ends.
    const TarrowTest::ScopedProcessState restored;
    System::setAppDataDir(directory / "data/");
    // Each pattern is paired with one face written in a different naming convention: east, lf, +x,
    // PX or px.
    const struct {
        const char* pattern;
        const char* face;
    } cases[] = {{"sky/unreal_*.png", "sky/unreal_east.png"}, {"sky/quake_*.png", "sky/quake_lf.png"},
                 {"sky/tarrow_*.png", "sky/tarrow_+x.png"}, {"sky/directx_*.png", "sky/directx_PX.png"},
                 {"sky/lower_*.png", "sky/lower_px.png"}};
    for (const auto& c : cases) {
        directory.write(std::string("data/") + c.face, "");
    }
    // This face exists only beside the .Any file, not under the data folder, so it can only be
    // found relative to the file that names it.
    directory.write("scene/near_+x.png", "");
    const std::string file = directory.write("scene/sky.Any", "\"near_*.png\"");
    for (const auto& c : cases) {
        // A bare pattern with no naming file is resolved through the data folder to a full path.
        EXPECT_EQ(Specification(Any(String(c.pattern))).filename, directory / (std::string("data/") + c.pattern));
    }

    Any named;
    // Loading from a file records where the text came from, which lets the relative pattern
    // resolve beside it.
    named.load(file);
    EXPECT_EQ(Specification(named).filename, directory / "scene/near_*.png");

    // Nowhere to be found: the pattern stays as written, and loading it names the missing faces.
    EXPECT_EQ(Specification(Any("nowhere_*.png")).filename, "nowhere_*.png");
}

TEST(TextureRecords, presetsHoldTheirValues) {
    struct Case {
        const char* name;
        const Settings& settings;
        Texture::InterpolateMode interpolateMode;
        WrapMode wrapMode;
        Texture::DepthReadMode depthReadMode;
        float maxAnisotropy;
        bool autoMipMap;
    };
    const Case cases[] = {
        {"defaults", Settings::defaults(), Texture::TRILINEAR_MIPMAP, WrapMode::TILE, Texture::DEPTH_NORMAL, 4.0f, true},
        {"buffer", Settings::buffer(), Texture::NEAREST_NO_MIPMAP, WrapMode::CLAMP, Texture::DEPTH_NORMAL, 1.0f, false},
        {"cubeMap", Settings::cubeMap(), Texture::BILINEAR_MIPMAP, WrapMode::CLAMP, Texture::DEPTH_NORMAL, 1.0f, true},
        {"video", Settings::video(), Texture::BILINEAR_NO_MIPMAP, WrapMode::CLAMP, Texture::DEPTH_NORMAL, 1.0f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.settings.interpolateMode, c.interpolateMode) << c.name;
        EXPECT_EQ(c.settings.wrapMode, c.wrapMode) << c.name;
        EXPECT_EQ(c.settings.depthReadMode, c.depthReadMode) << c.name;
        EXPECT_EQ(c.settings.maxAnisotropy, c.maxAnisotropy) << c.name;
        EXPECT_EQ(c.settings.autoMipMap, c.autoMipMap) << c.name;
        // Every preset shares the mip range of -1000 to 1000, zero mip bias and one sample.
        EXPECT_EQ(c.settings.maxMipMap, 1000) << c.name;
        EXPECT_EQ(c.settings.minMipMap, -1000) << c.name;
        EXPECT_EQ(c.settings.mipBias, 0.0f) << c.name;
        EXPECT_EQ(c.settings.numSamples, 1) << c.name;
    }
    EXPECT_EQ(Preprocess::quake().modulate, Color4(2.0f, 2.0f, 2.0f, 1.0f));
    EXPECT_EQ(Preprocess::quake().gammaAdjust, 1.6f);
    EXPECT_FALSE(Preprocess::none().computeMinMaxMean);
    EXPECT_TRUE(Preprocess::normalMap().computeNormalMap);
    // Visualization equality compares the constructor values, so the presets are checked against
    // explicitly built values.
    EXPECT_EQ(Visualization::depthBuffer(), Visualization(Visualization::RasL, 9.0f, 0.2f, 1.0f));
    EXPECT_EQ(Visualization::unitVector(), Visualization(Visualization::RGB, 1.0f, -1.0f, 1.0f));
}

TEST(TextureRecords, namesParseWholeAndCaseSensitively) {
    // Names must match exactly, including case. Unknown names fall back to DIM_2D,
    // TRILINEAR_MIPMAP, DEPTH_NORMAL and RGB.
    EXPECT_EQ(Texture::toDimension("DIM_CUBE_MAP"), Texture::DIM_CUBE_MAP);
    EXPECT_EQ(Texture::toDimension("DIM_3D"), Texture::DIM_3D);
    EXPECT_EQ(Texture::toDimension("dim_3d"), Texture::DIM_2D);
    EXPECT_EQ(Texture::toInterpolateMode("NEAREST_NO_MIPMAP"), Texture::NEAREST_NO_MIPMAP);
    EXPECT_EQ(Texture::toInterpolateMode("NEAREST"), Texture::TRILINEAR_MIPMAP);
    EXPECT_EQ(Texture::toDepthReadMode("DEPTH_LEQUAL"), Texture::DEPTH_LEQUAL);
    EXPECT_EQ(Texture::toDepthReadMode("LEQUAL"), Texture::DEPTH_NORMAL);
    EXPECT_EQ(Visualization::toChannels("MeanRGBasL"), Visualization::MeanRGBasL);
    EXPECT_EQ(Visualization::toChannels("rasl"), Visualization::RGB);
    // toWrapMode writes its out-parameter only for a recognised name. Starting from IGNORE shows
    // that "Tile" left the value untouched.
    WrapMode mode = WrapMode::IGNORE;
    Texture::toWrapMode("Tile", mode);
    EXPECT_EQ(mode, WrapMode::IGNORE);
    Texture::toWrapMode("TILE", mode);
    EXPECT_EQ(mode, WrapMode::TILE);
    for (Texture::Dimension dimension :
         {Texture::DIM_2D, Texture::DIM_2D_RECT, Texture::DIM_3D, Texture::DIM_CUBE_MAP}) {
        // toString and toDimension must round-trip every dimension.
        EXPECT_EQ(Texture::toDimension(Texture::toString(dimension)), dimension);
    }
    // These values equal the OpenGL targets GL_TEXTURE_RECTANGLE (0x84F5) and GL_TEXTURE_CUBE_MAP
    // (0x8513).
    EXPECT_EQ(unsigned(Texture::DIM_2D_RECT), 34037u);
    EXPECT_EQ(unsigned(Texture::DIM_CUBE_MAP), 34067u);
}

TEST(TextureRecords, specificationsDifferingInAnyFieldThatChangesTheTextureAreDifferentKeys) {
    Specification base;
    base.filename = "<white>";
    // Each change alters one field of the base, including nested settings and preprocess fields.
    const std::function<void(Specification&)> changes[] = {
        [](Specification& s) { s.filename = "<black>"; },
        [](Specification& s) { s.alphaFilename = "alpha.png"; },
        [](Specification& s) { s.desiredFormat = ImageFormat::SRGB8(); },
        [](Specification& s) { s.dimension = Texture::DIM_2D_RECT; },
        [](Specification& s) { s.settings.wrapMode = WrapMode::CLAMP; },
        [](Specification& s) { s.settings.mipBias = 0.25f; },
        [](Specification& s) { s.settings.numSamples = 4; },
        [](Specification& s) { s.settings.maxMipMap = 3; },
        [](Specification& s) { s.preprocess.modulate.a = 0.5f; },
        [](Specification& s) { s.preprocess.bumpMapPreprocess.zExtentPixels = 4.0f; },
        [](Specification& s) { s.preferSRGBForAuto = true; },
        [](Specification& s) { s.cachable = false; },
    };
    // The table finds keys through hashCode and ==, so both must tell every changed specification
    // apart.
    Table<Specification, int> cache;
    cache.set(base, -1);
    for (size_t i = 0; i < std::size(changes); ++i) {
        Specification changed = base;
        changes[i](changed);
        EXPECT_FALSE(changed == base) << "change " << i;
        // If two changed specifications compared equal, set would overwrite an entry and the size
        // check below would fall short; 12 changes plus the base give 13 entries.
        cache.set(changed, int(i));
    }
    EXPECT_EQ(cache.size(), std::size(changes) + 1);

    // Equal specifications meet in the cache, whatever their history.
    Specification same;
    // The name is built by concatenation, so equality must come from the string's value, not from
    // how it was made.
    same.filename = std::string("<wh") + "ite>";
    EXPECT_TRUE(same == base);
    EXPECT_EQ(same.hashCode(), base.hashCode());
    EXPECT_EQ(cache.get(same), -1);
}

} // namespace
} // namespace Tarrow
