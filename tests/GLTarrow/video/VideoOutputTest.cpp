// Video files are written through VideoOutput and read back with FFmpeg's own demuxers and decoders.
#include <GLTarrow/video/VideoOutput.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/platform/debugOutput.h>

#include "videoDecoding.h"

#include <ScopedCommonLog.h>

#include <gtest/gtest.h>

#include <csignal>
#include <utility>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace Tarrow {
namespace {

namespace fs = std::filesystem;
using TarrowTest::DecodedVideo;
using TarrowTest::decodeVideo;

// The frame size used by every test. Both sides are even, which the MPEG-4 preset requires (a
// width of 63 is refused below), and the plane offsets in convertedFrom depend on the area
// dividing by 4.
constexpr int s_width = 64;
constexpr int s_height = 48;

// Frame i: a red, a green and a blue quadrant and a grey one whose level rises with i, so that
// decoded frames show their order and orientation.
std::vector<uint8_t> quadrantFrame(int index) {
    // Tightly packed RGB8 with no row padding: 64 × 48 × 3 = 9216 bytes, row y starting at y ×
    // 192.
    std::vector<uint8_t> pixels(size_t(s_width) * s_height * 3);
    // The grey level is 20 for frame 0 and 200 for frame 9. It stays within a byte only up to
    // index 11, because 20 + 20 × 12 = 260 wraps to 4. The tests use at most 10 frames.
    const uint8_t grey = uint8_t(20 + 20 * index);
    for (int y = 0; y < s_height; ++y) {
        for (int x = 0; x < s_width; ++x) {
            const bool right = x >= s_width / 2;
            const bool bottom = y >= s_height / 2;
            // Each pixel takes three consecutive bytes in R, G, B order, and rows run top to
            // bottom.
            uint8_t* pixel = &pixels[(size_t(y) * s_width + x) * 3];
            const uint8_t colour[4][3] = {{220, 30, 30}, {30, 220, 30}, {30, 30, 220}, {grey, grey, grey}};
            // The quadrants are numbered 0 for top-left (red), 1 for top-right (green), 2 for
            // bottom-left (blue) and 3 for bottom-right (grey). For example, x = 40 and y = 10
            // gives right and not bottom, so quadrant 1, which is green.
            const int quadrant = (bottom ? 2 : 0) + (right ? 1 : 0);
            pixel[0] = colour[quadrant][0];
            pixel[1] = colour[quadrant][1];
            pixel[2] = colour[quadrant][2];
        }
    }
    return pixels;
}

// Largest mean absolute difference of one channel over a quadrant's interior (edges blur in lossy codecs).
double worstQuadrantError(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
    double worst = 0;
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        // The interior starts 4 pixels inside the quadrant. For quadrant 3, x0 = 1 × 64 / 2 + 4 =
        // 36 and y0 = 1 × 48 / 2 + 4 = 28.
        const int x0 = (quadrant % 2) * s_width / 2 + 4;
        const int y0 = (quadrant / 2) * s_height / 2 + 4;
        for (int channel = 0; channel < 3; ++channel) {
            double sum = 0;
            int count = 0;
            // The interior is the half-size quadrant minus 4 pixels on each side: 24 × 16 = 384
            // samples per channel at this frame size, so count is never zero.
            for (int y = y0; y < y0 + s_height / 2 - 8; ++y) {
                for (int x = x0; x < x0 + s_width / 2 - 8; ++x) {
                    const size_t at = (size_t(y) * s_width + x) * 3 + channel;
                    sum += std::abs(int(expected[at]) - int(actual[at]));
                    ++count;
                }
            }
            // Only the largest of the 12 quadrant and channel means is kept. A single channel
            // drifting in one quadrant is enough to exceed a tolerance, even if the other 11 are
            // exact.
            worst = std::max(worst, sum / count);
        }
    }
    return worst;
}

// Reverses the row order to match a picture written with invertY. Source row y lands at row 47 −
// y, so rows 0 and 47 trade places, while bytes within a row keep their order.
std::vector<uint8_t> flippedRows(const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> flipped(pixels.size());
    const size_t rowBytes = size_t(s_width) * 3;
    for (int y = 0; y < s_height; ++y) {
        std::copy_n(&pixels[size_t(y) * rowBytes], rowBytes, &flipped[size_t(s_height - 1 - y) * rowBytes]);
    }
    return flipped;
}

// Everything reported while a test runs.
std::string s_reported;

// Installed as the debug output sink in SetUp. Every report is appended, so tests can search
// s_reported for a failure reason after the fact.
void captureReport(std::string_view text) {
    s_reported += text;
}

// Each test gets a fresh temporary directory and an empty capture of debug output. TearDown
// unhooks the sink and deletes the directory along with every video written into it.
class VideoOutputTest : public ::testing::Test {
protected:
    fs::path m_directory;

    void SetUp() override {
        // Cleared before the sink is hooked, so text reported during an earlier test cannot
        // satisfy a later search.
        s_reported.clear();
        platform::setDebugOutputSink(&captureReport);
        std::random_device random;
        // The random suffix keeps concurrent runs from sharing a directory. create_directories
        // throws if the directory cannot be made, which fails the test at setup.
        m_directory = fs::temp_directory_path() / ("tarrow-video-" + std::to_string(random()));
        fs::create_directories(m_directory);
    }

