// Icons on the GPU: one atlas texture per set, shared by the icons and the captions made from them.
#include "IconSetFileBuilder.h"

#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiText.h>
#include <GLTarrow/gui/IconSet.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/image/Image4.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

// Loads the icon set packed by the build and checks that icons fetched by name, the set they came
// from and captions built from them all point at one texture.
TEST(IconSetGL, iconsShareTheAtlasTextureWithTheirCaptions) {
    const std::shared_ptr<IconSet> set = IconSet::fromFile(String(TARROW_DATA_FILES_DIR) + "/icon/quill.icn");
    const IconSet::Icon add = set->get("16x16/actions/list-add.png");
    const IconSet::Icon remove = set->get("16x16/actions/list-remove.png");
    ASSERT_NE(add.texture, nullptr);
    // Two different icons give the same texture pointer, so an icon carries the whole atlas
    // texture and not a cut-out of its own pixels.
    EXPECT_EQ(add.texture, remove.texture);
    // The texture has the width of the full atlas; each icon's own area is given only by its
    // sourceRect.
    EXPECT_EQ(add.texture->width(), set->atlasWidth());
    // Each Icon holds a shared_ptr back to its set, and the check compares those pointers.
    EXPECT_EQ(add.iconSet, set);
    // Only the rectangles are compared, because every icon of the set shares one texture, so a
    // texture comparison could not tell the icons apart.
    EXPECT_EQ(set->get("no such icon.png").sourceRect, set->get(0).sourceRect) << "unknown names give the first icon";

    // A caption built from an icon has no text elements; it carries the icon's texture and
    // rectangle instead.
    const GuiText caption(add);
    EXPECT_TRUE(caption.isIcon());
    EXPECT_EQ(caption.numElements(), 0);
    EXPECT_EQ(caption.text(), "");
    EXPECT_EQ(caption.iconSourceRect(), add.sourceRect);
    // The copy is checked separately, so a copy that dropped the icon's texture or rectangle would
    // fail.
    const GuiText copy = caption;
    EXPECT_EQ(copy.iconTexture(), add.texture) << "copies share the texture";
    EXPECT_EQ(copy.iconSourceRect(), add.sourceRect);
}

// A 5 x 3 atlas, so that width and height exchanged show, with a different colour in every pixel.
TEST(IconSetGL, theAtlasTextureHoldsTheImageSampledBilinearlyAndClamped) {
    TarrowTest::IconSetFileBuilder builder;
    builder.entries = {{"a.png", 1, 0, 3, 2}};
    // A binary PPM header: width 5, height 3, maximum 255. The loop below appends the 15 RGB
    // pixels row by row.
    builder.atlas = "P6\n5 3\n255\n";
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Red is 50·x (0 to 200) and green is 100·y (0 to 200), so every pixel has a different
            // colour and each channel fits in a byte. For example, pixel (3, 2) is (150, 200, 7).
            builder.atlas += std::string{char(50 * x), char(100 * y), char(7)};
        }
    }
    const std::string bytes = builder.bytes();
    // BinaryInput reads the builder's little-endian bytes from memory, under the file name that
    // the texture must later report.
    BinaryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), ENDIAN_LITTLE, "atlas.icn");
    const std::shared_ptr<IconSet> set = IconSet::fromBinaryInput("atlas.icn", input);
    const std::shared_ptr<Texture> texture = set->get("a.png").texture;
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->name(), "atlas.icn");
    EXPECT_EQ(texture->dimension(), Texture::DIM_2D);
    ASSERT_EQ(texture->width(), 5);
    ASSERT_EQ(texture->height(), 3);

    // A default-constructed Settings with only interpolation and wrapping changed, so any other
    // setting that differs from its default fails the comparison.
    Texture::Settings expected;
    expected.interpolateMode = Texture::BILINEAR_NO_MIPMAP;
    expected.wrapMode = WrapMode::CLAMP;
    EXPECT_TRUE(texture->settings() == expected) << "the other settings are the defaults";

    // Reads the uploaded texels back, so the pixels are checked after the round trip through the
    // GPU.
    const std::shared_ptr<Image4> texels = texture->toImage4();
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const Color4 c = texels->get(x, y);
            // Scaling back to 0..255 with half a step of tolerance catches any channel that is off
            // by one level. A vertical flip changes green and a mirror changes red, so both would
            // fail.
            EXPECT_NEAR(c.r * 255.0f, 50.0f * x, 0.5f) << x << ", " << y;
            EXPECT_NEAR(c.g * 255.0f, 100.0f * y, 0.5f) << x << ", " << y;
            EXPECT_NEAR(c.b * 255.0f, 7.0f, 0.5f) << x << ", " << y;
        }
    }
}

