// Typed 2-D maps and the float images: reads with wrap modes, crops, flips and copies from pixels.
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/Image1.h>
#include <Tarrow/image/Image3.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/Image4.h>

#include "ContinuingFailureHook.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <vector>

using namespace Tarrow;

namespace {

// Throws the text "expression: message" and ignores its last three arguments. Because it never
// returns, a failed check stops inside the call under test, so EXPECT_THROW can observe the
// failure.
bool throwLogicError(const char* expression, const std::string& message, const char*, int, bool) {
    throw std::logic_error(std::string(expression) + ": " + message);
}

// Fails checks by throwing, so that contracts can be tested without ending the process.
class ThrowingChecks {
public:
    // Saves the hook in effect before installing the throwing one, and the destructor puts it
    // back, so the throwing behaviour lasts only for the scope of one object and nested objects
    // unwind in order.
    ThrowingChecks() : m_previous(failureHook()) { setFailureHook(throwLogicError); }
    ~ThrowingChecks() { setFailureHook(m_previous); }

private:
    // The hook that was active when this object was built; it is restored on destruction.
    AssertionHook m_previous;
};

// A map whose value at (x, y) is 10 * y + x.
std::shared_ptr<Image1> numbered(int width, int height, WrapMode mode = WrapMode::ERROR) {
    // For a 3 x 3 map the rows read 0 1 2 / 10 11 12 / 20 21 22. The flag is cleared at the end
    // because a new map starts out changed, so tests can see whether their own operation sets it.
    auto map = Image1::create(width, height, mode);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            map->set(x, y, Color1(float(10 * y + x)));
        }
    }
    map->setChanged(false);
    return map;
}

// Reads the raw storage in row-major order, width * height elements, so the result shows the
// layout, not what get() returns; an empty map gives an empty vector.
std::vector<float> values(const Image1& map) {
    std::vector<float> result;
    for (uint32_t i = 0; i < map.width() * map.height(); ++i) {
        result.push_back(map.data()[i].value);
    }
    return result;
}

} // namespace

TEST(Map2D, newMapsHoldTheirInitialValue) {
    auto grey = Image1::create(2, 3);
    EXPECT_EQ(grey->width(), 2u);
    EXPECT_EQ(grey->height(), 3u);
    EXPECT_TRUE(grey->changed());
    EXPECT_EQ(values(*grey), std::vector<float>(6, 0.0f));
    // A map created with only a wrap mode has no pixels.
    EXPECT_EQ(Image1::create(WrapMode::TILE)->width(), 0u);

    auto rgb = Image3::create(2, 2, WrapMode::CLAMP);
    EXPECT_EQ(rgb->get(1, 1), Color3(0, 0, 0));
    EXPECT_EQ(rgb->format(), ImageFormat::RGB32F());
    EXPECT_EQ(rgb->wrapMode(), WrapMode::CLAMP);
    auto rgba = Image4::create(1, 1);
    EXPECT_EQ(rgba->get(0, 0), Color4(0, 0, 0, 0));
    EXPECT_EQ(rgba->format(), ImageFormat::RGBA32F());
}

