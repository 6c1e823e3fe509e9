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
#include <limits>
#include <string>
#include <string_view>

namespace Tarrow {
namespace {

using Specification = UniversalMaterial::Specification;

class UniversalMaterialSpecificationTest : public ::testing::Test {
protected:
    UniversalMaterialSpecificationTest() {
        png = directory.write("wall.png", "not decoded by the reader");
        hdr = directory.write("SKY.HDR", "not decoded by the reader");
    }

    Specification read(const std::string& text) const { return Specification(Any::fromString(text)); }

    /** The message of the ParseError the text raises, or "" when it raises none. */
    std::string parseError(const std::string& text) const {
        try {
            read(text);
        } catch (const ParseError& error) {
            return error.message;
        }
        return "";
    }

    TarrowTest::TemporaryDirectory directory;
    std::string png;
    std::string hdr;
};

TEST_F(UniversalMaterialSpecificationTest, defaults) {
    const Specification specification;
    EXPECT_EQ(specification.lambertianConstant(), Color4(0.85f, 0.85f, 0.85f, 1.0f));
    EXPECT_EQ(specification.glossyConstant(), Color3::zero());
    EXPECT_EQ(specification.shininessConstant(), 0.0f);
    EXPECT_EQ(specification.extinctionTransmit(), Color3::one());
    EXPECT_EQ(specification.extinctionReflect(), Color3::one());
    EXPECT_EQ(specification.refractionHint(), UniversalMaterial::RefractionHintQuality::DYNAMIC_FLAT);
    EXPECT_EQ(specification.mirrorHint(), UniversalMaterial::MirrorHintQuality::STATIC_ENV);
    EXPECT_TRUE(std::isnan(specification.depthWriteHintDistance()));
    EXPECT_EQ(specification.bump().settings.scale, 0.001f);
    EXPECT_EQ(specification.numLightMaps(), 0);
}

TEST_F(UniversalMaterialSpecificationTest, bareValuesMakeTheLambertianTerm) {
    const Specification fromPng{Any(png)};
    EXPECT_EQ(fromPng.lambertianSpecification().filename, png);
    EXPECT_TRUE(fromPng.lambertianSpecification().preferSRGBForAuto) << "8-bit files are sRGB";
    EXPECT_EQ(fromPng.lambertianConstant(), Color4::one());

    const Specification fromHdr{Any(hdr)};
    EXPECT_FALSE(fromHdr.lambertianSpecification().preferSRGBForAuto) << "HDR files are linear, in any case";

    const Specification grey = read("Color3(0.5, 0.5, 0.5)");
    EXPECT_EQ(grey.lambertianConstant(), Color4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_TRUE(grey.lambertianSpecification().filename.empty());

    EXPECT_THROW(Specification(Any(directory / "missing.png")), FileNotFound);
}

TEST_F(UniversalMaterialSpecificationTest, componentForms) {
    struct Case {
        const char* lambertian;
        Color4 constant;
        bool hasFile;
    };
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
        const size_t at = value.find("FILE");
        if (at != std::string::npos) {
            value.replace(at, 4, file);
        }
        const Specification specification = read("UniversalMaterial::Specification { lambertian = " + value + " }");
        EXPECT_EQ(specification.lambertianConstant(), c.constant) << c.lambertian;
        EXPECT_EQ(specification.lambertianSpecification().filename, c.hasFile ? png : "") << c.lambertian;
        if (c.hasFile) {
            EXPECT_TRUE(specification.lambertianSpecification().preferSRGBForAuto) << c.lambertian;
        }
    }

    // A texture specification table is read by its own reader: no sRGB, automatic format kept.
    const Specification table = read("UniversalMaterial::Specification { lambertian = Texture::Specification { "
                                     "filename = " + file + " }; glossy = Texture::Specification { filename = " +
                                     file + " } }");
    EXPECT_FALSE(table.lambertianSpecification().preferSRGBForAuto);
    EXPECT_EQ(table.glossySpecification().desiredFormat, ImageFormat::AUTO());
    const Specification glossyFile = read("UniversalMaterial::Specification { glossy = mul(" + file + ", 0.5) }");
    EXPECT_EQ(glossyFile.glossySpecification().desiredFormat, ImageFormat::SRGB8());
    EXPECT_EQ(glossyFile.glossyConstant(), Color3(0.5f, 0.5f, 0.5f));

    const Specification emissive = read("UniversalMaterial::Specification { emissive = " + file + " }");
    EXPECT_EQ(emissive.emissiveSpecification().desiredFormat, ImageFormat::SRGB8());
    EXPECT_TRUE(emissive.emissiveSpecification().preferSRGBForAuto);
    EXPECT_EQ(emissive.emissiveConstant(), Color3::one());
}

TEST_F(UniversalMaterialSpecificationTest, shininessForms) {
    const Specification exponent =
        read("UniversalMaterial::Specification { glossy = Color3(1, 1, 1); shininess = glossyExponent(1) }");
    EXPECT_FLOAT_EQ(exponent.shininessConstant(), 1.0f / 255.0f);
    EXPECT_EQ(exponent.glossyConstant(), Color3::one()) << "a smoothness above zero keeps the glossy colour";

    const Specification high = read("UniversalMaterial::Specification { shininess = glossyExponent(5000) }");
    EXPECT_FLOAT_EQ(high.shininessConstant(), 254.0f / 255.0f);
    // Exponent 257 is smoothness sqrt(256 / 1024) = 0.5, placed between the two ends.
    const Specification middle = read("UniversalMaterial::Specification { shininess = glossyExponent(257) }");
    EXPECT_FLOAT_EQ(middle.shininessConstant(), (0.5f * 253.0f + 1.0f) / 255.0f);

    const Specification mirror =
        read("UniversalMaterial::Specification { glossy = Color3(0.5, 0.5, 0.5); shininess = mirror() }");
    EXPECT_EQ(mirror.shininessConstant(), 1.0f);
    EXPECT_EQ(mirror.glossyConstant(), Color3(0.5f, 0.5f, 0.5f));

    const Specification file = read("UniversalMaterial::Specification { glossy = Color3(0.5, 0.5, 0.5); shininess = \"" +
                                    png + "\" }");
    EXPECT_EQ(file.shininessConstant(), 1.0f);
    EXPECT_EQ(file.shininessSpecification().filename, png);
    EXPECT_EQ(file.glossyConstant(), Color3(0.5f, 0.5f, 0.5f)) << "the glossy term is left alone";

    EXPECT_NE(parseError("UniversalMaterial::Specification { shininess = mirror(1) }"), "");
    EXPECT_NE(parseError("UniversalMaterial::Specification { shininess = glossyExponent() }"), "");
    EXPECT_NE(parseError("UniversalMaterial::Specification { shininess = glossyExponent(1, 2) }"), "");
}

TEST_F(UniversalMaterialSpecificationTest, keysHintsAndErrors) {
    const Specification specification =
        read("UniversalMaterial::Specification { ETATRANSMIT = 1.5; etaReflect = 1.25; refractionHint = "
             "\"DYNAMIC_FLAT_MULTILAYER\"; MirrorHint = \"BEST\"; extinctionTransmit = Color3(0.5, 0.5, 0.5); "
             "customShaderPrefix = \"#define X\"; depthWriteHintDistance = 2 }");
    EXPECT_EQ(specification.etaTransmit(), 1.5f);
    EXPECT_EQ(specification.etaReflect(), 1.25f);
    EXPECT_EQ(specification.refractionHint(), 55);
    EXPECT_EQ(specification.mirrorHint(), 100);
    EXPECT_EQ(specification.extinctionTransmit(), Color3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(specification.customShaderPrefix(), "#define X");
    EXPECT_EQ(specification.depthWriteHintDistance(), 2.0f);

    // Hint names are case-sensitive and unknown ones read as NONE without an error.
    EXPECT_EQ(read("UniversalMaterial::Specification { refractionHint = \"dynamic_flat_multilayer\" }").refractionHint(), 0);

    // Both spellings of one key apply, in the table's order; the later one wins.
    const Any twiceText = Any::fromString("UniversalMaterial::Specification { emissive = 0.5; Emissive = 0.25 }");
    float last = 0.0f;
    for (const auto& entry : twiceText.table()) {
        last = float(entry.value);
    }
    EXPECT_EQ(Specification(twiceText).emissiveConstant(), Color3(last, last, last));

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
    for (const auto& error : errors) {
        const std::string message = parseError(error.text);
        EXPECT_NE(message, "") << error.text;
        EXPECT_NE(message.find(error.expected), std::string::npos) << error.text << ": " << message;
    }
}

std::string s_debugText;

TEST_F(UniversalMaterialSpecificationTest, specularIsGlossyWithAWarning) {
    const std::string file = directory.write("m.Any", "UniversalMaterial::Specification {\n  specular = 0.5\n}\n");
    Any any;
    any.load(file);
    s_debugText.clear();
    platform::setDebugOutputSink([](std::string_view text) { s_debugText += text; });
    const Specification specification(any);
    platform::setDebugOutputSink(nullptr);
    EXPECT_EQ(specification.glossyConstant(), Color3(0.5f, 0.5f, 0.5f));
    EXPECT_NE(s_debugText.find(file + "(2): Warning: 'specular' is deprecated"), std::string::npos) << s_debugText;
}

TEST_F(UniversalMaterialSpecificationTest, settersResetWhatTheySay) {
    Specification specification;
    specification.setGlossy(png, Color3(0.5f, 0.5f, 0.5f));
    specification.setShininess(0.0f);
    EXPECT_EQ(specification.glossyConstant(), Color3::zero()) << "no smoothness, no glossy lobe";
    EXPECT_TRUE(specification.glossySpecification().filename.empty());

    specification.setGlossy(png, Color3(0.5f, 0.5f, 0.5f));
    specification.setShininess(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(specification.glossyConstant(), Color3::zero());

    specification.setGlossy(png, Color3(0.5f, 0.5f, 0.5f));
    specification.setShininess(std::shared_ptr<Texture>(), 0.0f);
    EXPECT_EQ(specification.glossyConstant(), Color3(0.5f, 0.5f, 0.5f)) << "the texture form has no zero rule";

    specification.setLambertian(png, directory / "alpha.png", Color4::one());
    EXPECT_EQ(specification.lambertianSpecification().alphaFilename, directory / "alpha.png");

    BumpMap::Settings settings;
    settings.iterations = 4;
    specification.setBump(png, settings, 0.5f);
    EXPECT_EQ(specification.bump().texture.filename, png);
    EXPECT_TRUE(specification.bump().texture.preprocess.computeNormalMap);
    EXPECT_EQ(specification.bump().texture.preprocess.bumpMapPreprocess.zExtentPixels, 0.5f);
    EXPECT_EQ(specification.bump().settings.iterations, 4);

    specification.setLightMaps(std::shared_ptr<Texture>(), Color3(2, 2, 2));
    EXPECT_EQ(specification.numLightMaps(), 0);
    EXPECT_EQ(specification.lightMapConstant(), Color3(2, 2, 2));
}

TEST_F(UniversalMaterialSpecificationTest, equalityAndHashAgree) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Specification a;
    a.setLambertian(png, Color4(0.0f, 0.5f, 0.5f, 1.0f));
    a.setShininess(0.5f);
    Specification b = a;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hashCode(), b.hashCode());

    // Ignored: the lightmap constant. Equal under ==: zeros of either sign, NaN hints.
    b.setLightMaps(std::shared_ptr<Texture>(), Color3(3, 3, 3));
    b.setLambertian(png, Color4(-0.0f, 0.5f, 0.5f, 1.0f));
    b.setDepthWriteHintDistance(-nan);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hashCode(), b.hashCode());

    Specification shininessSign = a;
    shininessSign.setShininess(std::shared_ptr<Texture>(), -0.0f);
    Specification shininessZero = a;
    shininessZero.setShininess(std::shared_ptr<Texture>(), 0.0f);
    EXPECT_TRUE(shininessSign == shininessZero);
    EXPECT_EQ(shininessSign.hashCode(), shininessZero.hashCode());

    Specification otherFile = a;
    otherFile.setLambertian(hdr, Color4(0.0f, 0.5f, 0.5f, 1.0f));
    EXPECT_FALSE(a == otherFile);
    EXPECT_NE(a.hashCode(), otherFile.hashCode());

    Specification otherHint = a;
    otherHint.setDepthWriteHintDistance(1.0f);
    EXPECT_FALSE(a == otherHint);
    Specification hugeHint = a;
    hugeHint.setDepthWriteHintDistance(1e30f);
    EXPECT_FALSE(a == hugeHint);
    EXPECT_NE(hugeHint.hashCode(), a.hashCode());
}

} // namespace
} // namespace Tarrow
