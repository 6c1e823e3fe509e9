// Material specifications read from text, their setters, and the equality and hash the material
// cache relies on. Nothing here loads a texture, so no OpenGL context is needed.
#include <GLTarrow/render/UniversalMaterial.h>

#include <TemporaryDirectory.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/platform/debugOutput.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace Tarrow {
namespace {

using Specification = UniversalMaterial::Specification;

// Fixture for every test below: a fresh temporary directory holding two small files whose names
// end in a lowercase image extension and an uppercase HDR extension, plus helpers that build a
// specification from text.
class UniversalMaterialSpecificationTest : public ::testing::Test {
protected:
    UniversalMaterialSpecificationTest() {
        // The contents are plain text, not image data. The specification reader only needs these
        // files to exist, as the missing-file case in bareValuesMakeTheLambertianTerm shows; no
        // texture is decoded.
        png = directory.write("wall.png", "not decoded by the reader");
        // The upper-case name means the linear-HDR expectation in bareValuesMakeTheLambertianTerm
        // also holds for an upper-case extension.
        hdr = directory.write("SKY.HDR", "not decoded by the reader");
    }

    // Parses the text into an Any and passes it to the specification's Any constructor, so the
    // parse step and the specification reader are tested together.
    Specification read(const std::string& text) const { return Specification(Any::fromString(text)); }

    /** The message of the ParseError the text raises, or "" when it raises none. */
    std::string parseError(const std::string& text) const {
        // Only ParseError is caught. Any other exception, such as FileNotFound, escapes and fails
        // the calling test.
        try {
            read(text);
        } catch (const ParseError& error) {
            return error.message;
        }
        // Reached only when reading succeeded, so callers check for a non-empty result to assert
        // that the text was rejected.
        return "";
    }