TEST(Map2D, readsOutsideFollowTheWrapMode) {
    // Worked cases on the 3 x 3 map: TILE (-1, 0) wraps x to 2, giving 2; (4, -4) becomes x = 1, y
    // = 2, giving 21; CLAMP (5, 5) becomes (2, 2), giving 22; (-5, 1) becomes (0, 1), giving 10.
    auto map = numbered(3, 3, WrapMode::TILE);
    EXPECT_EQ(map->get(-1, 0).value, 2.0f) << "the map's own mode";
    EXPECT_EQ(map->get(-1, 0, WrapMode::TILE).value, 2.0f);
    EXPECT_EQ(map->get(4, -4, WrapMode::TILE).value, 21.0f);
    EXPECT_EQ(map->get(5, 5, WrapMode::CLAMP).value, 22.0f);
    EXPECT_EQ(map->get(-5, 1, WrapMode::CLAMP).value, 10.0f);
    // ZERO answers with a reference to the map's own zero() value, while IGNORE answers with a
    // default whose address is the same even for a map of another size.
    EXPECT_EQ(&map->get(5, 5, WrapMode::ZERO), &map->zero());
    EXPECT_EQ(map->zero().value, 0.0f);
    EXPECT_EQ(map->get(5, 5, WrapMode::IGNORE).value, 0.0f);
    EXPECT_EQ(&map->get(5, 5, WrapMode::IGNORE), &numbered(1, 1)->get(-1, -1, WrapMode::IGNORE))
        << "one default value shared by every map of a type";
    EXPECT_EQ(map->get(1, 2, WrapMode::ERROR).value, 21.0f);

    // Three wide and two high: each axis wraps and clamps by its own size.
    auto wide = numbered(3, 2, WrapMode::CLAMP);
    // On the 3 x 2 map, TILE (-1, 3) becomes x = 2, y = 1, giving 12, and (4, -1) becomes (1, 1),
    // giving 11. The map's own CLAMP turns (5, -3) into (2, 0), giving 2, and (-2, 7) into (0, 1),
    // giving 10.
    EXPECT_EQ(wide->get(-1, 3, WrapMode::TILE).value, 12.0f);
    EXPECT_EQ(wide->get(4, -1, WrapMode::TILE).value, 11.0f);
    EXPECT_EQ(wide->get(5, -3).value, 2.0f);
    EXPECT_EQ(wide->get(-2, 7).value, 10.0f);
    EXPECT_EQ(wide->get(2, 1, WrapMode::ERROR).value, 12.0f);

    // From here to the end of the test, failed checks throw. (1, 2) is outside only in y and (3,
    // 1) only in x.
    ThrowingChecks checks;
    EXPECT_THROW(wide->get(1, 2, WrapMode::ERROR), std::logic_error);
    EXPECT_THROW(wide->get(3, 1, WrapMode::ERROR), std::logic_error);
    EXPECT_THROW(map->get(3, 0, WrapMode::ERROR), std::logic_error);
    // set() checks bounds even on a TILE map; writes are never wrapped.
    EXPECT_THROW(map->set(0, -1, Color1(1.0f)), std::logic_error);
    EXPECT_THROW(Image1::create(WrapMode::ERROR)->get(0, 0), std::logic_error) << "an empty map has nothing inside";

    // An empty TILE map returns zero instead of wrapping by a size of zero.
    auto empty = Image1::create(WrapMode::TILE);
    EXPECT_EQ(empty->get(2, 2).value, 0.0f) << "nothing to tile to";
}

TEST(Map2D, cropKeepsTheChosenRectangle) {
    // crop takes x, y, width, height: on the 4 x 4 map, (1, 1, 2, 2) keeps columns 1-2 of rows
    // 1-2.
    auto map = numbered(4, 4);
    map->crop(1, 1, 2, 2);
    EXPECT_EQ(map->width(), 2u);
    EXPECT_EQ(map->height(), 2u);
    EXPECT_EQ(values(*map), (std::vector<float>{11, 12, 21, 22}));
    EXPECT_TRUE(map->changed());

    auto same = numbered(3, 2);
    same->crop(0, 0, 3, 2);
    EXPECT_FALSE(same->changed()) << "nothing was cut";
    EXPECT_EQ(values(*same), (std::vector<float>{0, 1, 2, 10, 11, 12}));

    // (1, 3, 3, 1) keeps columns 1-3 of the last row, which reach exactly to the right edge.
    auto row = numbered(4, 4);
    row->crop(1, 3, 3, 1);
    EXPECT_EQ(values(*row), (std::vector<float>{31, 32, 33}));

    ThrowingChecks checks;
    // The first two crops overrun: 2 + 3 > 4 columns and 3 + 2 > 4 rows. The third starts at a
    // negative x.
    EXPECT_THROW(numbered(4, 4)->crop(2, 0, 3, 1), std::logic_error);
    EXPECT_THROW(numbered(4, 4)->crop(0, 3, 1, 2), std::logic_error);
    EXPECT_THROW(numbered(4, 4)->crop(-1, 0, 2, 2), std::logic_error);
}

