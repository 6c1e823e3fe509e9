// Map components: statistics from the texture, from a read-back or from the CPU image, the
// conversions between image and texture, and moving a map between CPU and GPU.
#include <GLTarrow/render/MapComponent.h>

#include <Tarrow/image/CPUPixelTransferBuffer.h>
#include <Tarrow/image/Image.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

// This compares the four channels within 1e-5 and labels any failure with the statistic's name.
void expectColor(const Color4& actual, const Color4& expected, const char* what) {
    EXPECT_NEAR(actual.r, expected.r, 1e-5f) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-5f) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-5f) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-5f) << what;
}

TEST(MapComponentGLTest, statisticsComeFromTheTextureOrItsTexels) {
    // With neither an image nor a texture there is nothing to describe, so create gives null
    // instead of an empty map.
    EXPECT_EQ(MapComponent<Image4>::create(nullptr, nullptr), nullptr);

    // The two RGBA8 texels are (0, 0.2, 1, 1) and (0.4, 0.2, 0, 0.2) once divided by 255. Per
    // channel this gives a min of (0, 0.2, 0, 0.2), a max of (0.4, 0.2, 1, 1) and a mean of (0.2,
    // 0.2, 0.5, 0.6).
    const uint8_t pixels[] = {0, 51, 255, 255, 102, 51, 0, 51};
    for (const Texture::Preprocess* preprocess : {&Texture::Preprocess::defaults(), &Texture::Preprocess::none()}) {
        // With statistics the texture's are taken; without them the texels are read back.
        const auto texture = Texture::fromMemory("map", pixels, ImageFormat::RGBA8(), 2, 1, 1, nullptr,
                                                 Texture::DIM_2D, Texture::Settings::buffer(), *preprocess);
        const auto map = MapComponent<Image4>::create(nullptr, texture);
        ASSERT_NE(map, nullptr);
        expectColor(map->min(), Color4(0, 0.2f, 0, 0.2f), "min");
        expectColor(map->max(), Color4(0.4f, 0.2f, 1, 1), "max");
        expectColor(map->mean(), Color4(0.2f, 0.2f, 0.5f, 0.6f), "mean");
        EXPECT_EQ(map->texture(), texture);
    }
}

TEST(MapComponentGLTest, imageOnlyMapsStartTheirBoundsAtOneAndZero) {
    auto bright = Image4::create(2, 1, WrapMode::CLAMP);
    bright->set(0, 0, Color4(2, 3, 4, 5));
    bright->set(1, 0, Color4(4, 3, 2, 1.5f));
    const auto map = MapComponent<Image4>::create(bright, nullptr);
    // The minimum starts at one, so texels above it never raise it: (2, 3, 4, 5) and (4, 3, 2,
    // 1.5) still give (1, 1, 1, 1).
    expectColor(map->min(), Color4(1, 1, 1, 1), "min never above one");
    expectColor(map->max(), Color4(4, 3, 4, 5), "max");
    expectColor(map->mean(), Color4(3, 3, 3, 3.25f), "mean");

    auto dark = Image3::create(1, 1);
    dark->set(0, 0, Color3(-1, -2, -3));
    const auto darkMap = MapComponent<Image3>::create(dark, nullptr);
    // The maximum starts at zero, so an all-negative texel leaves max at zero while min and mean
    // take the texel itself.
    EXPECT_EQ(darkMap->max(), Color3(0, 0, 0));
    EXPECT_EQ(darkMap->min(), Color3(-1, -2, -3));
    EXPECT_EQ(darkMap->mean(), Color3(-1, -2, -3)) << "a single texel is its own mean";
}