    void TearDown() override {
        // The sink is unhooked first, so nothing reported after this test ends is appended to the
        // global string.
        platform::setDebugOutputSink(nullptr);
        fs::remove_all(m_directory);
    }

    // Builds a file name inside this test's directory. Failure reasons are expected to contain
    // exactly this string.
    std::string path(const std::string& name) const { return (m_directory / name).string(); }

    // Frame i carries quadrantFrame(i), so the grey level encodes the frame's position. The same
    // invertY flag is passed for every frame in the call.
    static void appendFrames(VideoOutput& video, int count, bool invertY = false) {
        for (int i = 0; i < count; ++i) {
            const std::vector<uint8_t> pixels = quadrantFrame(i);
            video.encodeAndWriteFrame(pixels.data(), pixels.size(), ImageFormat::RGB8(), invertY);
        }
    }
};

// The presets scale a base rate by frame area relative to 640 × 480 = 307200: 1.5e6 for MPEG-4 and
// 3e6 for WMV, with raw AVI left at 0. For example, 1280 × 720 = 921600 pixels is 3 times that
// area, so MPEG-4 gets 4.5e6 and WMV gets 9e6.
TEST(VideoOutputSettingsTest, presetsScaleTheBitRateWithTheFrameArea) {
    struct Case {
        VideoOutput::Settings settings;
        int32_t codecId;
        int32_t bitsPerSecond;
        const char* extension;
        const char* displayName;
    };
    const Case cases[] = {
        {VideoOutput::Settings::MPEG4(640, 480), 13, 1500000, "mp4", "MPEG-4 Part 2 (.mp4)"},
        {VideoOutput::Settings::MPEG4(1280, 720), 13, 4500000, "mp4", "MPEG-4 Part 2 (.mp4)"},
        {VideoOutput::Settings::MPEG4(64, 48), 13, 15000, "mp4", "MPEG-4 Part 2 (.mp4)"},
        // 1.5e6 × 2 × 1 / 307200 = 9.77: rounds up.
        {VideoOutput::Settings::MPEG4(2, 1), 13, 10, "mp4", "MPEG-4 Part 2 (.mp4)"},
        {VideoOutput::Settings::WMV(1280, 720), 19, 9000000, "wmv", "Windows Media Video 2 (.wmv)"},
        // 3e6 × 101 × 99 / 307200 = 97646.48...: rounds down.
        {VideoOutput::Settings::WMV(101, 99), 19, 97646, "wmv", "Windows Media Video 2 (.wmv)"},
        {VideoOutput::Settings::rawAVI(1280, 720), 14, 0, "avi", "Uncompressed AVI (.avi)"},
    };
    // SCOPED_TRACE labels any failure with the case's width. Several cases share 1280, so the
    // codec value in the failure message tells them apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.width);
        EXPECT_EQ(c.settings.codecId, c.codecId);
        EXPECT_EQ(c.settings.bitsPerSecond, c.bitsPerSecond);
        EXPECT_EQ(c.settings.fileExtension, c.extension);
        EXPECT_EQ(c.settings.displayName, c.displayName);
        EXPECT_EQ(c.settings.fourCCOverride, 0);
        EXPECT_EQ(c.settings.maxBFrames, 0);
        EXPECT_EQ(c.settings.keyframeInterval, 12);
        // Only raw video carries a source layout (BGR8) and the bottom-first row flip. Compressed
        // presets leave both empty.
        const bool raw = c.codecId == VideoOutput::CODEC_ID_RAWVIDEO;
        EXPECT_EQ(c.settings.rawPixelFormat, raw ? ImageFormat::BGR8() : nullptr);
        EXPECT_EQ(c.settings.rawFlipRows, raw);
    }

    // The explicit constructor applies no preset. The bit rate stays 0 and the extension stays
    // empty, but the keyframe interval still defaults to 12 and the fourCC passes through
    // unchanged.
    const VideoOutput::Settings full(VideoOutput::CODEC_ID_WMV2, 320, 200, 24.0f, 0x34504d46);
    EXPECT_EQ(full.bitsPerSecond, 0);
    EXPECT_EQ(full.fourCCOverride, 0x34504d46);
    EXPECT_EQ(full.keyframeInterval, 12);
    EXPECT_TRUE(full.fileExtension.empty());
    EXPECT_EQ(full.rawPixelFormat, nullptr);
    EXPECT_FALSE(full.rawFlipRows);
}

// toString gives a fixed name for each listed id. Every other id, including 0, negatives and gaps
// between known ids, gives "Unknown".
TEST(VideoOutputSettingsTest, codecNamesAndEncoders) {
    const std::pair<int32_t, const char*> names[] = {
        {1, "MPEG1"}, {13, "MPEG4"}, {14, "Raw Video"}, {19, "WMV2"}, {28, "H.264"}, {80, "BMP"},
        {81, "Unknown"}, {97, "Unknown"}, {98, "TIFF"}, {121, "BFI"}, {122, "Unknown"}, {0, "Unknown"},
        {-1, "Unknown"}};
    for (const auto& [id, name] : names) {
        EXPECT_STREQ(VideoOutput::toString(id), name) << id;
    }

    // The encoders the presets need are part of every FFmpeg build.
    EXPECT_TRUE(VideoOutput::supports(VideoOutput::CODEC_ID_MPEG4));
    EXPECT_TRUE(VideoOutput::supports(VideoOutput::CODEC_ID_RAWVIDEO));
    EXPECT_TRUE(VideoOutput::supports(VideoOutput::CODEC_ID_WMV2));
    // 117 is an audio codec today, 82 has no name, 35 has a decoder only.
    for (int32_t id : {0, 35, 82, 117, 1000}) {
        EXPECT_FALSE(VideoOutput::supports(id)) << id;
    }
}