TEST(Map2D, nothingOutsideIsTouchedWhenTheFailureHookGoesOn) {
    // The continuing hook counts failures and returns, so each call runs past its failed check.
    // The loop proves a rejected crop leaves size, values and the changed flag as they were. This
    // includes sizes where x + width overflows int, and a start at INT_MIN.
    TarrowTest::ContinuingFailureHook hook;
    const std::vector<float> original = values(*numbered(4, 3));
    const struct {
        int x, y, width, height;
    } crops[] = {
        {0, 0, 8, 8}, {2, 0, 3, 1}, {0, 1, 2, 3}, {-1, 0, 2, 2}, {0, -1, 1, 1}, {1, 1, -1, 1}, {1, 1, 1, -2},
        {1, 0, INT_MAX, 1}, {0, 1, 1, INT_MAX}, {INT_MIN, 0, 1, 1},
    };
    for (const auto& c : crops) {
        auto map = numbered(4, 3);
        // Taken before each call so that every crop must add at least one failure of its own.
        const int before = hook.failures();
        map->crop(c.x, c.y, c.width, c.height);
        EXPECT_GT(hook.failures(), before) << c.x << ", " << c.y << ", " << c.width << " x " << c.height;
        EXPECT_EQ(map->width(), 4u);
        EXPECT_EQ(map->height(), 3u);
        EXPECT_EQ(values(*map), original) << "the map stays as it was";
        EXPECT_FALSE(map->changed());
    }

    // A write outside goes nowhere, not even into the next row.
    auto map = numbered(4, 3);
    // With a raw index of y * width + x, (4, 0) would land on (0, 1) and (-1, 1) on (3, 0). The
    // unchanged values show that nothing was written and each write failed exactly once.
    for (const auto& [x, y] : {std::pair{4, 0}, std::pair{-1, 1}, std::pair{0, 3}, std::pair{3, -1}}) {
        const int before = hook.failures();
        map->set(x, y, Color1(-1.0f));
        EXPECT_EQ(hook.failures(), before + 1) << x << ", " << y;
    }
    EXPECT_EQ(values(*map), original);
    EXPECT_FALSE(map->changed());

    // Every read of an empty map lies outside it: in ERROR mode it fails like any other.
    const int before = hook.failures();
    // Each of the three reads fails once and returns zero. The Image4 map is TILE, but the ERROR
    // mode passed to the call overrides it, as the final message with w = 3, h = 0 shows.
    EXPECT_EQ(Image1::create(WrapMode::ERROR)->get(0, 0).value, 0.0f);
    EXPECT_EQ(Image3::create(0, 2, WrapMode::ERROR)->get(0, 1), Color3(0, 0, 0));
    EXPECT_EQ(Image4::create(3, 0, WrapMode::TILE)->get(1, 0, WrapMode::ERROR), Color4(0, 0, 0, 0));
    EXPECT_EQ(hook.failures(), before + 3);
    EXPECT_EQ(hook.lastMessage(), "Index out of bounds: (1, 0), w = 3, h = 0");
    // CLAMP on an empty map returns zero without calling the hook.
    EXPECT_EQ(Image1::create(WrapMode::ERROR)->get(0, 0, WrapMode::CLAMP).value, 0.0f);
    EXPECT_EQ(hook.failures(), before + 3) << "other modes stand in without a failure";

    // A negative size has no map.
    EXPECT_THROW(Image1::create(-1, 0), std::invalid_argument);
    EXPECT_THROW(Image3::create(0, -1), std::invalid_argument);
    EXPECT_THROW(Image4::create(-2, 0), std::invalid_argument);
}