    // Declared before png and hdr, so it is constructed before the constructor body writes the two
    // files into it.
    TarrowTest::TemporaryDirectory directory;
    std::string png;
    std::string hdr;
};

// A default-constructed specification has no file and no texture object for any term, and has the
// constant values listed below.
TEST_F(UniversalMaterialSpecificationTest, defaults) {
    const Specification specification;
    // The depth-write hint starts as NaN. Later tests depend on this: a NaN compares equal to
    // itself, and a specification whose hint was set to a number compares unequal to a default
    // one.
    EXPECT_TRUE(std::isnan(specification.depthWriteHintDistance()));
    const Texture::Specification plain;
    // The bump map's texture specification is checked with the five colour terms, so "no file"
    // means an all-default Texture::Specification for each of the six.
    for (const Texture::Specification* term :
         {&specification.lambertianSpecification(), &specification.glossySpecification(),
          &specification.shininessSpecification(), &specification.transmissiveSpecification(),
          &specification.emissiveSpecification(), &specification.bump().texture}) {
        EXPECT_TRUE(*term == plain);
    }
    // lightMap accepts indices 0 to 2 even when numLightMaps is zero. Each slot then holds a null
    // pointer.
    for (const std::shared_ptr<Texture>* texture :
         {&specification.lambertianTexture(), &specification.glossyTexture(), &specification.shininessTexture(),
          &specification.transmissiveTexture(), &specification.emissiveTexture(), &specification.lightMap(0),
          &specification.lightMap(1), &specification.lightMap(2)}) {
        EXPECT_EQ(*texture, nullptr);
    }
    // The only non-zero colour default is an opaque diffuse grey. Glossy, transmissive and
    // emissive start black, and the two extinction colours start at one.
    EXPECT_EQ(specification.lambertianConstant(), Color4(0.85f, 0.85f, 0.85f, 1.0f));
    EXPECT_EQ(specification.glossyConstant(), Color3::zero());
    EXPECT_EQ(specification.shininessConstant(), 0.0f);
    EXPECT_EQ(specification.transmissiveConstant(), Color3::zero());
    EXPECT_EQ(specification.etaTransmit(), 1.0f);
    EXPECT_EQ(specification.extinctionTransmit(), Color3::one());
    EXPECT_EQ(specification.etaReflect(), 1.0f);
    EXPECT_EQ(specification.extinctionReflect(), Color3::one());
    EXPECT_EQ(specification.emissiveConstant(), Color3::zero());
    EXPECT_EQ(specification.customShaderPrefix(), "");
    // Default bump settings: a small scale, no bias and a single iteration.
    EXPECT_EQ(specification.bump().settings.scale, 0.001f);
    EXPECT_EQ(specification.bump().settings.bias, 0.0f);
    EXPECT_EQ(specification.bump().settings.iterations, 1);
    // These defaults match the table in everyHintNameReadsAsItsValue: refraction 50 is
    // DYNAMIC_FLAT and mirror 25 is STATIC_ENV.
    EXPECT_EQ(specification.refractionHint(), 50);
    EXPECT_EQ(specification.mirrorHint(), 25);
    // The light-map constant still defaults to one when there are no light maps.
    EXPECT_EQ(specification.numLightMaps(), 0);
    EXPECT_EQ(specification.lightMapConstant(), Color3::one());
}

// Each hint name is read through the text reader and through the matching fromName. Both must give
// the same integer, and a name valid only for the other hint must read as 0.
TEST_F(UniversalMaterialSpecificationTest, everyHintNameReadsAsItsValue) {
    const struct {
        const char* key;
        const char* name;
        int value;
    } cases[] = {
        {"refractionHint", "NONE", 0},        {"refractionHint", "STATIC_ENV", 25},
        {"refractionHint", "DYNAMIC_FLAT", 50}, {"refractionHint", "DYNAMIC_FLAT_MULTILAYER", 55},
        {"refractionHint", "DYNAMIC_ENV", 75}, {"refractionHint", "BEST", 100},
        {"mirrorHint", "NONE", 0},            {"mirrorHint", "STATIC_ENV", 25},
        {"mirrorHint", "DYNAMIC_PLANAR", 50}, {"mirrorHint", "DYNAMIC_ENV", 75},
        {"mirrorHint", "BEST", 100},
        // Names are whole and case-sensitive; anything else is NONE.
        {"refractionHint", "DYNAMIC_PLANAR", 0}, {"mirrorHint", "DYNAMIC_FLAT", 0},
        {"mirrorHint", "best", 0},            {"refractionHint", "DYNAMIC", 0},
    };
    for (const auto& c : cases) {
        // Each case names its own key, so one loop covers both hints. The flag selects which
        // accessor is checked and which default the untouched hint must keep.
        const bool refraction = std::string(c.key) == "refractionHint";
        // The name is written as a quoted string. A bare number is rejected, as the "Must have
        // type" case in keysHintsAndErrors shows.
        const Specification specification =
            read(std::string("UniversalMaterial::Specification { ") + c.key + " = \"" + c.name + "\" }");
        EXPECT_EQ(refraction ? specification.refractionHint() : specification.mirrorHint(), c.value)
            << c.key << " " << c.name;
        // The other hint keeps its default.
        EXPECT_EQ(refraction ? specification.mirrorHint() : specification.refractionHint(), refraction ? 25 : 50)
            << c.key << " " << c.name;
        // fromName is called directly, so the enum lookup and the specification reader agree on
        // every valid name and every unknown one.
        EXPECT_EQ(refraction ? UniversalMaterial::RefractionHintQuality::fromName(c.name)
                             : UniversalMaterial::MirrorHintQuality::fromName(c.name),
                  c.value)
            << c.name;
    }
}

// Each colour type name is read in two places. As the whole emissive value it must give a constant
// with no file name. As the factor in mul(file, colour) it must give the lambertian constant and
// keep the file.
TEST_F(UniversalMaterialSpecificationTest, everyColourNameMakesAConstant) {
    // Each of the names, as a whole value and as the factor of a file: read as a colour, not a texture.
    for (const char* name : {"Color3", "Color4", "Power3", "Radiance3", "Biradiance3", "Irradiance3", "Energy3",
                             "Radiosity3"}) {
        // Only Color4 takes four components. Its alpha of 0.25 lets the factor case check that an
        // explicit alpha is kept when a texture is present.
        const std::string value = std::string(name) + (std::string(name) == "Color4" ? "(0.5, 2, 4, 0.25)" : "(0.5, 2, 4)");
        // Every three-component type reads with alpha 1. The 0.25 only appears on the
        // lambertian-with-file path; the emissive constant has no alpha.
        const float alpha = std::string(name) == "Color4" ? 0.25f : 1.0f;
        const Specification bare = read("UniversalMaterial::Specification { emissive = " + value + " }");
        EXPECT_EQ(bare.emissiveConstant(), Color3(0.5f, 2, 4)) << name;
        // A colour alone must not leave a file name behind, so the term reads as a constant and
        // not as a texture.
        EXPECT_TRUE(bare.emissiveSpecification().filename.empty()) << name;
        const Specification factor =
            read("UniversalMaterial::Specification { lambertian = mul(\"" + png + "\", " + value + ") }");
        EXPECT_EQ(factor.lambertianConstant(), Color4(0.5f, 2, 4, alpha)) << name;
        EXPECT_EQ(factor.lambertianSpecification().filename, png) << name;
    }
}

// A value that is not a table, given directly to the constructor, sets the lambertian term. A file
// name gives a texture with a white constant, and a colour gives a constant with no file.
TEST_F(UniversalMaterialSpecificationTest, bareValuesMakeTheLambertianTerm) {
    const Specification fromPng{Any(png)};
    EXPECT_EQ(fromPng.lambertianSpecification().filename, png);
    // The 8-bit file sets the flag that asks for sRGB decoding when the format is automatic.
    EXPECT_TRUE(fromPng.lambertianSpecification().preferSRGBForAuto) << "8-bit files are sRGB";
    EXPECT_EQ(fromPng.lambertianConstant(), Color4::one());

    const Specification fromHdr{Any(hdr)};
    // The HDR file gets no sRGB preference, though it is read through the same bare-string path as
    // the png.
    EXPECT_FALSE(fromHdr.lambertianSpecification().preferSRGBForAuto) << "HDR files are linear, in any case";

    // A bare colour with no table around it still becomes the lambertian constant, with alpha 1
    // added.
    const Specification grey = read("Color3(0.5, 0.5, 0.5)");
    EXPECT_EQ(grey.lambertianConstant(), Color4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_TRUE(grey.lambertianSpecification().filename.empty());

    // The path is built from the directory but never written, so the reader's existence check
    // throws FileNotFound rather than ParseError.
    EXPECT_THROW(Specification(Any(directory / "missing.png")), FileNotFound);
}

// The table lists the accepted lambertian forms and the constant and file each should produce. The
// rule is that the constant's alpha is forced to 1 without a texture and kept with one.
TEST_F(UniversalMaterialSpecificationTest, componentForms) {
    struct Case {
        const char* lambertian;
        Color4 constant;
        bool hasFile;
    };
    // Quoted here once so every case can use the placeholder FILE instead of repeating the full
    // temporary path.
    const std::string file = "\"" + png + "\"";
    const Case cases[] = {
        // A constant alone is opaque: its alpha is replaced.
        {"Color4(1, 0, 0, 0.5)", Color4(1, 0, 0, 1), false},
        {"0.25", Color4(0.25f, 0.25f, 0.25f, 1), false},
        {"Radiance3(2, 3, 4)", Color4(2, 3, 4, 1), false},
        // With a texture the alpha of the constant multiplies coverage and is kept.
        {"mul(FILE, Color4(1, 0, 0, 0.5))", Color4(1, 0, 0, 0.5f), true},
        {"mul(FILE, 0.5)", Color4(0.5f, 0.5f, 0.5f, 1), true},
        {"mul(FILE, Color3(0.1, 0.2, 0.3))", Color4(0.1f, 0.2f, 0.3f, 1), true},
        {"mul(FILE)", Color4::one(), true},
        {"{ texture = FILE; constant = Color4(0, 1, 0, 0.75) }", Color4(0, 1, 0, 0.75f), true},
        {"{ constant = Color3(0, 1, 0) }", Color4(0, 1, 0, 1), false},
        {"FILE", Color4::one(), true},
    };
    for (const Case& c : cases) {
        std::string value = c.lambertian;
        // Each case holds FILE at most once, so replacing only the first match is enough.
        const size_t at = value.find("FILE");
        if (at != std::string::npos) {
            // 4 is the length of "FILE". The placeholder is replaced by the quoted path, so the
            // reader sees a string literal.
            value.replace(at, 4, file);
        }
        const Specification specification = read("UniversalMaterial::Specification { lambertian = " + value + " }");
        EXPECT_EQ(specification.lambertianConstant(), c.constant) << c.lambertian;
        // Cases without a file must leave the name empty. This covers the table form that has only
        // a constant.
        EXPECT_EQ(specification.lambertianSpecification().filename, c.hasFile ? png : "") << c.lambertian;
        if (c.hasFile) {
            // Every file form of the lambertian term read from text asks for sRGB when the format
            // is automatic.
            EXPECT_TRUE(specification.lambertianSpecification().preferSRGBForAuto) << c.lambertian;
        }
    }

    // A texture specification table is read by its own reader: no sRGB, automatic format kept.
    const Specification table = read("UniversalMaterial::Specification { lambertian = Texture::Specification { "
                                     "filename = " + file + " }; glossy = Texture::Specification { filename = " +
                                     file + " } }");
    // The explicit Texture::Specification table does not get the sRGB preference that the bare and
    // mul forms add. The glossy table keeps the AUTO format instead of SRGB8.
    EXPECT_FALSE(table.lambertianSpecification().preferSRGBForAuto);
    EXPECT_EQ(table.glossySpecification().desiredFormat, ImageFormat::AUTO());
    // The mul form of glossy asks for SRGB8 explicitly, unlike the table form above. Its scalar
    // 0.5 becomes a grey constant.
    const Specification glossyFile = read("UniversalMaterial::Specification { glossy = mul(" + file + ", 0.5) }");
    EXPECT_EQ(glossyFile.glossySpecification().desiredFormat, ImageFormat::SRGB8());
    EXPECT_EQ(glossyFile.glossyConstant(), Color3(0.5f, 0.5f, 0.5f));

    // Emissive read from a file gets SRGB8 with the sRGB preference set, and a white constant.
    const Specification emissive = read("UniversalMaterial::Specification { emissive = " + file + " }");
    EXPECT_EQ(emissive.emissiveSpecification().desiredFormat, ImageFormat::SRGB8());
    EXPECT_TRUE(emissive.emissiveSpecification().preferSRGBForAuto);
    EXPECT_EQ(emissive.emissiveConstant(), Color3::one());
}

// Shininess is stored as a value in [0, 1]. glossyExponent(n) maps the exponent to smoothness s =
// sqrt((n - 1) / 1024), clamped to [0, 1], and then stores (s * 253 + 1) / 255. So every finite
// exponent lands between 1/255 and 254/255, and 1.0 is left for mirror() and files.
TEST_F(UniversalMaterialSpecificationTest, shininessForms) {
    const Specification exponent =
        read("UniversalMaterial::Specification { glossy = Color3(1, 1, 1); shininess = glossyExponent(1) }");
    // Exponent 1 gives s = 0, so the stored value is (0 * 253 + 1) / 255 = 1/255. It is still
    // above zero, so the glossy colour is not reset.
    EXPECT_FLOAT_EQ(exponent.shininessConstant(), 1.0f / 255.0f);
    EXPECT_EQ(exponent.glossyConstant(), Color3::one()) << "a smoothness above zero keeps the glossy colour";

    // 5000 is far past 1025, so s is clamped to 1 and the value is (253 + 1) / 255 = 254/255.
    const Specification high = read("UniversalMaterial::Specification { shininess = glossyExponent(5000) }");
    EXPECT_FLOAT_EQ(high.shininessConstant(), 254.0f / 255.0f);
    // Exponent 257 is smoothness sqrt(256 / 1024) = 0.5, placed between the two ends.
    const Specification middle = read("UniversalMaterial::Specification { shininess = glossyExponent(257) }");
    EXPECT_FLOAT_EQ(middle.shininessConstant(), (0.5f * 253.0f + 1.0f) / 255.0f);

    // Below 1 and above 1025 the smoothness stays at its ends.
    const struct {
        int exponent;
        float smoothness;
    } exponents[] = {{-7, 1.0f / 255.0f}, {0, 1.0f / 255.0f}, {1, 1.0f / 255.0f}, {2, (253.0f / 32.0f + 1.0f) / 255.0f},
                     {65, (0.25f * 253.0f + 1.0f) / 255.0f}, {1025, 254.0f / 255.0f}, {1026, 254.0f / 255.0f}};
    // Worked values: exponent 2 gives s = sqrt(1/1024) = 1/32. Exponent 65 gives s = sqrt(64/1024)
    // = 0.25. -7 and 0 clamp to s = 0, and 1026 clamps to s = 1.
    for (const auto& e : exponents) {
        Specification specification;
        // The glossy colour is set first, and the loop checks that no exponent, even a clamped
        // one, clears it.
        specification.setGlossy(Color3(0.5f, 0.5f, 0.5f));
        specification.setGlossyExponentShininess(e.exponent);
        EXPECT_FLOAT_EQ(specification.shininessConstant(), e.smoothness) << e.exponent;
        EXPECT_EQ(specification.glossyConstant(), Color3(0.5f, 0.5f, 0.5f)) << e.exponent;
    }

    // mirror() stores exactly 1.0, the one value above 254/255, and keeps the glossy colour.
    const Specification mirror =
        read("UniversalMaterial::Specification { glossy = Color3(0.5, 0.5, 0.5); shininess = mirror() }");
    EXPECT_EQ(mirror.shininessConstant(), 1.0f);
    EXPECT_EQ(mirror.glossyConstant(), Color3(0.5f, 0.5f, 0.5f));

    // A shininess file gives a constant of 1.0, so the texture's values are used unscaled.
    const Specification file = read("UniversalMaterial::Specification { glossy = Color3(0.5, 0.5, 0.5); shininess = \"" +
                                    png + "\" }");
    EXPECT_EQ(file.shininessConstant(), 1.0f);
    EXPECT_EQ(file.shininessSpecification().filename, png);
    EXPECT_EQ(file.glossyConstant(), Color3(0.5f, 0.5f, 0.5f)) << "the glossy term is left alone";

    // mirror takes no arguments and glossyExponent takes exactly one. Any other count is a
    // ParseError.
    EXPECT_NE(parseError("UniversalMaterial::Specification { shininess = mirror(1) }"), "");
    EXPECT_NE(parseError("UniversalMaterial::Specification { shininess = glossyExponent() }"), "");
    EXPECT_NE(parseError("UniversalMaterial::Specification { shininess = glossyExponent(1, 2) }"), "");
}

// Key names are matched ignoring case, while hint values are matched exactly. Each row of the
// error table must raise a ParseError whose message contains the given text.
TEST_F(UniversalMaterialSpecificationTest, keysHintsAndErrors) {
    // ETATRANSMIT and MirrorHint are spelled in unusual case on purpose, and still set their
    // fields.
    const Specification specification =
        read("UniversalMaterial::Specification { ETATRANSMIT = 1.5; etaReflect = 1.25; refractionHint = "
             "\"DYNAMIC_FLAT_MULTILAYER\"; MirrorHint = \"BEST\"; extinctionTransmit = Color3(0.5, 0.5, 0.5); "
             "customShaderPrefix = \"#define X\"; depthWriteHintDistance = 2 }");
    EXPECT_EQ(specification.etaTransmit(), 1.5f);
    EXPECT_EQ(specification.etaReflect(), 1.25f);
    EXPECT_EQ(specification.refractionHint(), 55);
    EXPECT_EQ(specification.mirrorHint(), 100);
    EXPECT_EQ(specification.extinctionTransmit(), Color3(0.5f, 0.5f, 0.5f));
    // Setting one extinction colour from text leaves the other side at its default of one. The
    // second read below checks the reverse.
    EXPECT_EQ(specification.extinctionReflect(), Color3::one()) << "the other side keeps its default";
    EXPECT_EQ(specification.customShaderPrefix(), "#define X");
    const Specification reflected = read("UniversalMaterial::Specification { extinctionReflect = Color3(0.25, 0.5, 2); "
                                         "transmissive = Color3(0.1, 0.2, 0.3) }");
    EXPECT_EQ(reflected.extinctionReflect(), Color3(0.25f, 0.5f, 2.0f));
    EXPECT_EQ(reflected.extinctionTransmit(), Color3::one());
    EXPECT_EQ(reflected.transmissiveConstant(), Color3(0.1f, 0.2f, 0.3f));
    // This checks the first specification, whose text set depthWriteHintDistance = 2.
    EXPECT_EQ(specification.depthWriteHintDistance(), 2.0f);

    // Hint names are case-sensitive and unknown ones read as NONE without an error.
    EXPECT_EQ(read("UniversalMaterial::Specification { refractionHint = \"dynamic_flat_multilayer\" }").refractionHint(), 0);

    // Both spellings of one key apply, in the table's order; the later one wins.
    const Any twiceText = Any::fromString("UniversalMaterial::Specification { emissive = 0.5; Emissive = 0.25 }");
    // Which spelling comes last depends on the order the Any table iterates, so the expected value
    // is taken from that iteration instead of being written as 0.25.
    float last = 0.0f;
    for (const auto& entry : twiceText.table()) {
        last = float(entry.value);
    }
    // Both spellings are applied in the table's order, and the last one read becomes the emissive
    // constant.
    EXPECT_EQ(Specification(twiceText).emissiveConstant(), Color3(last, last, last));

    // A wrong type name gives a message that names the expected UniversalMaterial::Specification.
    // mul takes one or two arguments. An unknown key inside a component table is reported.
    const struct {
        const char* text;
        const char* expected;
    } errors[] = {
        {"UniversalMaterial::Specification { shiny = 1 }", "Illegal key: shiny"},
        {"Material { lambertian = 1 }", "UniversalMaterial::Specification"},
        {"UniversalMaterial::Specification { lambertian = mul() }", "Size must be between 1 and 2"},
        {"UniversalMaterial::Specification { lambertian = mul(\"x.png\", 0.5, 0.5) }", "Size must be between 1 and 2"},
        {"UniversalMaterial::Specification { lambertian = { constant = Color3(1, 1, 1); tint = 2 } }", "Unread Any table key"},
        {"UniversalMaterial::Specification { refractionHint = 3 }", "Must have type"},
        {"UniversalMaterial::Specification { lambertian = mul(\"x.png\", \"y\") }", ""},
    };
    // The last row's expected text is empty, and find("") always succeeds. That row only checks
    // that some ParseError is raised.
    for (const auto& error : errors) {
        const std::string message = parseError(error.text);
        EXPECT_NE(message, "") << error.text;
        // The message is printed on failure so a changed wording can be spotted against the
        // expected substring.
        EXPECT_NE(message.find(error.expected), std::string::npos) << error.text << ": " << message;
    }
}

// The sink below is a lambda that captures nothing, so it appends here. The test clears it before
// use.
std::string s_debugText;

TEST_F(UniversalMaterialSpecificationTest, specularIsGlossyWithAWarning) {
    // specular is on the second line of this text, which is why the expected warning carries
    // "(2)".
    const std::string file = directory.write("m.Any", "UniversalMaterial::Specification {\n  specular = 0.5\n}\n");
    Any any;
    // Loading from a file, instead of Any::fromString, gives the Any a file name and line. The
    // warning then reports them as "file(2)".
    any.load(file);
    s_debugText.clear();
    // The sink is installed before the constructor runs, because the deprecation warning is
    // printed during reading.
    platform::setDebugOutputSink([](std::string_view text) { s_debugText += text; });
    const Specification specification(any);
    // Cleared right after construction so that later output does not append to the buffer.
    platform::setDebugOutputSink(nullptr);
    EXPECT_EQ(specification.glossyConstant(), Color3(0.5f, 0.5f, 0.5f));
    EXPECT_NE(s_debugText.find(file + "(2): Warning: 'specular' is deprecated"), std::string::npos) << s_debugText;
}

// The plain float setShininess applies a rule: zero or NaN clears the glossy file and constant.
// The texture form of setShininess does not.
TEST_F(UniversalMaterialSpecificationTest, settersResetWhatTheySay) {
    Specification specification;
    specification.setGlossy(png, Color3(0.5f, 0.5f, 0.5f));
    // With smoothness 0 the glossy term is dropped whole, including the file name just set.
    specification.setShininess(0.0f);
    EXPECT_EQ(specification.glossyConstant(), Color3::zero()) << "no smoothness, no glossy lobe";
    EXPECT_TRUE(specification.glossySpecification().filename.empty());

    specification.setGlossy(png, Color3(0.5f, 0.5f, 0.5f));
    // NaN takes the same path as zero and resets glossy to black.
    specification.setShininess(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(specification.glossyConstant(), Color3::zero());

    specification.setGlossy(png, Color3(0.5f, 0.5f, 0.5f));
    // The texture-and-constant form with 0 leaves the glossy constant as set.
    specification.setShininess(std::shared_ptr<Texture>(), 0.0f);
    EXPECT_EQ(specification.glossyConstant(), Color3(0.5f, 0.5f, 0.5f)) << "the texture form has no zero rule";

    // The alpha-file form stores its second path as the lambertian alphaFilename.
    specification.setLambertian(png, directory / "alpha.png", Color4::one());
    EXPECT_EQ(specification.lambertianSpecification().alphaFilename, directory / "alpha.png");

    BumpMap::Settings settings;
    settings.iterations = 4;
    // The third argument becomes the bump preprocessing's zExtentPixels. The call also turns on
    // normal-map computation and stores the settings as given.
    specification.setBump(png, settings, 0.5f);
    EXPECT_EQ(specification.bump().texture.filename, png);
    EXPECT_TRUE(specification.bump().texture.preprocess.computeNormalMap);
    EXPECT_EQ(specification.bump().texture.preprocess.bumpMapPreprocess.zExtentPixels, 0.5f);
    EXPECT_EQ(specification.bump().settings.iterations, 4);

    // A null light-map texture gives zero light maps but still stores the constant. The constant
    // is ignored by == and hashing, as equalityAndHashAgree shows.
    specification.setLightMaps(std::shared_ptr<Texture>(), Color3(2, 2, 2));
    EXPECT_EQ(specification.numLightMaps(), 0);
    EXPECT_EQ(specification.lightMapConstant(), Color3(2, 2, 2));
}

// Each per-term file setter chooses the desired format and sRGB preference for its term.
// Constant-only and texture-only setters change only what they replace.
TEST_F(UniversalMaterialSpecificationTest, eachFileSetterLoadsItsTermAsThePartSays) {
    // Which format and colour space each term's file is loaded in, and which constant it takes.
    Specification specification;
    specification.setLambertian(png, Color4(0.5f, 0.25f, 1, 0.75f));
    specification.setGlossy(png, Color3(0.1f, 0.2f, 0.3f));
    specification.setShininess(hdr, 0.5f);
    specification.setTransmissive(png, Color3(0.4f, 0.5f, 0.6f));
    specification.setEmissive(png, Color3(2, 3, 4));
    specification.setEta(1.5f, 1.25f);
    specification.setExtinction(Color3(1, 2, 3), Color3(4, 5, 6));
    const struct {
        const char* term;
        const Texture::Specification& texture;
        // Formats are compared as pointers, so AUTO and SRGB8 must be the same objects the setters
        // store. nullptr means the shininess file is given no desired format.
        const ImageFormat* format;
        bool sRGB;
    } terms[] = {
        {"lambertian", specification.lambertianSpecification(), ImageFormat::AUTO(), true},
        {"glossy", specification.glossySpecification(), ImageFormat::SRGB8(), false},
        {"shininess", specification.shininessSpecification(), nullptr, false},
        {"transmissive", specification.transmissiveSpecification(), ImageFormat::SRGB8(), false},
        {"emissive", specification.emissiveSpecification(), ImageFormat::SRGB8(), true},
    };
    for (const auto& t : terms) {
        // Shininess was set from the HDR file, and every other term from the png.
        EXPECT_EQ(t.texture.filename, std::string(t.term) == "shininess" ? hdr : png) << t.term;
        EXPECT_EQ(t.texture.desiredFormat, t.format) << t.term;
        EXPECT_EQ(t.texture.preferSRGBForAuto, t.sRGB) << t.term;
    }
    EXPECT_EQ(specification.lambertianConstant(), Color4(0.5f, 0.25f, 1, 0.75f));
    EXPECT_EQ(specification.glossyConstant(), Color3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(specification.shininessConstant(), 0.5f);
    EXPECT_EQ(specification.transmissiveConstant(), Color3(0.4f, 0.5f, 0.6f));
    EXPECT_EQ(specification.emissiveConstant(), Color3(2, 3, 4));
    EXPECT_EQ(specification.etaTransmit(), 1.5f);
    EXPECT_EQ(specification.etaReflect(), 1.25f);
    EXPECT_EQ(specification.extinctionTransmit(), Color3(1, 2, 3));
    EXPECT_EQ(specification.extinctionReflect(), Color3(4, 5, 6));

    // A table replaces the lambertian texture specification as it is; a texture object keeps it.
    Texture::Specification table;
    // The mip bias makes this table differ from what the filename setter would build, so the ==
    // check below shows it was stored unchanged.
    table.filename = hdr;
    table.settings.mipBias = 0.5f;
    // setLambertian with a Texture::Specification takes the table as given, without adding a
    // format or sRGB preference, and keeps an alpha of 0.5.
    specification.setLambertian(table, Color4(1, 1, 1, 0.5f));
    EXPECT_TRUE(specification.lambertianSpecification() == table);
    EXPECT_EQ(specification.lambertianConstant(), Color4(1, 1, 1, 0.5f));
    // A null texture object replaces only the constant. The table set above stays as the
    // lambertian specification.
    specification.setLambertian(std::shared_ptr<Texture>(), Color4(0.25f, 0.25f, 0.25f, 1));
    EXPECT_TRUE(specification.lambertianSpecification() == table);
    EXPECT_EQ(specification.lambertianConstant(), Color4(0.25f, 0.25f, 0.25f, 1));
    // A constant alone clears the file name.
    specification.setEmissive(Color3(1, 0, 0));
    EXPECT_EQ(specification.emissiveSpecification().filename, "");
    EXPECT_EQ(specification.emissiveConstant(), Color3(1, 0, 0));

    // A shininess file of smoothness 1 leaves the glossy term alone.
    specification.setShininess(hdr);
    // The single-argument file form uses a constant of 1. Because it is not zero, the glossy file
    // and constant set earlier stay.
    EXPECT_EQ(specification.shininessConstant(), 1.0f);
    EXPECT_EQ(specification.glossyConstant(), Color3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(specification.glossySpecification().filename, png);
}

// Each case changes one compared field of a fully set base. The change must make the
// specifications unequal in both orders, the copy must equal itself, and where hashed is set the
// hash must change too.
TEST_F(UniversalMaterialSpecificationTest, everyComparedFieldTellsSpecificationsApart) {
    Specification base;
    base.setLambertian(png, Color4(0.5f, 0.5f, 0.5f, 1));
    base.setGlossy(png, Color3(0.1f, 0.1f, 0.1f));
    base.setShininess(png, 0.5f);
    base.setTransmissive(png, Color3(0.2f, 0.2f, 0.2f));
    base.setEmissive(png, Color3(0.3f, 0.3f, 0.3f));
    base.setBump(png);
    // Stand-ins for texture objects: compared by identity, never dereferenced here.
    const auto fakeTexture = [](uintptr_t address) {
        // The aliasing constructor with an empty owner gives a shared_ptr that holds the address
        // and owns nothing, so each call gives a distinct identity with nothing to free.
        return std::shared_ptr<Texture>(std::shared_ptr<Texture>(), reinterpret_cast<Texture*>(address));
    };
    // A copy of base's lambertian table that differs only in sampling settings, to show those
    // settings are compared.
    Texture::Specification mipBiased = base.lambertianSpecification();
    mipBiased.settings.mipBias = 1.0f;
    // A copy of base's bump that differs only in scale, so setBump(steeper) changes only the
    // settings.
    BumpMap::Specification steeper = base.bump();
    steeper.settings.scale = 0.5f;
    const struct {
        const char* field;
        std::function<void(Specification&)> change;
        // When false the test only requires inequality. The hash is allowed to stay the same for
        // that field.
        bool hashed;
    } cases[] = {
        {"lambertian file", [&](Specification& s) { s.setLambertian(hdr, Color4(0.5f, 0.5f, 0.5f, 1)); }, true},
        {"lambertian settings", [&](Specification& s) { s.setLambertian(mipBiased, Color4(0.5f, 0.5f, 0.5f, 1)); }, false},
        {"lambertian texture", [&](Specification& s) { s.setLambertian(fakeTexture(16), Color4(0.5f, 0.5f, 0.5f, 1)); }, true},
        {"lambertian alpha", [&](Specification& s) { s.setLambertian(png, Color4(0.5f, 0.5f, 0.5f, 0.5f)); }, true},
        {"glossy file", [&](Specification& s) { s.setGlossy(hdr, Color3(0.1f, 0.1f, 0.1f)); }, true},
        {"glossy texture", [&](Specification& s) { s.setGlossy(fakeTexture(32), Color3(0.1f, 0.1f, 0.1f)); }, true},
        {"glossy constant", [&](Specification& s) { s.setGlossy(png, Color3(0.1f, 0.2f, 0.1f)); }, true},
        {"shininess file", [&](Specification& s) { s.setShininess(hdr, 0.5f); }, true},
        {"shininess texture", [&](Specification& s) { s.setShininess(fakeTexture(48), 0.5f); }, true},
        {"shininess constant", [&](Specification& s) { s.setShininess(png, 0.75f); }, true},
        {"transmissive file", [&](Specification& s) { s.setTransmissive(hdr, Color3(0.2f, 0.2f, 0.2f)); }, true},
        {"transmissive texture", [&](Specification& s) { s.setTransmissive(fakeTexture(64), Color3(0.2f, 0.2f, 0.2f)); }, true},
        {"transmissive constant", [&](Specification& s) { s.setTransmissive(png, Color3(0.2f, 0.2f, 0.25f)); }, true},
        {"emissive file", [&](Specification& s) { s.setEmissive(hdr, Color3(0.3f, 0.3f, 0.3f)); }, true},
        {"emissive texture", [&](Specification& s) { s.setEmissive(fakeTexture(80), Color3(0.3f, 0.3f, 0.3f)); }, true},
        {"emissive constant", [&](Specification& s) { s.setEmissive(png, Color3(0.3f, 0.35f, 0.3f)); }, true},
        {"etaTransmit", [&](Specification& s) { s.setEta(1.5f, 1.0f); }, false},
        {"etaReflect", [&](Specification& s) { s.setEta(1.0f, 1.5f); }, false},
        {"extinctionTransmit", [&](Specification& s) { s.setExtinction(Color3(0.5f, 1, 1), Color3::one()); }, false},
        {"extinctionReflect", [&](Specification& s) { s.setExtinction(Color3::one(), Color3(1, 0.5f, 1)); }, false},
        {"customShaderPrefix", [&](Specification& s) { s.setCustomShaderPrefix("#define A\n"); }, true},
        {"bump file", [&](Specification& s) { s.setBump(hdr); }, true},
        {"bump settings", [&](Specification& s) { s.setBump(steeper); }, false},
        {"refractionHint", [&](Specification& s) { s.setRefractionHint(55); }, false},
        {"mirrorHint", [&](Specification& s) { s.setMirrorHint(50); }, false},
        {"one lightmap", [&](Specification& s) { s.setLightMaps(fakeTexture(96)); }, true},
        {"depthWriteHintDistance", [&](Specification& s) { s.setDepthWriteHintDistance(3.0f); }, true},
    };
    // Each case starts from a fresh copy of base, so exactly one field differs.
    for (const auto& c : cases) {
        Specification changed = base;
        c.change(changed);
        EXPECT_FALSE(changed == base) << c.field;
        EXPECT_FALSE(base == changed) << c.field;
        // Comparing with a new copy checks that == is reflexive after each change.
        EXPECT_TRUE(changed == Specification(changed)) << c.field;
        if (c.hashed) {
            EXPECT_NE(changed.hashCode(), base.hashCode()) << c.field;
        }
    }
}

// Equality treats NaN as equal to NaN in every compared float. It covers the constants, eta,
// extinction, the depth hint and fields nested in the texture and bump specifications. The hash
// must agree, while NaN against a number must still compare unequal.
TEST_F(UniversalMaterialSpecificationTest, aNaNInAnyComparedFieldStillEqualsItself) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN sits in the texture preprocessing gamma.
    Texture::Specification gamma;
    gamma.filename = png;
    gamma.preprocess.gammaAdjust = nan;
    // NaN sits in both the visualization range and the sampler anisotropy, two separate nested
    // structures.
    Texture::Specification shown;
    shown.filename = png;
    shown.visualization.max = nan;
    shown.settings.maxAnisotropy = nan;
    // NaN sits in both the bump preprocessing depth and the bump settings bias.
    BumpMap::Specification bump;
    bump.texture.filename = png;
    bump.texture.preprocess.bumpMapPreprocess.zExtentPixels = nan;
    bump.settings.bias = nan;
    const struct {
        const char* field;
        std::function<void(Specification&)> change;
    } cases[] = {
        {"lambertian alpha", [&](Specification& s) { s.setLambertian(Color4(0.5f, 0.5f, 0.5f, nan)); }},
        {"lambertian green", [&](Specification& s) { s.setLambertian(Color4(0.5f, nan, 0.5f, 1)); }},
        {"glossy constant", [&](Specification& s) { s.setGlossy(Color3(nan, 0.5f, 0.5f)); }},
        {"shininess constant", [&](Specification& s) { s.setShininess(std::shared_ptr<Texture>(), nan); }},
        {"transmissive constant", [&](Specification& s) { s.setTransmissive(Color3(0.5f, nan, 0.5f)); }},
        {"emissive constant", [&](Specification& s) { s.setEmissive(Color3(0.5f, 0.5f, nan)); }},
        {"etaTransmit", [&](Specification& s) { s.setEta(nan, 1.0f); }},
        {"etaReflect", [&](Specification& s) { s.setEta(1.0f, nan); }},
        {"extinctionTransmit", [&](Specification& s) { s.setExtinction(Color3(nan, 1, 1), Color3::one()); }},
        {"extinctionReflect", [&](Specification& s) { s.setExtinction(Color3::one(), Color3(1, 1, nan)); }},
        {"depthWriteHintDistance", [&](Specification& s) { s.setDepthWriteHintDistance(nan); }},
        {"lambertian preprocessing", [&](Specification& s) { s.setLambertian(gamma, Color4::one()); }},
        {"lambertian sampling and view", [&](Specification& s) { s.setLambertian(shown, Color4::one()); }},
        {"bump", [&](Specification& s) { s.setBump(bump); }},
    };
    for (const auto& c : cases) {
        Specification withNaN;
        // The depth hint defaults to NaN. Setting it to 1 on both sides lets the
        // depthWriteHintDistance case, which sets NaN, differ from plain.
        withNaN.setDepthWriteHintDistance(1.0f);
        c.change(withNaN);
        // A copy holds the same NaN bit pattern. The next checks show that == and hashCode both
        // treat it as equal to itself.
        const Specification copy = withNaN;
        EXPECT_TRUE(withNaN == copy) << c.field;
        EXPECT_EQ(withNaN.hashCode(), copy.hashCode()) << c.field;
        // A NaN on one side only is a difference like any other.
        Specification plain;
        // Same starting state as withNaN before its change, so the only difference is the NaN
        // field.
        plain.setDepthWriteHintDistance(1.0f);
        EXPECT_FALSE(withNaN == plain) << c.field;
        EXPECT_FALSE(plain == withNaN) << c.field;
    }
    // As written in a file.
    const std::string text = "UniversalMaterial::Specification { etaTransmit = nan; lambertian = Color3(nan, 0, 0) }";
    // nan written in text reads into NaN fields. Two separate reads of the same text must still
    // compare equal.
    EXPECT_TRUE(read(text) == read(text));
}

// Fields that compare equal must hash equally, and a change of file or depth hint must be seen by
// ==. The file change and the large hint must also change the hash.
TEST_F(UniversalMaterialSpecificationTest, equalityAndHashAgree) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Specification a;
    // The red channel is zero so that negative zero can be set on the other side below.
    a.setLambertian(png, Color4(0.0f, 0.5f, 0.5f, 1.0f));
    a.setShininess(0.5f);
    Specification b = a;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hashCode(), b.hashCode());

    // Ignored: the lightmap constant. Equal under ==: zeros of either sign, NaN hints.
    b.setLightMaps(std::shared_ptr<Texture>(), Color3(3, 3, 3));
    // Only the sign of zero differs from a. Both == and the hash must treat -0 as 0.
    b.setLambertian(png, Color4(-0.0f, 0.5f, 0.5f, 1.0f));
    // a still has the default NaN hint, and b gets a NaN with the sign bit set. Both must match
    // regardless of that bit.
    b.setDepthWriteHintDistance(-nan);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hashCode(), b.hashCode());

    // The texture form of setShininess is used so the zero rule does not clear glossy. The two
    // copies then differ only in the sign of zero.
    Specification shininessSign = a;
    shininessSign.setShininess(std::shared_ptr<Texture>(), -0.0f);
    Specification shininessZero = a;
    shininessZero.setShininess(std::shared_ptr<Texture>(), 0.0f);
    EXPECT_TRUE(shininessSign == shininessZero);
    EXPECT_EQ(shininessSign.hashCode(), shininessZero.hashCode());

    // Only the lambertian file name differs. The constant matches a's exactly.
    Specification otherFile = a;
    otherFile.setLambertian(hdr, Color4(0.0f, 0.5f, 0.5f, 1.0f));
    EXPECT_FALSE(a == otherFile);
    EXPECT_NE(a.hashCode(), otherFile.hashCode());

    // a's hint is still the default NaN, so any number, here 1 and 1e30, must compare unequal to
    // it.
    Specification otherHint = a;
    otherHint.setDepthWriteHintDistance(1.0f);
    EXPECT_FALSE(a == otherHint);
    Specification hugeHint = a;
    hugeHint.setDepthWriteHintDistance(1e30f);
    EXPECT_FALSE(a == hugeHint);
    // The hash must also tell a large finite hint from NaN.
    EXPECT_NE(hugeHint.hashCode(), a.hashCode());
}

} // namespace
} // namespace Tarrow