TEST(MapComponentGLTest, anImageBecomesAnEightBitTextureOnce) {
    auto image = Image3::create(2, 1, WrapMode::CLAMP);
    image->set(0, 0, Color3(1, 0, 0.2f));
    image->set(1, 0, Color3(0, 1, 0.6f));
    const auto map = MapComponent<Image3>::create(image, nullptr);
    const auto texture = map->texture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->name(), "Converted");
    EXPECT_EQ(texture->depth(), 1);
    EXPECT_EQ(texture->format(), ImageFormat::RGB8());
    // The texture takes its wrap mode from the image, and the second texture() call must return
    // the same object rather than converting again.
    EXPECT_EQ(texture->settings().wrapMode, WrapMode::CLAMP);
    EXPECT_EQ(map->texture(), texture);
    const auto back = texture->toImage(ImageFormat::RGB8());
    Color4uint8 texel;
    back->get(Vector2int32(1, 0), texel);
    EXPECT_EQ(texel.g, 255);
    // Blue 0.6 becomes 153 in eight bits, since 0.6 times 255 is 153.
    EXPECT_EQ(texel.b, 153);
}

TEST(MapComponentGLTest, aTextureIsReadBackIntoAnImageOnce) {
    const uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 255, 128};
    const auto texture = Texture::fromMemory("map", pixels, ImageFormat::RGBA8(), 2, 1, 1, nullptr, Texture::DIM_2D,
                                             Texture::Settings::buffer(), Texture::Preprocess::none());
    const auto map = MapComponent<Image4>::create(nullptr, texture);
    const auto image = map->image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 2u);
    expectColor(image->get(0, 0), Color4(1, 0, 0, 1), "texel 0");
    // Alpha 128 reads back as 128/255, not as 0.5.
    expectColor(image->get(1, 0), Color4(0, 0, 1, 128.0f / 255.0f), "texel 1");
    EXPECT_EQ(map->image(), image);
}

TEST(MapComponentGLTest, setStorageMovesTheMapAndKeepsItsStatistics) {
    auto image = Image4::create(2, 1, WrapMode::TILE);
    image->set(0, 0, Color4(1, 0, 0, 1));
    image->set(1, 0, Color4(0, 0.4f, 0, 1));
    const auto map = MapComponent<Image4>::create(image, nullptr);
    const Color4 mean = map->mean();
    std::weak_ptr<Image4> original = image;
    image.reset();

    // Value 4 names no placement, so the image must still be held.
    map->setStorage(StoragePlacement(4));
    EXPECT_FALSE(original.expired()) << "an unknown placement changes nothing";

    map->setStorage(TO_GPU_ONLY);
    // The map held the last reference to the image, so the weak pointer expires once TO_GPU_ONLY
    // drops it.
    EXPECT_TRUE(original.expired()) << "the image is dropped once the texture exists";
    const std::weak_ptr<Texture> converted = map->texture();
    ASSERT_FALSE(converted.expired());
    EXPECT_EQ(converted.lock()->name(), "Converted");

    // ALSO_ON_CPU reads the texels back while keeping the texture. The later update of the texture
    // to black must not reach that copy, and its green stays 102/255 from the eight-bit conversion
    // of 0.4.
    map->setStorage(ALSO_ON_CPU);
    EXPECT_FALSE(converted.expired());
    // The copy is made then: what the texture holds afterwards does not reach it.
    const uint8_t black[8] = {0, 0, 0, 255, 0, 0, 0, 255};
    const auto blank = CPUPixelTransferBuffer::create(2, 1, ImageFormat::RGBA8());
    blank->setData(black);
    converted.lock()->update(blank);
    expectColor(map->image()->get(1, 0), Color4(0, 102.0f / 255.0f, 0, 1), "read back from 8 bits");

    // TO_CPU_ONLY releases the texture and ALSO_ON_GPU makes a new one. The mean taken at the
    // start must survive both moves unchanged.
    map->setStorage(TO_CPU_ONLY);
    EXPECT_TRUE(converted.expired());
    map->setStorage(ALSO_ON_GPU);
    EXPECT_NE(map->texture(), nullptr);
    EXPECT_EQ(map->mean(), mean);
}

} // namespace
} // namespace Tarrow