TEST(Map2D, cropToARectangleRoundsItsCornersToPixelEdges) {
    // Corners round to the nearest pixel edge: 0.4 gives 0, 0.6 gives 1, 2.5 gives 3 and 3.49
    // gives 3. That leaves columns 0-2 and rows 1-2, a 3 x 2 map.
    auto map = numbered(4, 4);
    map->crop(Rect2D::xyxy(0.4f, 0.6f, 2.5f, 3.49f));
    EXPECT_EQ(map->width(), 3u);
    EXPECT_EQ(map->height(), 2u);
    EXPECT_EQ(values(*map), (std::vector<float>{10, 11, 12, 20, 21, 22})) << "columns 0-2 of rows 1-2";

    auto emptied = numbered(4, 4);
    // An empty rectangle crops the map down to 0 x 0.
    emptied->crop(Rect2D::empty());
    EXPECT_EQ(emptied->width(), 0u);
    EXPECT_EQ(emptied->height(), 0u);

    ThrowingChecks checks;
    // Any NaN corner empties the map, without a failed check, also a map that is empty already.
    auto halfNaN = numbered(4, 3);
    halfNaN->crop(Rect2D::xyxy(std::nanf(""), 0, 0, 2));
    EXPECT_EQ(halfNaN->width(), 0u);
    EXPECT_EQ(halfNaN->height(), 0u);
    EXPECT_NO_THROW(Image1::create(WrapMode::ERROR)->crop(Rect2D::empty()));
    // The right edge 4.6 rounds to 5, past the 4 columns. The 1e30 edge must be rejected as
    // outside rather than converted to an overflowing int.
    EXPECT_THROW(numbered(4, 4)->crop(Rect2D::xyxy(1, 1, 4.6f, 2)), std::logic_error) << "rounds to 5 columns";
    EXPECT_THROW(numbered(4, 4)->crop(Rect2D::xyxy(-2, 0, 2, 2)), std::logic_error);
    EXPECT_THROW(numbered(4, 4)->crop(Rect2D::xyxy(0, 0, 1e30f, 2)), std::logic_error) << "far outside, no overflow";
}

TEST(Map2D, flipsMirrorRowsAndColumns) {
    // Odd and even sizes both ways: the middle row or column stays, every other one moves.
    const std::pair<int, int> sizes[] = {{2, 3}, {3, 4}, {4, 2}, {5, 1}, {1, 6}, {1, 1}};
    for (const auto& [width, height] : sizes) {
        auto vertical = numbered(width, height);
        vertical->flipVertical();
        auto horizontal = numbered(width, height);
        horizontal->flipHorizontal();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // A vertical flip reads row height - 1 - y; a horizontal one reads column width -
                // 1 - x.
                EXPECT_EQ(vertical->get(x, y).value, float(10 * (height - 1 - y) + x))
                    << width << " x " << height << " at " << x << ", " << y;
                EXPECT_EQ(horizontal->get(x, y).value, float(10 * y + (width - 1 - x)))
                    << width << " x " << height << " at " << x << ", " << y;
            }
        }
        EXPECT_TRUE(vertical->changed()) << "set even when nothing moved";
        EXPECT_TRUE(horizontal->changed());
    }
}

