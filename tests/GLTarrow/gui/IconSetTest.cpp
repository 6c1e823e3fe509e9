// Icon-set files without a GPU: entries, names and rectangles, refusals with their messages, and
// the icon set the build packs.
#include "IconSetFileBuilder.h"

#include <GLTarrow/gui/IconSet.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/image/Image.h>

#include <TemporaryDirectory.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace Tarrow {
namespace {

using TarrowTest::IconSetFileBuilder;
using TarrowTest::TemporaryDirectory;

// Builds an RGBA8 image whose pixel (x, y) is (x, y, 9, 255), saves it as atlas.png in the
// temporary directory and reads the file back whole. This gives real PNG bytes to use as an atlas.
// Coordinates are cast to uint8_t, so sizes up to 256 keep them distinct.
std::string pngBytes(const TemporaryDirectory& directory, int width, int height) {
    const std::shared_ptr<Image> image = Image::create(width, height, ImageFormat::RGBA8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image->set(Vector2int32(x, y), Color4uint8(uint8_t(x), uint8_t(y), 9, 255));
        }
    }
    image->save(directory / "atlas.png");
    std::ifstream file(directory / "atlas.png", std::ios::binary);
    // The istreambuf_iterator pair reads the binary stream up to end of file.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Serialises the builder and parses it from memory under the name "test.icn", which the error
// checks expect to find in messages.
std::shared_ptr<IconSet> parse(const IconSetFileBuilder& builder) {
    const std::string bytes = builder.bytes();
    BinaryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), ENDIAN_LITTLE, "test.icn");
    return IconSet::fromBinaryInput("test.icn", input);
}

// Each test gets a fresh temporary directory and a builder whose atlas is a 40 x 20 PNG, so tests
// only set entries or header fields.
class IconSetFile : public ::testing::Test {
protected:
    void SetUp() override { builder.atlas = pngBytes(directory, 40, 20); }
    TemporaryDirectory directory;
    IconSetFileBuilder builder;
};

TEST_F(IconSetFile, entriesKeepTheirNamesAndNormalisedRectangles) {
    builder.entries = {
        {"16x16/a.png", 0, 0, 16, 16},
        {"padded.png", 16, 0, 4, 8, 20},   // twelve NUL bytes after the name
        {"flipped.png", 30, 10, -10, 5},   // a negative width
        {"16x16/a.png", 20, 4, 2, 2},      // a second entry of the same name
    };
    const std::shared_ptr<IconSet> set = parse(builder);
    ASSERT_EQ(set->size(), 4);
    EXPECT_EQ(set->entry(1).filename, "padded.png");
    // The rectangle is read after the 20 name bytes. A reader that stopped at the first NUL would
    // take its floats from the padding and get a different rectangle.
    EXPECT_EQ(set->entry(1).sourceRect, Rect2D::xywh(16, 0, 4, 8)) << "the whole padded name is consumed";
    // x 30 with width -10 spans 20 to 30, and y 10 with height 5 spans 10 to 15. The stored
    // rectangle has its min below its max.
    EXPECT_EQ(set->entry(2).sourceRect, Rect2D::xyxy(20, 10, 30, 15));
    EXPECT_EQ(set->getIndex("flipped.png"), 2);
    // The duplicated name resolves to entry 3, not entry 0.
    EXPECT_EQ(set->getIndex("16x16/a.png"), 3) << "a repeated name means its last entry";
    EXPECT_EQ(set->getIndex("unknown.png"), 0);
    // The atlas size comes from the decoded PNG, which is 40 x 20.
    EXPECT_EQ(set->atlasWidth(), 40);
    EXPECT_EQ(set->atlasHeight(), 20);
}

