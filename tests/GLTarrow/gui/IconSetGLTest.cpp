// Icons on the GPU: one atlas texture per set, shared by the icons and the captions made from them.
#include "IconSetFileBuilder.h"

#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiText.h>
#include <GLTarrow/gui/IconSet.h>
#include <Tarrow/core/BinaryInput.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

TEST(IconSetGL, iconsShareTheAtlasTextureWithTheirCaptions) {
    const std::shared_ptr<IconSet> set = IconSet::fromFile(String(TARROW_DATA_FILES_DIR) + "/icon/quill.icn");
    const IconSet::Icon add = set->get("16x16/actions/list-add.png");
    const IconSet::Icon remove = set->get("16x16/actions/list-remove.png");
    ASSERT_NE(add.texture, nullptr);
    EXPECT_EQ(add.texture, remove.texture);
    EXPECT_EQ(add.texture->width(), set->atlasWidth());
    EXPECT_EQ(add.iconSet, set);
    EXPECT_EQ(set->get("no such icon.png").sourceRect, set->get(0).sourceRect) << "unknown names give the first icon";

    const GuiText caption(add);
    EXPECT_TRUE(caption.isIcon());
    EXPECT_EQ(caption.numElements(), 0);
    EXPECT_EQ(caption.text(), "");
    EXPECT_EQ(caption.iconSourceRect(), add.sourceRect);
    const GuiText copy = caption;
    EXPECT_EQ(copy.iconTexture(), add.texture) << "copies share the texture";
    EXPECT_EQ(copy.iconSourceRect(), add.sourceRect);
}

TEST(IconSetGL, anEmptySetAnswersAnEmptyCaption) {
    TarrowTest::IconSetFileBuilder builder;
    // The smallest image file the decoder reads: a 1 x 1 binary PPM.
    builder.atlas = std::string("P6\n1 1\n255\n") + std::string("\x10\x20\x30", 3);
    const std::string bytes = builder.bytes();
    BinaryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), ENDIAN_LITTLE, "empty.icn");
    const std::shared_ptr<IconSet> set = IconSet::fromBinaryInput("empty.icn", input);
    ASSERT_EQ(set->size(), 0);
    const IconSet::Icon icon = set->get("anything.png");
    EXPECT_EQ(icon.texture, nullptr);
    const GuiText caption(icon);
    EXPECT_FALSE(caption.isIcon());
    EXPECT_EQ(caption.numElements(), 0);
}

} // namespace
} // namespace Tarrow