// pixelFormatFor returns an FFmpeg pixel format only where the engine's bytes already match it; A8
// is treated as GRAY8 as well. Layouts it does not map, and a null format, give AV_PIX_FMT_NONE.
// The result is compared as an int because that is what the function returns.
TEST(VideoOutputSettingsTest, pixelFormatsFFmpegStoresUnchanged) {
    const std::pair<const ImageFormat*, AVPixelFormat> formats[] = {
        {ImageFormat::L8(), AV_PIX_FMT_GRAY8},         {ImageFormat::A8(), AV_PIX_FMT_GRAY8},
        {ImageFormat::RGB8(), AV_PIX_FMT_RGB24},       {ImageFormat::BGR8(), AV_PIX_FMT_BGR24},
        {ImageFormat::RGBA8(), AV_PIX_FMT_RGBA},       {ImageFormat::YUV420_PLANAR(), AV_PIX_FMT_YUV420P},
        {ImageFormat::BGRA8(), AV_PIX_FMT_NONE},       {ImageFormat::RGBA32F(), AV_PIX_FMT_NONE},
        {ImageFormat::SRGB8(), AV_PIX_FMT_NONE},       {nullptr, AV_PIX_FMT_NONE}};
    for (const auto& [format, expected] : formats) {
        EXPECT_EQ(VideoOutput::pixelFormatFor(format), int(expected)) << (format ? format->name() : "null");
    }
}

// One parameter per preset, pairing the factory with the codec the decoder must find in the
// written file.
struct ContainerCase {
    const char* name;
    // Has the same signature as the static preset factories (width, height, frames per second), so
    // each factory can be stored here directly.
    VideoOutput::Settings (*preset)(int32_t, int32_t, float);
    AVCodecID codec;
    // What the format list shows: it must name the codec the file holds.
    const char* displayName;
};

// Lets gtest print a failing parameter by its short name instead of dumping its bytes.
void PrintTo(const ContainerCase& container, std::ostream* stream) {
    *stream << container.name;
}

// Combines the temporary-directory fixture with the container parameter.
class VideoOutputContainerTest : public VideoOutputTest, public ::testing::WithParamInterface<ContainerCase> {};

TEST_P(VideoOutputContainerTest, tenFramesRoundTrip) {
    const ContainerCase& container = GetParam();
    const VideoOutput::Settings settings = container.preset(s_width, s_height, 30.0f);
    const std::string file = path("round-trip." + settings.fileExtension);
    std::string reason;
    // create returns null on failure and writes the cause into reason, which the assertion then
    // prints.
    std::shared_ptr<VideoOutput> video = VideoOutput::create(file, settings, &reason);
    ASSERT_TRUE(video) << reason;
    appendFrames(*video, 10);
    EXPECT_EQ(video->frameCount(), 10);
    ASSERT_TRUE(video->commit()) << video->failureReason();
    // Drops the last reference before the file is read back, so only what commit wrote is decoded.
    video.reset();

    const DecodedVideo decoded = decodeVideo(file);
    // decodeVideo reports its own failures through error. An empty string means the file was
    // opened and decoded.
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.codec, container.codec);
    EXPECT_EQ(settings.displayName, container.displayName);
    // No entry may promise a codec other than the one it writes.
    EXPECT_EQ(settings.displayName.find("H.264") != std::string::npos, decoded.codec == AV_CODEC_ID_H264);
    EXPECT_EQ(decoded.width, s_width);
    EXPECT_EQ(decoded.height, s_height);
    ASSERT_EQ(decoded.frames.size(), 10u);
    // The presets' rates are tiny at this size, yet flat areas keep their colours; the grey level
    // steps by 20 per frame, so a lost or repeated frame shows.
    for (int i = 0; i < 10; ++i) {
        // A mean error below 5 levels per quadrant and channel tolerates codec rounding. A lost or
        // repeated frame would still be off by the 20-level grey step.
        EXPECT_LT(worstQuadrantError(quadrantFrame(i), decoded.frames[i]), 5.0) << "frame " << i;
    }
}

// The lambda names each instantiation after param.name, giving test names such as
// Presets/VideoOutputContainerTest.tenFramesRoundTrip/mp4.
INSTANTIATE_TEST_SUITE_P(Presets, VideoOutputContainerTest,
                         ::testing::Values(ContainerCase{"mp4", &VideoOutput::Settings::MPEG4, AV_CODEC_ID_MPEG4,
                                                                         "MPEG-4 Part 2 (.mp4)"},
                                           ContainerCase{"wmv", &VideoOutput::Settings::WMV, AV_CODEC_ID_WMV2,
                                                                         "Windows Media Video 2 (.wmv)"},
                                           ContainerCase{"avi", &VideoOutput::Settings::rawAVI, AV_CODEC_ID_RAWVIDEO,
                                                                         "Uncompressed AVI (.avi)"}),
                         [](const ::testing::TestParamInfo<ContainerCase>& info) { return info.param.name; });