TEST_F(IconSetFile, damagedFilesAreRefusedNamingTheFile) {
    // Copies the fixture builder, so each case keeps the PNG atlas unless it clears it.
    const auto withEntries = [&](std::vector<IconSetFileBuilder::Entry> entries) {
        IconSetFileBuilder b = builder;
        b.entries = std::move(entries);
        return b;
    };
    // The bytes, a text the message must hold, and the offset the error points at.
    struct Case {
        std::string bytes;
        const char* expected;
        int64_t byte;
    };
    std::vector<Case> cases;
    IconSetFileBuilder wrongHeader = builder;
    // The header is five bytes, since the std::string length includes the trailing NUL. Errors
    // about the version or header therefore point at byte 5.
    wrongHeader.header = std::string("ICNS", 5);
    cases.push_back({wrongHeader.bytes(), "Corrupt icon file", 5});
    // Seven bytes after the header cannot hold the version and the count; eight can.
    IconSetFileBuilder empty = withEntries({});
    empty.atlas.clear();
    // Header, version and count take 5 + 4 + 4 = 13 bytes. Cutting to 12 leaves 7 bytes after the
    // header.
    cases.push_back({empty.bytes().substr(0, 12), "version and icon count are missing", 5});
    // The full 13 bytes declare 0 icons and end there, so the missing atlas is reported at byte
    // 13.
    cases.push_back({empty.bytes(), "atlas", 13});
    IconSetFileBuilder version = builder;
    version.version = 2.0f;
    cases.push_back({version.bytes(), "Unsupported icon file version", 5});
    // A huge count and a negative one are written in place of 1. Both are reported at the count's
    // offset, 9.
    for (const int32_t count : {1 << 30, -3}) {
        IconSetFileBuilder wrongCount = withEntries({{"a.png", 0, 0, 1, 1}});
        wrongCount.countFromEntries = false;
        wrongCount.count = count;
        cases.push_back({wrongCount.bytes(), "icons", 9});
    }
    // An entry with an empty name takes 20 bytes: one byte less and the declared count cannot fit.
    IconSetFileBuilder unnamed = withEntries({{"", 0, 0, 1, 1}});
    unnamed.atlas.clear();
    // 13 + 20 = 33: the single unnamed entry is complete and the atlas would start at byte 33.
    cases.push_back({unnamed.bytes(), "atlas", 33});
    // Cutting to 32 bytes leaves 32 − 13 = 19 bytes after the count, one short of the 20 that an
    // entry with an empty name needs.
    cases.push_back({unnamed.bytes().substr(0, 32), "declares 1 icons, which do not fit in the 19 bytes", 9});
    // A name length that runs past the end of the file.
    IconSetFileBuilder longName = withEntries({{"a.png", 0, 0, 1, 1, 1000}});
    longName.atlas.clear();
    // The name length field sits at byte 13, which is where the error points.
    cases.push_back({longName.bytes().substr(0, 60), "a name of 1000 bytes, but only 27 bytes follow", 13});
    IconSetFileBuilder negativeLength = withEntries({{"a.png", 0, 0, 1, 1}});
    const std::string negative = negativeLength.bytes();
    // Bytes 13 to 16 are the first entry's name length. All 0xff reads back as −1 as a
    // little-endian two's-complement int32.
    cases.push_back({negative.substr(0, 13) + std::string("\xff\xff\xff\xff", 4) + negative.substr(17), "name", 13});
    IconSetFileBuilder noAtlas = withEntries({{"a.png", 0, 0, 1, 1}});
    noAtlas.atlas.clear();
    // 13 + 4 (length) + 5 (name) + 16 (rectangle) = 38, the offset where the atlas should begin.
    cases.push_back({noAtlas.bytes(), "atlas", 38});
    // The count fits the bytes left, but a long first name leaves too few for the second entry.
    IconSetFileBuilder cut = withEntries({{std::string(30, 'n'), 0, 0, 1, 1}, {"b", 0, 0, 1, 1}});
    cut.atlas.clear();
    // The first entry takes 4 + 30 + 16 = 50 bytes and ends at byte 63. Keeping 10 more bytes cuts
    // the second entry (21 bytes) inside its rectangle, so the error points at its start, 63.
    cases.push_back({cut.bytes().substr(0, 13 + 50 + 10), "cut short", 63});

    // Each case must throw ParseError. A load that succeeds is reported through ADD_FAILURE and
    // the loop goes on to the next case.
    for (const Case& c : cases) {
        try {
            BinaryInput input(reinterpret_cast<const uint8_t*>(c.bytes.data()), int64_t(c.bytes.size()),
                              ENDIAN_LITTLE, "test.icn");
            IconSet::fromBinaryInput("test.icn", input);
            ADD_FAILURE() << "loaded a file that should fail with " << c.expected;
        } catch (const ParseError& error) {
            EXPECT_EQ(error.filename, "test.icn");
            EXPECT_NE(error.message.find("test.icn"), std::string::npos) << error.message;
            EXPECT_NE(error.message.find(c.expected), std::string::npos) << error.message;
            // The byte offset in the error must match the one worked out for each case.
            EXPECT_EQ(error.byte, c.byte) << error.message;
        }
    }
    IconSetFileBuilder badAtlas = withEntries({{"a.png", 0, 0, 1, 1}});
    badAtlas.atlas = "garbage";
    // The header and entries are valid but the atlas is not an image, so the error comes from the
    // image decoder as Image::Error rather than ParseError.
    EXPECT_THROW(parse(badAtlas), Image::Error);
}