// Bytes are scaled by 1/255, so 51 becomes 0.2. The copy also resizes the 1 x 1 map to 2 x 1.
TEST(Image1, copyArrayAveragesColourChannels) {
    auto map = Image1::create(1, 1);
    const Color1uint8 bytes[] = {Color1uint8(255), Color1uint8(51)};
    map->copyArray(bytes, 2, 1);
    EXPECT_EQ(values(*map), (std::vector<float>{1.0f, 51 * (1.0f / 255.0f)}));

    // Three channels are averaged: (0.3 + 0.6 + 0.9) / 3 = 0.6.
    const Color3 rgb[] = {Color3(0.3f, 0.6f, 0.9f)};
    map->copyArray(rgb, 1, 1);
    EXPECT_FLOAT_EQ(map->get(0, 0).value, 0.6f);

    // Alpha takes no part in the average: (255, 0, 0, 7) gives 1/3 and (0, 255, 255, 0) gives 2/3,
    // written as one column of two rows.
    const Color4uint8 rgba[] = {Color4uint8(255, 0, 0, 7), Color4uint8(0, 255, 255, 0)};
    map->copyArray(rgba, 1, 2);
    EXPECT_FLOAT_EQ(map->get(0, 0).value, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(map->get(0, 1).value, 2.0f / 3.0f);

    const Color3uint8 rgb8[] = {Color3uint8(30, 60, 90)};
    const Color4 rgbaFloat[] = {Color4(1, 2, 3, 100)};
    const Color1 grey[] = {Color1(-4.5f)};
    map->copyArray(rgb8, 1, 1);
    EXPECT_FLOAT_EQ(map->get(0, 0).value, 60.0f / 255.0f);
    // The alpha of 100 is ignored; (1 + 2 + 3) / 3 = 2.
    map->copyArray(rgbaFloat, 1, 1);
    EXPECT_FLOAT_EQ(map->get(0, 0).value, 2.0f);
    // The flag is cleared so that the same-size copy below can be shown to leave it unset.
    map->setChanged(false);
    map->copyArray(grey, 1, 1);
    EXPECT_EQ(map->get(0, 0).value, -4.5f);
    EXPECT_FALSE(map->changed()) << "only a size change sets the flag";
}

TEST(Image1, copyArrayKeepsTheShapeOfEverySourceType) {
    // Three wide and two high, every element and every channel different: a swapped size, a
    // wrong count or a channel taken twice shows.
    constexpr int width = 3, height = 2, count = width * height;
    // Expected means are computed by multiplying with the float nearest one third. EXPECT_FLOAT_EQ
    // allows a few units in the last place, so a result from division also passes.
    auto mean = [](float r, float g, float b) { return (r + g + b) * 0.33333334f; };
    Color1 grey[count];
    Color1uint8 greyBytes[count];
    Color3 rgb[count];
    Color3uint8 rgbBytes[count];
    Color4 rgba[count];
    Color4uint8 rgbaBytes[count];
    for (int i = 0; i < count; ++i) {
        grey[i] = Color1(float(i) - 2.5f);
        greyBytes[i] = Color1uint8(uint8_t(40 * i + 3));
        rgb[i] = Color3(float(i), 10.0f + float(i), 100.0f + 3.0f * float(i));
        rgbBytes[i] = Color3uint8(uint8_t(i), uint8_t(50 + 7 * i), uint8_t(200 - 11 * i));
        rgba[i] = Color4(float(i), 20.0f - float(i), 0.5f * float(i), 1000.0f);
        rgbaBytes[i] = Color4uint8(uint8_t(9 * i), uint8_t(100 + i), uint8_t(250 - 30 * i), uint8_t(7));
    }
    // ASSERT here returns only from the lambda, so one source type with the wrong size still lets
    // the later types be checked. The index y * width + x expects row-major order.
    const auto check = [&](const Image1& map, auto expected, const char* type) {
        ASSERT_EQ(map.width(), uint32_t(width)) << type;
        ASSERT_EQ(map.height(), uint32_t(height)) << type;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                EXPECT_FLOAT_EQ(map.get(x, y).value, expected(y * width + x)) << type << " at " << x << ", " << y;
            }
        }
    };
    // Each target starts at a different size, including 4 x 1 and 1 x 4, whose four pixels differ
    // from the six copied, so the copy must resize from any shape.
    const auto map = Image1::create(1, 1);
    map->copyArray(grey, width, height);
    check(*map, [&](int i) { return grey[i].value; }, "Color1");
    auto greyFromBytes = Image1::create(2, 5);
    greyFromBytes->copyArray(greyBytes, width, height);
    // Expected bytes go through the same Color1 conversion as the copy, so the test checks shape
    // and order, not the scaling.
    check(*greyFromBytes, [&](int i) { return Color1(greyBytes[i]).value; }, "Color1uint8");
    auto colour = Image1::create(4, 1);
    colour->copyArray(rgb, width, height);
    check(*colour, [&](int i) { return mean(rgb[i].r, rgb[i].g, rgb[i].b); }, "Color3");
    auto colourBytes = Image1::create(1, 4);
    colourBytes->copyArray(rgbBytes, width, height);
    check(*colourBytes, [&](int i) { const Color3 c(rgbBytes[i]); return mean(c.r, c.g, c.b); }, "Color3uint8");
    auto withAlpha = Image1::create(2, 2);
    withAlpha->copyArray(rgba, width, height);
    check(*withAlpha, [&](int i) { return mean(rgba[i].r, rgba[i].g, rgba[i].b); }, "Color4");
    auto withAlphaBytes = Image1::create(6, 1);
    withAlphaBytes->copyArray(rgbaBytes, width, height);
    check(*withAlphaBytes, [&](int i) { const Color4 c(rgbaBytes[i]); return mean(c.r, c.g, c.b); }, "Color4uint8");
}