// Every icon, fetched by index or by name, brings its own rectangle to the caption made from it,
// the last one too; only an unknown name falls back to the first.
TEST(IconSetGL, eachIconBringsItsOwnRectangle) {
    TarrowTest::IconSetFileBuilder builder;
    // Three entries with different rectangles, so a lookup that returned a neighbouring entry
    // fails. last.png checks that the final index is reachable.
    builder.entries = {{"first.png", 0, 0, 2, 1}, {"middle.png", 2, 0, 3, 2}, {"last.png", 1, 1, 4, 2}};
    // Every byte of the 5 x 3 PPM's pixels is the same. Only the atlas size matters here, not its
    // colours.
    builder.atlas = std::string("P6\n5 3\n255\n") + std::string(5 * 3 * 3, '\x40');
    const std::string bytes = builder.bytes();
    BinaryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), ENDIAN_LITTLE, "three.icn");
    const std::shared_ptr<IconSet> set = IconSet::fromBinaryInput("three.icn", input);
    // The expected rectangles are listed in file order, so index i and the name icons[i].name must
    // find the same entry.
    const struct {
        const char* name;
        Rect2D rect;
    } icons[] = {
        {"first.png", Rect2D::xywh(0, 0, 2, 1)},
        {"middle.png", Rect2D::xywh(2, 0, 3, 2)},
        {"last.png", Rect2D::xywh(1, 1, 4, 2)},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(icons[i].name);
        EXPECT_EQ(set->get(i).sourceRect, icons[i].rect);
        const IconSet::Icon byName = set->get(icons[i].name);
        EXPECT_EQ(byName.sourceRect, icons[i].rect);
        // The caption built from the icon fetched by name must carry that icon's rectangle and not
        // the first one.
        EXPECT_EQ(GuiText(byName).iconSourceRect(), icons[i].rect);
    }
    EXPECT_EQ(set->get("unknown.png").sourceRect, icons[0].rect);
}

TEST(IconSetGL, anEmptySetAnswersAnEmptyCaption) {
    // No entries, so countFromEntries writes a count of 0 and the file is the header, version,
    // count and atlas only.
    TarrowTest::IconSetFileBuilder builder;
    // The smallest image file the decoder reads: a 1 x 1 binary PPM.
    builder.atlas = std::string("P6\n1 1\n255\n") + std::string("\x10\x20\x30", 3);
    const std::string bytes = builder.bytes();
    BinaryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), ENDIAN_LITTLE, "empty.icn");
    const std::shared_ptr<IconSet> set = IconSet::fromBinaryInput("empty.icn", input);
    ASSERT_EQ(set->size(), 0);
    // With no icons there is no first icon to fall back on, so the lookup returns an icon with no
    // texture.
    const IconSet::Icon icon = set->get("anything.png");
    EXPECT_EQ(icon.texture, nullptr);
    const GuiText caption(icon);
    // A caption made from an icon without a texture is an ordinary empty caption, not an icon
    // caption.
    EXPECT_FALSE(caption.isIcon());
    EXPECT_EQ(caption.numElements(), 0);
}

} // namespace
} // namespace Tarrow