// The stored time base must equal 1 over the rate rounded to hundredths. For 29.97 that is
// 100/2997, or any fraction equal to it, which the cross-multiplication accepts.
TEST_F(VideoOutputTest, theFrameRateIsRoundedToHundredthsOfAFrame) {
    // 29.97 as a float is 29.969999..., and 23.976 frames a second round up to 23.98.
    const std::pair<float, int> rates[] = {{29.97f, 2997}, {23.976f, 2398}};
    for (const auto& [framesPerSecond, hundredths] : rates) {
        SCOPED_TRACE(framesPerSecond);
        // Both iterations use the same path, so create must succeed over a file left by the
        // previous iteration.
        const std::string file = path("rate.avi");
        std::string reason;
        std::shared_ptr<VideoOutput> video =
            VideoOutput::create(file, VideoOutput::Settings::rawAVI(s_width, s_height, framesPerSecond), &reason);
        ASSERT_TRUE(video) << reason;
        appendFrames(*video, 2);
        ASSERT_TRUE(video->commit()) << video->failureReason();
        video.reset();
        const DecodedVideo decoded = decodeVideo(file);
        ASSERT_EQ(decoded.error, "");
        // The products are taken in 64 bits, so a large denominator times 100 cannot overflow int.
        EXPECT_EQ(int64_t(decoded.timeBase.num) * hundredths, int64_t(decoded.timeBase.den) * 100)
            << decoded.timeBase.num << "/" << decoded.timeBase.den;
    }
}

// The bit rate is raised well above the preset's to keep MPEG-4 close to the source. Each invertY
// value writes its own file, so one result cannot leak into the other.
TEST_F(VideoOutputTest, pixelsSurviveWithinCodecToleranceAndInvertYFlips) {
    VideoOutput::Settings settings(VideoOutput::CODEC_ID_MPEG4, s_width, s_height, 30.0f);
    settings.bitsPerSecond = 4000000;
    for (bool invertY : {false, true}) {
        SCOPED_TRACE(invertY);
        const std::string file = path(invertY ? "flipped.mp4" : "upright.mp4");
        std::shared_ptr<VideoOutput> video = VideoOutput::create(file, settings);
        ASSERT_TRUE(video);
        appendFrames(*video, 3, invertY);
        ASSERT_TRUE(video->commit());

        const DecodedVideo decoded = decodeVideo(file);
        ASSERT_EQ(decoded.frames.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            // With invertY set, the decoder must return the rows in reverse order; otherwise it
            // must return the picture as drawn.
            const std::vector<uint8_t> expected = invertY ? flippedRows(quadrantFrame(i)) : quadrantFrame(i);
            EXPECT_LT(worstQuadrantError(expected, decoded.frames[i]), 5.0) << "frame " << i;
        }
    }
}

// Uncompressed AVI keeps its rows bottom first, which readers undo: only invertY may flip the picture.
TEST_F(VideoOutputTest, rawAVIKeepsPixelsExactlyAndFlipsOnlyForInvertY) {
    // Raw video is lossless, so whole frames are compared byte for byte instead of within a
    // tolerance.
    for (bool invertY : {false, true}) {
        SCOPED_TRACE(invertY);
        const std::string file = path(invertY ? "flipped.avi" : "upright.avi");
        std::shared_ptr<VideoOutput> video = VideoOutput::create(file, VideoOutput::Settings::rawAVI(s_width, s_height));
        ASSERT_TRUE(video);
        appendFrames(*video, 2, invertY);
        ASSERT_TRUE(video->commit());

        const DecodedVideo decoded = decodeVideo(file);
        ASSERT_EQ(decoded.frames.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(decoded.frames[i], invertY ? flippedRows(quadrantFrame(i)) : quadrantFrame(i)) << "frame " << i;
        }
    }
}

// The same picture in a format the engine converts: the input from RGB8 and what must come back.
struct FormatCase {
    // The format handed to encodeAndWriteFrame along with the bytes produced by input.
    const ImageFormat* format;
    // Builds the frame bytes in format from the RGB8 picture, optionally changing bytes the output
    // must ignore.
    std::vector<uint8_t> (*input)(const std::vector<uint8_t>& rgb);
    // Mean error allowed per quadrant and channel; 0 demands every byte back.
    double tolerance;
};

// Converts the RGB8 picture with the engine's own converter. The buffer is sized from
// cpuBitsPerPixel, so packed formats of any depth fit.
std::vector<uint8_t> convertedFrom(const std::vector<uint8_t>& rgb, const ImageFormat* format) {
    std::vector<uint8_t> bytes(size_t(s_width) * s_height * format->cpuBitsPerPixel / 8);
    const void* source[1] = {rgb.data()};
    // These are I420-style plane starts: Y at 0, U at w × h = 3072 and V at w × h × 5/4 = 3840.
    // Only the first pointer is used when planes is 1.
    void* destination[3] = {bytes.data(), bytes.data() + size_t(s_width) * s_height,
                            bytes.data() + size_t(s_width) * s_height * 5 / 4};
    const int planes = (format == ImageFormat::YUV420_PLANAR()) ? 3 : 1;
    // EXPECT_TRUE is used rather than ASSERT_TRUE because gtest's fatal assertions only work in
    // functions returning void.
    EXPECT_TRUE(ImageFormat::convert(source, 1, s_width, s_height, ImageFormat::CODE_RGB8, 0, destination, planes,
                                     format->code, 0));
    return bytes;
}