namespace {

// Each test gets its own temporary directory named after it, and TearDown removes it with
// everything saved inside.
class Image1LoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_directory = std::filesystem::temp_directory_path() /
                      (std::string("tarrow-image1-test-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_directory);
    }
    void TearDown() override { std::filesystem::remove_all(m_directory); }

    // Writes the image into the test's directory and returns the full path for fromFile or load.
    std::string save(const std::shared_ptr<Image>& image, const std::string& name) const {
        const std::string file = (m_directory / name).string();
        image->save(file);
        return file;
    }

    std::filesystem::path m_directory;
};

} // namespace

TEST_F(Image1LoadTest, floatFilesKeepTheirValues) {
    // For an L32F image only the first channel of the Color4 carries the value.
    auto grey = Image::create(2, 1, ImageFormat::L32F());
    grey->set(Vector2int32(0, 0), Color4(0.125f, 0, 0, 0));
    grey->set(Vector2int32(1, 0), Color4(-3.5f, 0, 0, 0));
    auto map = Image1::fromFile(save(grey, "grey.exr"), WrapMode::CLAMP);
    EXPECT_EQ(map->width(), 2u);
    EXPECT_EQ(map->wrapMode(), WrapMode::CLAMP);
    EXPECT_EQ(map->get(0, 0).value, 0.125f);
    EXPECT_EQ(map->get(1, 0).value, -3.5f);

    auto colour = Image::create(1, 2, ImageFormat::RGB32F());
    colour->set(Vector2int32(0, 0), Color4(0.25f, 0.5f, 0.75f, 1));
    colour->set(Vector2int32(0, 1), Color4(1, 2, 3, 1));
    // Loading into an existing map replaces its 2 x 1 shape with 1 x 2. Float colours are
    // averaged: (0.25 + 0.5 + 0.75) / 3 = 0.5 and (1 + 2 + 3) / 3 = 2.
    map->load(save(colour, "colour.pfm"));
    EXPECT_EQ(map->height(), 2u);
    EXPECT_FLOAT_EQ(map->get(0, 0).value, 0.5f) << "top row first";
    EXPECT_FLOAT_EQ(map->get(0, 1).value, 2.0f);
}

TEST_F(Image1LoadTest, byteFilesGoThroughTheLibraryGreyConversion) {
    auto colour = Image::create(2, 1, ImageFormat::RGB8());
    colour->set(Vector2int32(0, 0), Color4uint8(255, 0, 0, 0));
    colour->set(Vector2int32(1, 0), Color4uint8(0, 0, 255, 0));
    // A converted clone supplies the library's own grey values as the expected result.
    auto libraryGrey = colour->clone();
    ASSERT_TRUE(libraryGrey->convertToL8());

    // The map starts at 7 x 7 with the flag cleared; loading a 2 x 1 file changes the size and so
    // must set the flag.
    auto map = Image1::create(7, 7);
    map->setChanged(false);
    map->load(save(colour, "colour.png"));
    EXPECT_TRUE(map->changed());
    ASSERT_EQ(map->width(), 2u);
    for (int x = 0; x < 2; ++x) {
        Color1uint8 expected;
        libraryGrey->get(Vector2int32(x, 0), expected);
        EXPECT_EQ(map->get(x, 0).value, Color1(expected).value) << x;
    }
    EXPECT_NE(map->get(0, 0).value, map->get(1, 0).value) << "luminance, not the channel mean";

    // A missing file throws Image::Error, and the pixel data read before the call is still there
    // afterwards.
    const auto before = map->data()[0].value;
    EXPECT_THROW(map->load((m_directory / "missing.png").string()), Image::Error);
    EXPECT_EQ(map->data()[0].value, before) << "a failed load leaves the map";
}
