// Bump maps made from their specifications: the texture is the normal map of the height file,
// shared through the texture cache, and the map component carries its statistics.
#include <GLTarrow/render/BumpMap.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/image/Image.h>

#include <TemporaryDirectory.h>

#include <gtest/gtest.h>


namespace Tarrow {
namespace {

std::string writeFlatHeightMap(const TarrowTest::TemporaryDirectory& directory, uint8_t height) {
    auto image = Image::create(4, 4, ImageFormat::L8());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            image->set(Vector2int32(x, y), Color4uint8(height, height, height, 255));
        }
    }
    const std::string path = directory / "bumps.png";
    image->save(path);
    return path;
}

TEST(BumpMapGLTest, specificationsReadFromAny) {
    TarrowTest::TemporaryDirectory directory;
    const std::string file = writeFlatHeightMap(directory, 51);

    const BumpMap::Specification fromString{Any(file)};
    EXPECT_EQ(fromString.texture.filename, file);
    EXPECT_TRUE(fromString.texture.preprocess == Texture::Preprocess::normalMap());
    EXPECT_EQ(fromString.settings, BumpMap::Settings());

    const BumpMap::Specification fromTable(
        Any::fromString("{ Texture = \"" + file + "\"; SETTINGS = BumpMap::Settings { iterations = 2.6 } }"));
    EXPECT_TRUE(fromTable.texture == fromString.texture);
    EXPECT_EQ(fromTable.settings.iterations, 3);
    EXPECT_TRUE(fromTable == BumpMap::Specification(Any::fromString(
                                 "{ texture = \"" + file + "\"; settings = BumpMap::Settings { iterations = 3 } }")));
    EXPECT_FALSE(fromTable == fromString);

    // A texture given as a table keeps its own preprocessing.
    const BumpMap::Specification plain(Any::fromString(
        "{ texture = Texture::Specification { filename = \"" + file + "\"; preprocess = Texture::Preprocess::none() } }"));
    EXPECT_TRUE(plain.texture.preprocess == Texture::Preprocess::none());

    try {
        BumpMap::Specification(Any::fromString("{ texture = \"" + file + "\"; height = 2 }"));
        ADD_FAILURE() << "an unknown key was accepted";
    } catch (const ParseError& error) {
        EXPECT_NE(error.message.find("Illegal key: height"), std::string::npos) << error.message;
    }
    EXPECT_THROW(BumpMap::Specification(Any(directory / "missing.png")), FileNotFound);
}

TEST(BumpMapGLTest, createMakesTheNormalMapOfTheHeightFile) {
    TarrowTest::TemporaryDirectory directory;
    BumpMap::Specification specification(Any(writeFlatHeightMap(directory, 51)));
    specification.settings.scale = 0.05f;
    const auto bump = BumpMap::create(specification);
    ASSERT_NE(bump, nullptr);
    EXPECT_EQ(bump->settings().scale, 0.05f);
    ASSERT_NE(bump->normalBumpMap(), nullptr);
    const auto& texture = bump->normalBumpMap()->texture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format(), ImageFormat::RGBA8());

    // A flat height field: every normal is +z, stored as (128, 128, 255), the height 51 / 255.
    const auto image = texture->toImage(ImageFormat::RGBA8());
    Color4uint8 texel;
    image->get(Vector2int32(2, 1), texel);
    EXPECT_EQ(texel.r, 128);
    EXPECT_EQ(texel.g, 128);
    EXPECT_EQ(texel.b, 255);
    EXPECT_EQ(texel.a, 51);
    const Color4& mean = bump->normalBumpMap()->mean();
    EXPECT_NEAR(mean.b, 1.0f, 1e-6f);
    EXPECT_NEAR(mean.a, 0.2f, 1e-6f);

    // Equal specifications share the texture while it lives.
    const auto again = BumpMap::create(specification);
    EXPECT_EQ(again->normalBumpMap()->texture(), texture);
    EXPECT_NE(again, bump);
}

} // namespace
} // namespace Tarrow