TEST_F(IconSetFile, cacheSharesLiveSetsByTheNameAsGiven) {
    builder.entries = {{"a.png", 0, 0, 2, 2}};
    // Writes the set into the temporary directory. write returns the path that the lookups use.
    const std::string path = directory.write("set.icn", builder.bytes());
    std::shared_ptr<IconSet> first = IconSet::fromFile(path);
    // Loading the same path string again returns the same shared_ptr.
    EXPECT_EQ(IconSet::fromFile(path), first);
    // "/./" names the same file but is a different string, so the cache, keyed by the name as
    // given, loads a second set.
    EXPECT_NE(IconSet::fromFile(directory.path() + "/./set.icn"), first);
    // The weak_ptr watches the set without owning it. Once the only strong reference is reset it
    // expires, and a new fromFile must load the file again.
    std::weak_ptr<IconSet> gone = first;
    first.reset();
    EXPECT_TRUE(gone.expired()) << "the cache does not keep a set alive";
    EXPECT_NE(IconSet::fromFile(path), nullptr);
}

// The names the developer tools ask for are all in the set the build packs.
TEST(IconSetQuill, holdsEveryIconTheToolsUse) {
    const std::shared_ptr<IconSet> set = IconSet::fromFile(String(TARROW_DATA_FILES_DIR) + "/icon/quill.icn");
    // A rectangle covering the whole atlas from the origin, used to check that every icon lies
    // inside it.
    const Rect2D atlas = Rect2D::xywh(0, 0, float(set->atlasWidth()), float(set->atlasHeight()));
    for (const char* name :
         {"16x16/actions/list-add.png", "16x16/actions/list-remove.png", "16x16/actions/media-playback-start.png",
          "16x16/actions/media-skip-backward.png", "16x16/devices/media-floppy.png", "16x16/oak/Lock.png",
          "22x22/actions/appointment-new.png", "22x22/actions/window-new.png", "22x22/apps/utilities-system-monitor.png",
          "22x22/apps/utilities-terminal.png", "22x22/categories/applications-multimedia.png",
          "22x22/categories/preferences-desktop.png", "22x22/categories/preferences-system.png",
          "22x22/devices/camera-photo.png", "22x22/mimetypes/text-x-generic.png"}) {
        // getIndex returns 0 for unknown names, so it is the filename at that index that shows
        // whether the name is really present.
        const int index = set->getIndex(name);
        ASSERT_EQ(set->entry(index).filename, name) << name << " is missing";
        const Rect2D& r = set->entry(index).sourceRect;
        // Names starting with '1' are under 16x16/; all others listed are under 22x22/.
        const float size = name[0] == '1' ? 16.0f : 22.0f;
        EXPECT_EQ(r.extent(), Vector2(size, size)) << name;
        // Both corners of the icon must lie inside the atlas.
        EXPECT_TRUE(atlas.contains(r.min()) && atlas.contains(r.max())) << name;
    }
}

} // namespace
} // namespace Tarrow