TEST_F(VideoOutputTest, framesInOtherFormatsBecomeTheSamePicture) {
    const FormatCase cases[] = {
        {ImageFormat::RGBA8(),
         [](const std::vector<uint8_t>& rgb) {
             std::vector<uint8_t> rgba = convertedFrom(rgb, ImageFormat::RGBA8());
             // Alpha is dropped whatever it holds.
             for (size_t i = 3; i < rgba.size(); i += 4) {
                 // Alpha is filled with a varying byte, so any leak of alpha into colour would
                 // change the decoded pixels.
                 rgba[i] = uint8_t(i);
             }
             return rgba;
         },
         0.0},
        {ImageFormat::BGR8(), [](const std::vector<uint8_t>& rgb) { return convertedFrom(rgb, ImageFormat::BGR8()); }, 0.0},
        {ImageFormat::RGBA32F(), [](const std::vector<uint8_t>& rgb) { return convertedFrom(rgb, ImageFormat::RGBA32F()); }, 0.0},
        // 4:2:0 chroma and studio-range luma round to within a level or two on flat areas.
        {ImageFormat::YUV420_PLANAR(), [](const std::vector<uint8_t>& rgb) { return convertedFrom(rgb, ImageFormat::YUV420_PLANAR()); }, 3.0},
    };
    // For every format, frame 0 is written upright and frame 1 with invertY, so both the
    // conversion and the flip are checked.
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format->name());
        const std::string file = path(c.format->name() + ".avi");
        std::shared_ptr<VideoOutput> video = VideoOutput::create(file, VideoOutput::Settings::rawAVI(s_width, s_height));
        ASSERT_TRUE(video);
        for (int i = 0; i < 2; ++i) {
            const std::vector<uint8_t> input = c.input(quadrantFrame(i));
            video->encodeAndWriteFrame(input.data(), input.size(), c.format, i == 1);
        }
        ASSERT_TRUE(video->commit());
        const DecodedVideo decoded = decodeVideo(file);
        ASSERT_EQ(decoded.frames.size(), 2u);
        const std::vector<uint8_t> expected[2] = {quadrantFrame(0), flippedRows(quadrantFrame(1))};
        for (int i = 0; i < 2; ++i) {
            // A zero tolerance means an exact comparison, since lossless conversions must return
            // every byte.
            if (c.tolerance == 0.0) {
                EXPECT_EQ(decoded.frames[i], expected[i]) << "frame " << i;
            } else {
                EXPECT_LT(worstQuadrantError(expected[i], decoded.frames[i]), c.tolerance) << "frame " << i;
            }
        }
    }

    // Luminance comes back as grey.
    std::shared_ptr<VideoOutput> video = VideoOutput::create(path("L8.avi"), VideoOutput::Settings::rawAVI(s_width, s_height));
    ASSERT_TRUE(video);
    // A ramp of i × 7 wrapping at 256 covers many distinct levels in a known pattern. For example,
    // i = 37 gives 259, which stores as 3.
    std::vector<uint8_t> luminance(size_t(s_width) * s_height);
    for (size_t i = 0; i < luminance.size(); ++i) {
        luminance[i] = uint8_t(i * 7);
    }
    video->encodeAndWriteFrame(luminance.data(), luminance.size(), ImageFormat::L8());
    ASSERT_TRUE(video->commit());
    const DecodedVideo decoded = decodeVideo(path("L8.avi"));
    ASSERT_EQ(decoded.frames.size(), 1u);
    std::vector<uint8_t> grey;
    for (uint8_t level : luminance) {
        // Each grey level must come back as an equal R, G and B triple.
        grey.insert(grey.end(), {level, level, level});
    }
    EXPECT_EQ(decoded.frames[0], grey);
}

TEST_F(VideoOutputTest, anUnconvertibleFormatIsRefusedAndTheVideoGoesOn) {
    std::shared_ptr<VideoOutput> video = VideoOutput::create(path("depth.avi"), VideoOutput::Settings::rawAVI(s_width, s_height));
    ASSERT_TRUE(video);
    const std::vector<uint8_t> depth(size_t(s_width) * s_height * 4);
    // try/catch is used instead of EXPECT_THROW so the thrown message can be checked as well.
    try {
        video->encodeAndWriteFrame(depth.data(), depth.size(), ImageFormat::DEPTH32());
        ADD_FAILURE() << "a depth frame was accepted";
    } catch (const String& message) {
        EXPECT_EQ(message, "Unable to add frame due to unsupported conversion of formats.");
    }
    // The refused frame must leave nothing behind: the next good frame decodes as the only frame.
    appendFrames(*video, 1);
    ASSERT_TRUE(video->commit()) << video->failureReason();
    const DecodedVideo decoded = decodeVideo(path("depth.avi"));
    ASSERT_EQ(decoded.frames.size(), 1u);
    EXPECT_EQ(decoded.frames[0], quadrantFrame(0));
}

