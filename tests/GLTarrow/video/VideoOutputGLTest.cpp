// Frames taken from what the render device's window shows, read back from the video file.
#include <GLTarrow/video/VideoOutput.h>

#include "videoDecoding.h"

#include <GLTestEnvironment.h>
#include <TemporaryDirectory.h>

#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/platform/GLFWWindow.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace Tarrow {
namespace {

constexpr int s_size = 64;

using Rgb = std::array<uint8_t, 3>;

/** Fills the draw buffer: `top` over the upper half, `bottomLeft` and `bottomRight` below it. */
void paint(const Rgb& top, const Rgb& bottomLeft, const Rgb& bottomRight) {
    // Pushing the scissor and colour-buffer bits lets glPopAttrib restore the scissor test, the
    // scissor box and the clear colour, so the caller's state is left as it found it.
    glPushAttrib(GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    const struct {
        GLint x, y;
        Rgb colour;
    } parts[] = {{0, s_size / 2, top}, {0, 0, bottomLeft}, {s_size / 2, 0, bottomRight}};
    // The top part spans the full width and each bottom part half of it; with s_size 64 the
    // scissor boxes are (0, 32, 64, 32), (0, 0, 32, 32) and (32, 0, 32, 32).
    for (const auto& part : parts) {
        // OpenGL counts rows from the bottom.
        glScissor(part.x, part.y, part.y == 0 ? s_size / 2 : s_size, s_size / 2);
        glClearColor(part.colour[0] / 255.0f, part.colour[1] / 255.0f, part.colour[2] / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glPopAttrib();
    // glFinish blocks until the clears have completed, so the append that follows reads the
    // finished buffer.
    glFinish();
}

// Decoded frames are tightly packed RGB rows with row 0 at the top; for example, (60, 10) starts
// at byte (10 * 64 + 60) * 3 = 1980.
Rgb pixelOf(const std::vector<uint8_t>& frame, int x, int y) {
    const uint8_t* p = &frame[(size_t(y) * s_size + x) * 3];
    return {p[0], p[1], p[2]};
}

class VideoOutputGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Pushing every attribute here and popping it in TearDown keeps each test's GL changes
        // from reaching the next test.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        window = TarrowTest::GLTestEnvironment::osWindow();
        ASSERT_EQ(window->width(), s_size);
        ASSERT_EQ(window->height(), s_size);
        device.init(window);
    }
    void TearDown() override {
        // The device is cleaned up before the attributes are popped, the reverse of the order in
        // SetUp.
        device.cleanup();
        glPopAttrib();
    }

    GLFWWindow* window = nullptr;
    RenderDevice device;
    TarrowTest::TemporaryDirectory directory;
};

TEST_F(VideoOutputGLTest, theBackBufferBecomesAnUprightFrame) {
    const Rgb red{200, 10, 20};
    const Rgb green{10, 190, 30};
    const Rgb blue{20, 40, 210};
    const std::string file = directory / "window.avi";
    std::shared_ptr<VideoOutput> video = VideoOutput::create(file, VideoOutput::Settings::rawAVI(s_size, s_size));
    ASSERT_TRUE(video);

    // Drawing goes to the back buffer while the read buffer is the front one; the decoded colours
    // show what was read, and the expectation after append checks that GL_FRONT is back in place.
    device.setReadBuffer(GL_FRONT);
    glDrawBuffer(GL_BACK);
    paint(red, green, blue);
    video->append(&device, true);
    EXPECT_EQ(device.renderState().readBuffer, GLenum(GL_FRONT)) << "the read buffer is put back";
    paint(blue, red, green);
    video->append(&device, true);
    ASSERT_TRUE(video->commit()) << video->failureReason();

    const TarrowTest::DecodedVideo decoded = TarrowTest::decodeVideo(file);
    ASSERT_EQ(decoded.frames.size(), 2u) << decoded.error;
    const std::vector<uint8_t>& first = decoded.frames[0];
    // In GL the red half is rows 32 to 63 counted from the bottom, so finding red at frame row 5
    // shows the image was turned upright.
    EXPECT_EQ(pixelOf(first, 5, 5), red) << "the top of the window is the top of the frame";
    EXPECT_EQ(pixelOf(first, 60, 10), red);
    EXPECT_EQ(pixelOf(first, 5, 60), green);
    EXPECT_EQ(pixelOf(first, 60, 60), blue);
    // The second paint swaps the colours, so the top-left corner is now blue and the bottom-right
    // corner green.
    EXPECT_EQ(pixelOf(decoded.frames[1], 0, 0), blue) << "each append reads the buffer anew";
    EXPECT_EQ(pixelOf(decoded.frames[1], 63, 63), green);
}

// Row 0 of the texture's memory is the frame's top row; invertY turns it over. RGBA texels lose alpha.
TEST_F(VideoOutputGLTest, texturesAreReadBackAsFrames) {
    constexpr int width = 48;
    constexpr int height = 32;
    // Each texel gets red 5x, green 7y, blue x + y and alpha x; within 48 x 32 every value fits a
    // byte, the largest being 5 * 47 = 235.
    std::vector<uint8_t> texels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* texel = &texels[(size_t(y) * width + x) * 4];
            texel[0] = uint8_t(5 * x);
            texel[1] = uint8_t(7 * y);
            texel[2] = uint8_t(x + y);
            texel[3] = uint8_t(x);
        }
    }
    const std::shared_ptr<Texture> texture =
        Texture::fromMemory("VideoOutputGLTest::texture", texels.data(), ImageFormat::RGBA8(), width, height, 1,
                            ImageFormat::RGBA8());
    const std::string file = directory / "texture.avi";
    std::shared_ptr<VideoOutput> video = VideoOutput::create(file, VideoOutput::Settings::rawAVI(width, height));
    ASSERT_TRUE(video);
    video->append(texture);
    video->append(texture, true);
    // A null texture and an 8 x 8 texture both throw a String, yet the two frames already appended
    // still commit.
    EXPECT_THROW(video->append(std::shared_ptr<Texture>()), String);
    EXPECT_THROW(video->append(Texture::createEmpty("VideoOutputGLTest::small", 8, 8, ImageFormat::RGB8())), String)
        << "another size is refused";
    ASSERT_TRUE(video->commit()) << video->failureReason();

