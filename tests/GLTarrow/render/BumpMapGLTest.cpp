// Bump maps made from their specifications: the texture is the normal map of the height file,
// shared through the texture cache, and the map component carries its statistics.
#include <GLTarrow/render/BumpMap.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>
#include <Tarrow/image/Image.h>

#include <TemporaryDirectory.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>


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

TEST(BumpMapGLTest, normalMapOfAWideHeightImageLeansAwayFromASingleRaisedPixel) {
    // 7 wide, 3 high, one byte per pixel: all 0 but a 255 at (4, 1).
    const int width = 7, height = 3;
    std::vector<uint8_t> heights(size_t(width * height), 0);
    heights[size_t(1 * width + 4)] = 255;
    BumpMapPreprocess preprocess;
    preprocess.zExtentPixels = 8.0f; // z = 255 / 8 * 8: the slope of one full step against 255

    const auto map = BumpMap::computeNormalMap(width, height, 1, heights.data(), preprocess);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->width(), width);
    ASSERT_EQ(map->height(), height);

    // The slope at a pixel is the weighted height difference across it (2 for the pixel beside,
    // 1 for a diagonal one), x from west to east and y from north to south; the normal leans away
    // from the raised side and is stored as 0.5 * n + 0.5 in bytes.
    const auto toByte = [](double v) { return int((0.5 * v + 0.5) * 255.0 + 0.5); };
    const auto lean = [&](double dx, double dy) {
        const double length = std::sqrt(dx * dx + dy * dy + 255.0 * 255.0);
        return std::array<int, 3>{toByte(dx / length), toByte(dy / length), toByte(255.0 / length)};
    };
    struct Case {
        int x, y;
        std::array<int, 3> rgb;
        int alpha;
    };
    const Case cases[] = {
        {5, 1, lean(510, 0), 0},      // east of the bump
        {3, 1, lean(-510, 0), 0},     // west
        {4, 0, lean(0, 510), 0},      // north
        {4, 2, lean(0, -510), 0},     // south
        {5, 2, lean(255, -255), 0},   // south-east
        {2, 0, lean(0, 0), 0},        // two columns away: flat
        {4, 1, lean(0, 0), 255},      // the top itself is level
    };
    for (const Case& c : cases) {
        const uint8_t* p = static_cast<const uint8_t*>(map->row(c.y)) + 4 * c.x;
        EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), c.rgb) << "at " << c.x << ", " << c.y;
        EXPECT_EQ(p[3], c.alpha) << "at " << c.x << ", " << c.y;
    }
}

} // namespace
} // namespace Tarrow