// Pixel buffers may pad their rows; only the pixels of each row are read.
TEST_F(VideoOutputTest, pixelBuffersAreReadRowByRow) {
    std::shared_ptr<VideoOutput> video = VideoOutput::create(path("buffers.avi"), VideoOutput::Settings::rawAVI(s_width, s_height));
    ASSERT_TRUE(video);
    const ImageFormat* formats[] = {ImageFormat::RGB8(), ImageFormat::BGR8(), ImageFormat::RGBA8()};
    for (int i = 0; i < 3; ++i) {
        const std::shared_ptr<CPUPixelTransferBuffer> buffer =
            CPUPixelTransferBuffer::create(s_width, s_height, formats[i], MemoryManager::create(), 1, 512);
        ASSERT_GT(buffer->rowStride(), size_t(s_width) * formats[i]->cpuBitsPerPixel / 8);
        const std::vector<uint8_t> pixels = convertedFrom(quadrantFrame(i), formats[i]);
        // The packed bytes per row: 192 for RGB8 and BGR8, 256 for RGBA8.
        const size_t rowBytes = pixels.size() / s_height;
        for (int y = 0; y < s_height; ++y) {
            uint8_t* row = static_cast<uint8_t*>(buffer->row(y));
            std::copy_n(&pixels[size_t(y) * rowBytes], rowBytes, row);
            // The padding is filled with 0xEE, so reading past a row's pixels would show up as
            // wrong bytes in the exact comparison.
            std::fill(row + rowBytes, row + buffer->rowStride(), uint8_t(0xEE));
        }
        // Only the third buffer is appended with invertY, so its expected frame is the flipped
        // one.
        video->append(buffer, i == 2);
    }
    ASSERT_TRUE(video->commit());
    const DecodedVideo decoded = decodeVideo(path("buffers.avi"));
    ASSERT_EQ(decoded.frames.size(), 3u);
    EXPECT_EQ(decoded.frames[0], quadrantFrame(0));
    EXPECT_EQ(decoded.frames[1], quadrantFrame(1));
    EXPECT_EQ(decoded.frames[2], flippedRows(quadrantFrame(2)));
}

// Images are accepted as frames the same way buffers are. An image of the wrong height, or a null
// image, throws a String and adds no frame, since exactly two frames come back.
TEST_F(VideoOutputTest, imagesAreFrames) {
    std::shared_ptr<VideoOutput> video = VideoOutput::create(path("images.avi"), VideoOutput::Settings::rawAVI(s_width, s_height));
    ASSERT_TRUE(video);
    for (int i = 0; i < 2; ++i) {
        const std::shared_ptr<CPUPixelTransferBuffer> buffer =
            CPUPixelTransferBuffer::create(s_width, s_height, ImageFormat::RGBA8());
        const std::vector<uint8_t> pixels = convertedFrom(quadrantFrame(i), ImageFormat::RGBA8());
        buffer->setData(pixels.data());
        video->append(Image::fromPixelTransferBuffer(buffer), i == 1);
    }
    EXPECT_THROW(video->append(Image::create(s_width, s_height + 2, ImageFormat::RGB8())), String);
    EXPECT_THROW(video->append(std::shared_ptr<Image>()), String);
    ASSERT_TRUE(video->commit());

    const DecodedVideo decoded = decodeVideo(path("images.avi"));
    ASSERT_EQ(decoded.frames.size(), 2u);
    EXPECT_EQ(decoded.frames[0], quadrantFrame(0));
    EXPECT_EQ(decoded.frames[1], flippedRows(quadrantFrame(1)));
}

// MKTAG packs four characters into the 32-bit tag FFmpeg uses. Each loop pass records once without
// an override and once with one, then reads the stored tag back.
TEST_F(VideoOutputTest, aFourCCOverrideReachesTheContainer) {
    const uint32_t xvid = MKTAG('X', 'V', 'I', 'D');
    for (uint32_t tag : {0u, xvid}) {
        SCOPED_TRACE(tag);
        const std::string file = path(tag ? "tagged.avi" : "untagged.avi");
        // The tag goes in as the fourCC override argument, with 0 meaning no override.
        VideoOutput::Settings settings(VideoOutput::CODEC_ID_MPEG4, s_width, s_height, 25.0f, int32_t(tag));
        std::shared_ptr<VideoOutput> video = VideoOutput::create(file, settings);
        ASSERT_TRUE(video);
        appendFrames(*video, 1);
        ASSERT_TRUE(video->commit());
        const DecodedVideo decoded = decodeVideo(file);
        EXPECT_EQ(decoded.codec, AV_CODEC_ID_MPEG4);
        // Without an override the AVI muxer picks its own tag for MPEG-4.
        if (tag) {
            EXPECT_EQ(decoded.codecTag, xvid);
        } else {
            EXPECT_NE(decoded.codecTag, xvid);
        }
    }
}