    const TarrowTest::DecodedVideo decoded = TarrowTest::decodeVideo(file);
    ASSERT_EQ(decoded.frames.size(), 2u) << decoded.error;
    for (int frame = 0; frame < 2; ++frame) {
        for (int y = 0; y < height; ++y) {
            // Frame 0 keeps texture row y as frame row y; frame 1, appended with true, holds it at
            // height - 1 - y, so row 0 lands at row 31.
            const int row = frame == 0 ? y : height - 1 - y;
            for (int x = 0; x < width; ++x) {
                const uint8_t* decodedPixel = &decoded.frames[frame][(size_t(row) * width + x) * 3];
                const uint8_t* texel = &texels[(size_t(y) * width + x) * 4];
                ASSERT_TRUE(decodedPixel[0] == texel[0] && decodedPixel[1] == texel[1] && decodedPixel[2] == texel[2])
                    << "frame " << frame << " at (" << x << ", " << row << ")";
            }
        }
    }
}

TEST_F(VideoOutputGLTest, aWindowOfAnotherSizeIsRefusedAndTheVideoGoesOn) {
    const std::string file = directory / "small.avi";
    std::shared_ptr<VideoOutput> video = VideoOutput::create(file, VideoOutput::Settings::rawAVI(32, 32));
    ASSERT_TRUE(video);
    // The 64 x 64 window does not fit the 32 x 32 video, and a null device throws too; the commit
    // still succeeds with no frames written.
    EXPECT_THROW(video->append(&device, true), String);
    EXPECT_THROW(video->append(static_cast<RenderDevice*>(nullptr), true), String);
    EXPECT_TRUE(video->commit()) << "a refused frame does not fail the video";
}

} // namespace
} // namespace Tarrow