// Every case must fail inside create. The reason must contain the expected phrase and the file
// path. It must appear both in the captured debug output and as a line in the log, and no file may
// remain at the path.
TEST_F(VideoOutputTest, setUpFailuresGiveNullWithAReasonAndLeaveNoFile) {
    VideoOutput::Settings rawWithoutLayout = VideoOutput::Settings::rawAVI(s_width, s_height);
    // RGBA32F is not a layout FFmpeg stores unchanged, so raw setup is expected to fail on it.
    rawWithoutLayout.rawPixelFormat = ImageFormat::RGBA32F();
    struct Case {
        const char* file;
        VideoOutput::Settings settings;
        const char* reasonPart;
    };
    // Collects what is logged while it lives; contents() is searched below for each reason.
    TarrowTest::ScopedCommonLog log;
    const Case cases[] = {
        {"clip.unknownextension", VideoOutput::Settings::MPEG4(s_width, s_height), "guess_format"},
        {"odd.mp4", VideoOutput::Settings::MPEG4(63, 48), "even width and height"},
        {"empty.mp4", VideoOutput::Settings::MPEG4(0, 48), "not a positive size"},
        {"still.mp4", VideoOutput::Settings::MPEG4(s_width, s_height, 0.0f), "frame rate 0 is not"},
        {"nan.mp4", VideoOutput::Settings::MPEG4(s_width, s_height, std::nanf("")), "is not a rate"},
        {"fast.mp4", VideoOutput::Settings::MPEG4(s_width, s_height, 1.0e30f), "is not a rate"},
        {"nameless.mp4", VideoOutput::Settings(82, s_width, s_height, 30.0f),
         "Could not find an Unknown (82) encoder on this machine."},
        {"wrongbox.mp4", VideoOutput::Settings::WMV(s_width, s_height), "mp4 container cannot hold WMV2"},
        {"nolayout.avi", rawWithoutLayout, "Error initializing FFmpeg setting raw video input format."},
        {"bottomup.mov", VideoOutput::Settings::rawAVI(s_width, s_height), "cannot record raw rows stored bottom first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string reason;
        EXPECT_FALSE(VideoOutput::create(path(c.file), c.settings, &reason));
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
        EXPECT_NE(reason.find(path(c.file)), std::string::npos) << reason;
        // Each reason must also have been reported through the debug sink hooked in SetUp.
        EXPECT_NE(s_reported.find(reason), std::string::npos) << s_reported;
        EXPECT_NE(log.contents().find(reason + "\n"), std::string::npos) << "also in the log";
        EXPECT_FALSE(fs::exists(path(c.file)));
    }
}

// Both abort and destroying an uncommitted output delete the partial file. After a commit, neither
// abort nor destruction changes the file.
TEST_F(VideoOutputTest, abortAndAbandonDeleteTheFileButACommittedFileStays) {
    const VideoOutput::Settings settings = VideoOutput::Settings::MPEG4(s_width, s_height);
    {
        std::shared_ptr<VideoOutput> video = VideoOutput::create(path("aborted.mp4"), settings);
        ASSERT_TRUE(video);
        appendFrames(*video, 2);
        // The file exists on disk while recording, so its later absence shows that abort removed
        // it.
        ASSERT_TRUE(fs::exists(path("aborted.mp4")));
        video->abort();
        EXPECT_TRUE(video->isFinished());
        EXPECT_FALSE(fs::exists(path("aborted.mp4")));
    }
    {
        std::shared_ptr<VideoOutput> video = VideoOutput::create(path("abandoned.mp4"), settings);
        ASSERT_TRUE(video);
        appendFrames(*video, 2);
        video.reset();
        EXPECT_FALSE(fs::exists(path("abandoned.mp4")));
    }
    {
        std::shared_ptr<VideoOutput> video = VideoOutput::create(path("kept.mp4"), settings);
        ASSERT_TRUE(video);
        appendFrames(*video, 2);
        ASSERT_TRUE(video->commit());
        // The size is taken right after commit, so the later abort can be shown to leave the file
        // byte for byte the same size.
        const auto size = fs::file_size(path("kept.mp4"));
        video->abort();
        video.reset();
        ASSERT_TRUE(fs::exists(path("kept.mp4")));
        EXPECT_EQ(fs::file_size(path("kept.mp4")), size);
        EXPECT_EQ(decodeVideo(path("kept.mp4")).frames.size(), 2u);
    }
}

// Each bad frame throws a String and adds nothing. The two good frames are the only ones decoded
// afterwards.
TEST_F(VideoOutputTest, aFrameOfTheWrongSizeIsRejectedAndTheVideoGoesOn) {
    std::shared_ptr<VideoOutput> video = VideoOutput::create(path("sizes.mp4"), VideoOutput::Settings::MPEG4(s_width, s_height));
    ASSERT_TRUE(video);
    appendFrames(*video, 1);
    const std::vector<uint8_t> small(size_t(s_width) * (s_height - 1) * 3);
    EXPECT_THROW(video->encodeAndWriteFrame(small.data(), small.size(), ImageFormat::RGB8()), String);
    const std::vector<uint8_t> large(size_t(s_width) * (s_height + 1) * 3);
    EXPECT_THROW(video->encodeAndWriteFrame(large.data(), large.size(), ImageFormat::RGB8()), String);
    const std::vector<uint8_t> frame = quadrantFrame(1);
    // Right for RGB8, too short for RGBA8.
    EXPECT_THROW(video->encodeAndWriteFrame(frame.data(), frame.size(), ImageFormat::RGBA8()), String);
    // A null data pointer and a null format are refused the same way as a wrong byte count.
    EXPECT_THROW(video->encodeAndWriteFrame(nullptr, frame.size(), ImageFormat::RGB8()), String);
    EXPECT_THROW(video->encodeAndWriteFrame(frame.data(), frame.size(), nullptr), String);

    // A buffer two pixels narrower than the video is refused even though its format matches.
    const std::shared_ptr<CPUPixelTransferBuffer> narrow =
        CPUPixelTransferBuffer::create(s_width - 2, s_height, ImageFormat::RGB8());
    EXPECT_THROW(video->append(narrow), String);
    EXPECT_THROW(video->append(std::shared_ptr<PixelTransferBuffer>()), String);

    video->encodeAndWriteFrame(frame.data(), frame.size(), ImageFormat::RGB8());
    ASSERT_TRUE(video->commit());
    EXPECT_EQ(decodeVideo(path("sizes.mp4")).frames.size(), 2u);
}

// Carries a failed check's message out of the assertion hook as an exception, so the test can
// catch it and keep going.
struct FailedCheck {
    std::string message;
};

// Matches the hook's signature but never returns; it turns every failed check into a FailedCheck
// exception.
bool throwFailedCheck(const char*, const std::string& message, const char*, int, bool) {
    throw FailedCheck{message};
}

TEST_F(VideoOutputTest, appendingOrCommittingAfterTheEndFails) {
    // The previous hook is saved and restored before any fatal assertion. An early return would
    // otherwise leave the throwing hook installed for later tests.
    const AssertionHook previousHook = failureHook();
    setFailureHook(&throwFailedCheck);
    const std::vector<uint8_t> frame = quadrantFrame(0);
    const std::shared_ptr<CPUPixelTransferBuffer> buffer =
        CPUPixelTransferBuffer::create(s_width, s_height, ImageFormat::RGB8());
    std::vector<std::string> checks;
    auto appendBoth = [&](VideoOutput& video) {
        try {
            video.encodeAndWriteFrame(frame.data(), frame.size(), ImageFormat::RGB8());
        } catch (const FailedCheck& check) {
            checks.push_back(check.message);
        }
        try {
            video.append(buffer);
        } catch (const FailedCheck& check) {
            checks.push_back(check.message);
        }
    };

    std::shared_ptr<VideoOutput> committed = VideoOutput::create(path("committed.mp4"), VideoOutput::Settings::MPEG4(s_width, s_height));
    std::shared_ptr<VideoOutput> aborted = VideoOutput::create(path("aborted.mp4"), VideoOutput::Settings::MPEG4(s_width, s_height));
    // Setup failures skip the calls here and are reported by the ASSERT below, once the hook is
    // restored.
    if (committed && aborted) {
        committed->commit();
        appendBoth(*committed);
        aborted->abort();
        appendBoth(*aborted);
    }
    setFailureHook(previousHook);

    ASSERT_TRUE(committed && aborted);
    // Two calls on each of the two finished outputs give four failed checks. encodeAndWriteFrame
    // and append report the same message.
    EXPECT_EQ(checks, std::vector<std::string>(4, "Cannot call VideoOutput::append() after commit() or abort()."));
    // The output was committed before any frame was added, so the refused calls must not have
    // counted.
    EXPECT_EQ(committed->frameCount(), 0);
    // A second commit fails and explains why, instead of rewriting the file.
    EXPECT_FALSE(committed->commit());
    EXPECT_NE(committed->failureReason().find("already committed or aborted"), std::string::npos);
    EXPECT_FALSE(aborted->commit());
    // The committed file is untouched by all of this.
    EXPECT_TRUE(fs::exists(path("committed.mp4")));
    EXPECT_FALSE(fs::exists(path("aborted.mp4")));
}

TEST_F(VideoOutputTest, aFailedWriteMakesCommitFail) {
    VideoOutput::Settings settings(VideoOutput::CODEC_ID_MPEG4, s_width, s_height, 30.0f);
    settings.bitsPerSecond = 4000000;
    std::shared_ptr<VideoOutput> video = VideoOutput::create(path("full.mp4"), settings);
    ASSERT_TRUE(video);

    // A disk that fills up: files of this process may not grow past 1 KB until the limit is lifted,
    // and a write past it fails with EFBIG instead of raising SIGXFSZ.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    // The current limits are saved so they can be restored after the test.
    rlimit previousLimit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    rlimit limit = previousLimit;
    // Only the soft limit is lowered. Since it stays below the hard limit, the process can raise
    // it back without privilege.
    limit.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool appendFailed = false;
    try {
        // A std::string thrown during appending is recorded rather than failing the test, since
        // the write may fail here or only at commit.
        appendFrames(*video, 10);
    } catch (const std::string&) {
        appendFailed = true;
    }
    // commit runs while the limit is still in force, so any write it performs also fails.
    const bool committed = video->commit();
    // The limit and signal handling are restored before the expectations run, so gtest's own
    // output is not capped.
    setrlimit(RLIMIT_FSIZE, &previousLimit);
    std::signal(SIGXFSZ, previousSignal);

    EXPECT_FALSE(committed);
    EXPECT_NE(video->failureReason().find(path("full.mp4")), std::string::npos) << video->failureReason();
    EXPECT_NE(s_reported.find(video->failureReason()), std::string::npos) << s_reported;
    // The reason is required to mention append only when appending itself threw.
    if (appendFailed) {
        EXPECT_NE(video->failureReason().find("append"), std::string::npos) << video->failureReason();
    }
}

} // namespace
} // namespace Tarrow
