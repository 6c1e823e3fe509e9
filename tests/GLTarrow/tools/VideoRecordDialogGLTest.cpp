// The screen capture dialog on an application: F4 screenshots after the next swap, F6 videos that
// decode at the window's size (or half of it), numbered names, the recording caption, the "REC"
// mark kept out of the video, the GUI left out on request, and files that cannot be written
// leaving the dialog idle.
#include "../video/videoDecoding.h"

#include <GLTestEnvironment.h>
#include <ScopedCommonLog.h>
#include <ScopedProcessState.h>
#include <TemporaryDirectory.h>
#include <TestClock.h>
#include <TestFrames.h>

#include <GLTarrow/app/TApp.h>
#include <GLTarrow/draw/Draw.h>
#include <GLTarrow/window/TKey.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiSlider.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/platform/GLFWWindow.h>
#include <GLTarrow/tools/CameraControlWindow.h>
#include <GLTarrow/tools/DeveloperWindow.h>
#include <GLTarrow/tools/VideoRecordDialog.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/System.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/math/Color4uint8.h>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace Tarrow {
namespace {

/** Tightly packed RGB8 rows, top row first. */
struct Picture {
    // Sizes in pixels; rgb holds width * height * 3 bytes, red, green and blue per pixel, with row
    // y starting at byte y * width * 3.
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    // Points at the red byte of (x, y), at index (y * width + x) * 3; for example, x = 2, y = 1 in
    // a 4-wide picture is byte 18. There is no bounds check, so x and y must lie inside the
    // picture.
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

/** The window's back buffer as it stands now. */
Picture readBackBuffer(int width, int height) {
    Picture picture{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
    // The current read buffer and pack alignment are saved here and put back after the read, so
    // the caller's GL state is left as it was.
    GLint readBuffer = 0;
    GLint alignment = 4;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glReadBuffer(GL_BACK);
    // Alignment 1 because an RGB row of width * 3 bytes need not be a multiple of 4. At the
    // default of 4, a 321-wide row of 963 bytes would be padded to 964 and overrun the tightly
    // packed buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> bottomUp(picture.rgb.size());
    // glReadPixels fills rows from the bottom of the window up, hence the separate buffer and the
    // flip below.
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glReadBuffer(GLenum(readBuffer));
    const size_t row = size_t(width) * 3;
    // Row y of the result is source row height - 1 - y; at a height of 180, the top row 0 comes
    // from source row 179.
    for (int y = 0; y < height; ++y) {
        std::copy_n(&bottomUp[size_t(height - 1 - y) * row], row, &picture.rgb[size_t(y) * row]);
    }
    return picture;
}

/** Each 2 x 2 block averaged; an odd last column or row is left out. */
Picture halved(const Picture& full) {
    // Integer division rounds down: 321 x 181 gives 160 x 90, so column 320 and row 180 are never
    // read.
    Picture half{full.width / 2, full.height / 2, {}};
    half.rgb.resize(size_t(half.width) * half.height * 3);
    for (int y = 0; y < half.height; ++y) {
        for (int x = 0; x < half.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int sum = full.at(2 * x, 2 * y)[c] + full.at(2 * x + 1, 2 * y)[c] + full.at(2 * x, 2 * y + 1)[c] +
                                full.at(2 * x + 1, 2 * y + 1)[c];
                // Adding 2 before dividing rounds to the nearest value with halves going up: a sum
                // of 6 gives 2 (from 1.5), while a sum of 5 gives 1 (from 1.25).
                half.rgb[(size_t(y) * half.width + x) * 3 + c] = uint8_t((sum + 2) / 4);
            }
        }
    }
    return half;
}

// Uses the decoded frame's bytes directly as the rgb rows, so the decoder must give tightly packed
// RGB8 with the top row first. frames.at throws on an index past the last frame.
Picture frameOf(const TarrowTest::DecodedVideo& video, size_t index) {
    return Picture{video.width, video.height, video.frames.at(index)};
}

/** For looking at: the picture as a test frame. */
void savePicture(const Picture& picture, const std::string& name) {
    // Copied pixel by pixel into an RGB8 image with alpha 255, so saveTestFrame can write it for
    // inspection.
    const std::shared_ptr<Image> image = Image::create(picture.width, picture.height, ImageFormat::RGB8());
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.at(x, y);
            image->set(Vector2int32(x, y), Color4uint8(p[0], p[1], p[2], 255));
        }
    }
    TarrowTest::saveTestFrame(*image, "VideoRecordDialogGLTest-" + name);
}

// Returns the largest of the three channel differences at (x, y), from 0 to 255; both pictures
// must contain the point. Callers use a threshold above 1 to ignore rounding and above 40 to mean
// a real change.
int channelDifference(const Picture& a, const Picture& b, int x, int y) {
    int most = 0;
    for (int c = 0; c < 3; ++c) {
        most = std::max(most, std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c])));
    }
    return most;
}

/** Draws a fixed noise picture over the whole window as its 3-D pass and keeps what it drew. */
class QuietApp : public TApp {
public:
    using TApp::TApp;
    void onWait(double) override {}

    // The base pass runs first; the noise is then drawn over the whole viewport, so everything
    // beneath the GUI is known.
    void onGraphics3D(RenderDevice* rd, Array<std::shared_ptr<Surface>>& posed3D) override {
        TApp::onGraphics3D(rd, posed3D);
        const int w = rd->width();
        const int h = rd->height();
        // The texture is rebuilt only when it is missing or the render size changed, as after
        // restartAt. The fixed seed 17 makes the same size give the same noise on every rebuild.
        if (m_noise == nullptr || m_noise->width() != w || m_noise->height() != h) {
            std::mt19937 random(17);
            std::vector<uint8_t> texels(size_t(w) * h * 3);
            for (uint8_t& texel : texels) {
                texel = uint8_t(random() & 0xff);
            }
            // Nearest filtering with no mipmaps maps each texel onto exactly one pixel with no
            // blending, so the noise can be compared with video frames to within a unit.
            Texture::Settings nearest = Texture::Settings::video();
            nearest.interpolateMode = Texture::NEAREST_NO_MIPMAP;
            m_noise = Texture::fromMemory("VideoRecordDialogGLTest::noise", texels.data(), ImageFormat::RGB8(), w, h,
                                          1, ImageFormat::RGB8(), Texture::DIM_2D, nearest);
        }
        // push2D and popState are paired around the draw, so the 2-D state set here does not
        // outlast this pass.
        rd->push2D();
        rd->setTexture(0, m_noise);
        Draw::rect2D(Rect2D::xywh(0.0f, 0.0f, float(w), float(h)), rd);
        rd->popState();
        // Read right after the 3-D pass, before the GUI and the recording mark are drawn, so drawn
        // is the reference that screens and video frames are compared against.
        drawn = readBackBuffer(w, h);
    }

    // Called before tests that compare the whole screen or a shot with drawn.
    void hideStatistics() { m_showRenderingStats = false; }
    // Lets tests measure how far the simulation advanced over a number of frames.
    double simulatedTime() const { return m_simTime; }

    /** The window after the 3-D pass of the last frame: no GUI, no overlay. */
    Picture drawn;

private:
    // The noise texture, kept across frames and rebuilt only on a size change.
    std::shared_ptr<Texture> m_noise;
};

// Builds a key-down event with state 1. mod 0 means no modifier; tests pass KEYMOD_LSHIFT to check
// that a shifted F4 or F6 is not taken as the hot key.
TEvent key(int32_t code, int32_t mod = 0) {
    TEvent event;
    event.key.type = TEventType::KEY_DOWN;
    event.key.state = 1;
    event.key.sym = code;
    event.key.mod = mod;
    return event;
}

// Each test gets a new application on the shared OS window, with a temporary directory for its
// files and a captured log.
class VideoRecordDialogGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saves every GL attribute; TearDown pops them, so state changed by the application does
        // not carry into the next test.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        window = TarrowTest::GLTestEnvironment::osWindow();
        ASSERT_NE(window, nullptr);
        originalRect = window->clientRect();
        // Events left on the window by earlier tests are discarded so the new application does not
        // receive them.
        drainEvents();
        settings.dataDir = TARROW_DATA_FILES_DIR "/";
        settings.writeLicenseNotice = false;
        // Screenshots go to a journal subdirectory that does not exist yet. One test checks that
        // it is created on demand, and another puts a plain file in its place.
        settings.screenshotDirectory = dir.path() + "/journal/";
        startApp();
    }

    void startApp() {
        // The developer HUD must be created before the capture dialog can be fetched from the
        // developer window, and beginRun comes before any oneFrame.
        app = std::make_unique<QuietApp>(settings, window);
        app->createDeveloperHUD();
        dialog = app->developerWindow()->captureDialog();
        app->beginRun();
    }

    void drainEvents() {
        TEvent stale;
        while (window->pollEvent(stale)) {
        }
    }

    /** A new application on the window at another size. */
    void restartAt(int width, int height) {
        // The test's reference to the dialog is dropped before the application, the same order
        // TearDown uses.
        dialog.reset();
        app.reset();
        window->setClientRect(Rect2D::xywh(originalRect.x0(), originalRect.y0(), float(width), float(height)));
        // Polls up to 200 times at 10 ms each, about two seconds, until the window reports the
        // requested size.
        for (int attempt = 0; attempt < 200 && (window->width() != width || window->height() != height); ++attempt) {
            glfwWaitEventsTimeout(0.01);
            drainEvents();
        }
        ASSERT_EQ(window->width(), width);
        ASSERT_EQ(window->height(), height);
        drainEvents();
        startApp();
        // The window system may still report the steps of the resize: let the application take them.
        for (int i = 0; i < 3; ++i) {
            glfwWaitEventsTimeout(0.01);
            app->oneFrame();
        }
        // The viewport must match the new size, so pictures read at width x height cover exactly
        // what the application drew.
        ASSERT_EQ(app->renderDevice()->viewport(), Rect2D::xywh(0.0f, 0.0f, float(width), float(height)));
    }

    /** Records frames with the dialog's current settings in uncompressed video; the screen after the last. */
    /** Uncompressed AVI: frames come back exactly, and the stream counts time in frames. */
    void useRawVideo() {
        // The preset is found by its shown name rather than by position, so the test does not
        // depend on the list's order.
        const Array<std::string>& presets = dialog->presetNames();
        const auto raw = std::find(presets.begin(), presets.end(), std::string("Uncompressed AVI (.avi)"));
        EXPECT_NE(raw, presets.end());
        dialog->setPresetIndex(int(raw - presets.begin()));
    }

    // Starts with F6, runs the frames, reads the screen after the last one and stops with F6. The
    // screen therefore comes from the same frame as the video's last frame. Returns an empty
    // Picture, leaving filename untouched, when recording does not start.
    Picture recordRaw(int frames, String* filename) {
        useRawVideo();
        EXPECT_TRUE(app->widgetManager()->onEvent(key(TKey::F6)));
        EXPECT_TRUE(dialog->recording());
        if (!dialog->recording()) {
            return {};
        }
        *filename = dialog->video()->filename();
        for (int i = 0; i < frames; ++i) {
            app->oneFrame();
        }
        // Read before stopping, so it shows the GUI and the mark exactly as the last recorded
        // frame was on screen.
        const Picture screen = readBackBuffer(window->width(), window->height());
        EXPECT_TRUE(app->widgetManager()->onEvent(key(TKey::F6)));
        EXPECT_FALSE(dialog->recording());
        return screen;
    }

    void TearDown() override {
        dialog.reset();
        app.reset();
        // The window is resized back only when restartAt changed it; the wait is bounded by the
        // same two seconds as restartAt.
        if (window->width() != int(originalRect.width()) || window->height() != int(originalRect.height())) {
            window->setClientRect(originalRect);
            for (int attempt = 0; attempt < 200 && window->width() != int(originalRect.width()); ++attempt) {
                glfwWaitEventsTimeout(0.01);
                drainEvents();
            }
            drainEvents();
        }
        // After the attributes are popped, pending GL errors are drained so they are not reported
        // against the next test.
        glPopAttrib();
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    // Returns full paths of the journal directory's entries, or an empty list when the directory
    // does not exist, as before the first shot. Sorting keeps the order independent of directory
    // iteration.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        if (std::filesystem::exists(dir.path() + "/journal")) {
            for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/journal")) {
                names.push_back(entry.path().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // First made, last gone: the application sets the data folder and the console's print hook.
    TarrowTest::ScopedProcessState restored;
    // Holds every file a test writes; the journal subdirectory lives under it.
    TarrowTest::TemporaryDirectory dir;
    // Captures the log, so tests can find the "Saved ..." lines and error messages.
    TarrowTest::ScopedCommonLog log;
    GLFWWindow* window = nullptr;
    // The window's size and place before any restartAt, restored in TearDown.
    Rect2D originalRect;
    TApp::Settings settings;
    std::unique_ptr<QuietApp> app;
    // The capture dialog as handed out by the developer window.
    std::shared_ptr<VideoRecordDialog> dialog;
};

TEST_F(VideoRecordDialogGLTest, bitRateScalesByAreaAndQualityWithoutOverflowing) {
    // MPEG4 at quality 1 is 1500 kbit/s scaled by area over 640 x 480: 640 x 360 / 307200 = 0.75,
    // giving 1125000. The overflow case is 100 x 1500000 x 27 = 4.05e9, above 2147483647, so the
    // result is clamped.
    EXPECT_EQ(VideoRecordDialog::bitRate(VideoOutput::CODEC_ID_MPEG4, 1.0f, 640, 360), 1125000);
    EXPECT_EQ(VideoRecordDialog::bitRate(VideoOutput::CODEC_ID_WMV2, 1.0f, 640, 480), 3000000);
    EXPECT_EQ(VideoRecordDialog::bitRate(VideoOutput::CODEC_ID_MPEG4, 2.0f, 640, 480), 3000000);
    // 100 x 1500 kbit/s x (3840 x 2160) / (640 x 480) is far past what 32 bits hold.
    EXPECT_EQ(VideoRecordDialog::bitRate(VideoOutput::CODEC_ID_MPEG4, 100.0f, 3840, 2160),
              std::numeric_limits<int32_t>::max());
}

TEST_F(VideoRecordDialogGLTest, f4SavesTheWindowAfterTheNextSwapInAMissingDirectory) {
    // The directory must not exist yet, so the shot below also proves it is created.
    ASSERT_FALSE(std::filesystem::exists(dir.path() + "/journal"));
    EXPECT_FALSE(dialog->visible());
    // The hot keys work while the dialog is hidden; modifiers make it another key.
    EXPECT_FALSE(app->widgetManager()->onEvent(key(TKey::F4, KEYMOD_LSHIFT)));
    EXPECT_TRUE(app->widgetManager()->onEvent(key(TKey::F4)));
    // Set after F4 but before the frame, and the file is still a PNG: the format is read when the
    // shot is taken, not when it is asked for.
    dialog->setImageFormatIndex(1);
    // The shot is taken during this frame, after its swap; before this, no file exists.
    app->oneFrame();
    std::vector<std::string> saved = files();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(std::filesystem::path(saved[0]).extension(), ".png");
    EXPECT_EQ(dialog->lastSavedFile(), saved[0]);
    EXPECT_NE(log.contents().find("Saved " + saved[0]), std::string::npos);
    const std::shared_ptr<Image> image = Image::fromFile(saved[0]);
    EXPECT_EQ(image->width(), window->width());
    EXPECT_EQ(image->height(), window->height());
    // The request is cleared once the file is saved, so the next frame takes no second shot.
    EXPECT_FALSE(dialog->screenshotRequested());

    // A second shot in the same second takes the next number; the name ends with the program's name.
    app->widgetManager()->onEvent(key(TKey::F4));
    app->oneFrame();
    saved = files();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_NE(saved[0], saved[1]);
    // The name ends with an underscore, the program's name and the extension.
    EXPECT_NE(saved[1].find("_" + System::appName() + ".png"), std::string::npos);

    // The last format, and an index past the list, which takes the last format too.
    for (const int index : {3, 99}) {
        SCOPED_TRACE(index);
        dialog->setImageFormatIndex(index);
        app->widgetManager()->onEvent(key(TKey::F4));
        app->oneFrame();
        // Index 3 and the out-of-range 99 both give TGA.
        EXPECT_EQ(std::filesystem::path(dialog->lastSavedFile()).extension(), ".tga");
    }
}

TEST_F(VideoRecordDialogGLTest, aScreenshotHoldsTheFrameTheRightWayUp) {
    // Hides the statistics so nothing but the noise is in the shot.
    app->hideStatistics();
    // Without the GUI the shot is the 3-D pass alone; PNG keeps every value.
    dialog->setIncludeGui(false);
    dialog->setImageFormatIndex(1);
    app->widgetManager()->onEvent(key(TKey::F4));
    app->oneFrame();
    const std::vector<std::string> saved = files();
    ASSERT_EQ(saved.size(), 1u);
    const std::shared_ptr<Image> image = Image::fromFile(saved[0]);
    ASSERT_EQ(image->width(), app->drawn.width);
    ASSERT_EQ(image->height(), app->drawn.height);
    int worst = 0;
    for (int y = 0; y < image->height(); ++y) {
        for (int x = 0; x < image->width(); ++x) {
            Color4uint8 c;
            image->get(Vector2int32(x, y), c);
            const uint8_t* expected = app->drawn.at(x, y);
            // Tracks the worst channel difference over all pixels between the file and the drawn
            // noise.
            worst = std::max({worst, std::abs(c.r - expected[0]), std::abs(c.g - expected[1]), std::abs(c.b - expected[2])});
        }
    }
    // File row y is compared with drawn row y, which readBackBuffer already turned top-first. An
    // upside-down file would differ almost everywhere on noise, far beyond 1.
    EXPECT_LE(worst, 1) << "the file's first row is the top of the window";
}

TEST_F(VideoRecordDialogGLTest, theQualitySettingScalesTheBitRateOfTheNextVideo) {
    GuiNumberBox<float>* quality = nullptr;
    // The Quality box is looked up by caption among the containers of the pane that holds the
    // record button; the last match wins.
    const GuiPane* video = dynamic_cast<const GuiPane*>(dialog->recordButton()->parent());
    ASSERT_NE(video, nullptr);
    for (int i = 0; i < video->numContainers(); ++i) {
        if (video->container(i)->caption().text() == "Quality") {
            quality = dynamic_cast<GuiNumberBox<float>*>(video->container(i));
        }
    }
    ASSERT_NE(quality, nullptr);
    ASSERT_NE(quality->slider(), nullptr);
    // The slider's left end: a tenth of the preset's rate.
    quality->slider()->setFloatValue(0.0f);
    EXPECT_TRUE(app->widgetManager()->onEvent(key(TKey::F6)));
    ASSERT_TRUE(dialog->recording());
    const VideoOutput::Settings& recorded = dialog->video()->settings();
    // The default preset is expected to be MPEG4, whose base rate is 1500 kbit/s at 640 x 480.
    ASSERT_EQ(recorded.codecId, VideoOutput::CODEC_ID_MPEG4);
    const double area = double(window->width()) * double(window->height());
    // The expected rate is 0.1 x 1500000 x area / 307200, rounded. A 640 x 480 window would give
    // 150000. double(0.1f) matches the float the box holds.
    EXPECT_EQ(recorded.bitsPerSecond, int32_t(double(0.1f) * 1500.0 * 1000.0 * area / 307200.0 + 0.5));
    // Stops the recording so the video is closed before TearDown.
    app->widgetManager()->onEvent(key(TKey::F6));
}

// The "REC" letters are white and black by turns, half a second each.
TEST_F(VideoRecordDialogGLTest, theRecMarkBlinksWhiteAndBlackEveryHalfSecond) {
    // A small window keeps the pixel readback and the counts quick.
    restartAt(320, 180);
    app->hideStatistics();
    // Hides the camera window so only the noise, the tool bar and the mark are on screen.
    app->developerWindow()->cameraWindow()->setVisible(false);
    // Far from any time an earlier test may have started the blinking at, so the half-second steps
    // never straddle its start.
    TarrowTest::TestClock clock(2.0e9 + 0.25);
    const TarrowTest::ScopedTestClock scopedClock(clock);
    useRawVideo();
    ASSERT_TRUE(app->widgetManager()->onEvent(key(TKey::F6)));
    ASSERT_TRUE(dialog->recording());
    // The mark's left edge on a 320-wide screen; the columns scanned run from there 95 pixels to
    // the right.
    const int x0 = int(dialog->markerBounds(320.0f).x0());
    std::vector<int> white;
    std::vector<int> black;
    // Four frames half a second apart should alternate between white and black letters.
    for (int frame = 0; frame < 4; ++frame) {
        app->oneFrame();
        const Picture screen = readBackBuffer(320, 180);
        if (frame < 2) {
            // Only the first two screens are saved for inspection.
            savePicture(screen, "blink" + std::to_string(frame));
        }
        int w = 0;
        int b = 0;
        // The letters' rows, above the key line.
        for (int y = 8; y < 38; ++y) {
            for (int x = std::max(x0, 0); x < std::min(x0 + 95, 320); ++x) {
                const uint8_t* p = screen.at(x, y);
                // Pixels within 40 of the noise beneath are not part of the mark and are skipped.
                if (channelDifference(screen, app->drawn, x, y) <= 40) {
                    continue;
                }
                // Grey levels: the letters are thin, their edges blend with the outline.
                const int low = std::min({p[0], p[1], p[2]});
                const int high = std::max({p[0], p[1], p[2]});
                // White means every channel is at least 170 and the channels differ by at most 12;
                // black means every channel is at most 40.
                w += low >= 170 && high - low <= 12;
                b += high <= 40;
            }
        }
        white.push_back(w);
        black.push_back(b);
        clock.advance(0.5);
    }
    app->widgetManager()->onEvent(key(TKey::F6));
    // For each neighbouring pair, one frame must have more than 50 more white pixels and the other
    // more than 50 more black pixels.
    for (int i = 0; i + 1 < 4; ++i) {
        SCOPED_TRACE(i);
        const int whiter = white[i] > white[i + 1] ? i : i + 1;
        const int darker = whiter == i ? i + 1 : i;
        EXPECT_GT(white[whiter] - white[darker], 50) << ::testing::PrintToString(white);
        EXPECT_GT(black[darker] - black[whiter], 50) << ::testing::PrintToString(black);
        if (i > 0) {
            // For a middle frame, both neighbours must lie on the same side of it, so the colour
            // flips at every half-second step.
            EXPECT_EQ(white[i - 1] > white[i], white[i + 1] > white[i]) << "turn about every step";
        }
    }
}

TEST_F(VideoRecordDialogGLTest, aDialogWithNoWindowAtAllRecordsAtTheNominalSize) {
    const std::shared_ptr<VideoRecordDialog> alone =
        VideoRecordDialog::create(dialog->theme(), settings.screenshotDirectory, nullptr);
    OSWindow* const current = OSWindow::current();
    // The current window is cleared only around startRecording and restored before the assertions,
    // since a failing ASSERT would return early and leave it cleared.
    OSWindow::setCurrent(nullptr);
    alone->startRecording();
    OSWindow::setCurrent(current);
    ASSERT_TRUE(alone->recording());
    // With no window to size from, the video takes 640 x 480.
    EXPECT_EQ(alone->video()->settings().width, 640);
    EXPECT_EQ(alone->video()->settings().height, 480);
}

TEST_F(VideoRecordDialogGLTest, aDisabledDialogLetsItsHotKeysThrough) {
    dialog->setEnabled(false);
    // A disabled dialog returns false for its hot keys, so they pass on to other handlers and
    // nothing starts.
    EXPECT_FALSE(dialog->onEvent(key(TKey::F4)));
    EXPECT_FALSE(dialog->onEvent(key(TKey::F6)));
    EXPECT_FALSE(dialog->recording());
}

TEST_F(VideoRecordDialogGLTest, aSavedFileIsNamedOnScreenForAFewSecondsAndOnceInTheLog) {
    // A test clock, so the notice's lifetime is controlled by advance rather than real time.
    TarrowTest::TestClock clock;
    const TarrowTest::ScopedTestClock scopedClock(clock);
    EXPECT_EQ(dialog->savedNotice(), "");
    app->widgetManager()->onEvent(key(TKey::F4));
    app->oneFrame();
    const std::vector<std::string> saved = files();
    ASSERT_EQ(saved.size(), 1u);
    const std::string text = log.contents();
    const size_t first = text.find("Saved " + saved[0]);
    ASSERT_NE(first, std::string::npos) << text;
    // Searching again from just past the first match finds no second "Saved" line.
    EXPECT_EQ(text.find("Saved " + saved[0], first + 1), std::string::npos) << "logged once: " << text;

    // The notice is posed with the windows and draws its text at the bottom of the screen.
    EXPECT_EQ(dialog->savedNotice(), "Saved " + saved[0]);
    // Poses the dialog into fresh arrays and returns its first SavedNotice surface, or null when
    // none is posed.
    const auto posedNotice = [&]() -> std::shared_ptr<Surface2D> {
        Array<std::shared_ptr<Surface>> posed3D;
        Array<std::shared_ptr<Surface2D>> posed2D;
        dialog->onPose(posed3D, posed2D);
        for (const std::shared_ptr<Surface2D>& surface : posed2D) {
            if (std::dynamic_pointer_cast<VideoRecordDialog::SavedNotice>(surface) != nullptr) {
                return surface;
            }
        }
        return nullptr;
    };
    const std::shared_ptr<Surface2D> notice = posedNotice();
    ASSERT_NE(notice, nullptr);
    // Wide enough for the whole line (the test window is small).
    RenderDevice* rd = app->renderDevice();
    // An 800 x 100 off-screen target, so the whole line fits.
    const std::shared_ptr<Framebuffer> target = Framebuffer::create(Texture::createEmpty(
        "VideoRecordDialogGLTest::notice", 800, 100, ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer()));
    rd->push2D(target);
    // A grey ground shows both the white letters and their black outline.
    rd->setColorClearValue(Color4(0.5f, 0.5f, 0.5f, 1));
    rd->clear();
    notice->render(rd);
    const std::shared_ptr<Image> drawn = rd->screenshotImage(false, false);
    rd->popState();
    int bright = 0;
    int dark = 0;
    double brightX = 0.0;
    // Only the bottom 45 rows are scanned. On the grey ground (about 128), red above 200 counts as
    // letter and below 40 as outline.
    for (int y = drawn->height() - 45; y < drawn->height(); ++y) {
        for (int x = 0; x < drawn->width(); ++x) {
            Color4uint8 c;
            drawn->get(Vector2int32(x, y), c);
            bright += c.r > 200 ? 1 : 0;
            brightX += c.r > 200 ? x : 0;
            dark += c.r < 40 ? 1 : 0;
        }
    }
    TarrowTest::saveTestFrame(*drawn, "VideoRecordDialogGLTest-savedNotice");
    EXPECT_GT(bright, 100) << "the text shows near the bottom";
    EXPECT_GT(dark, 100) << "the text is outlined";
    // The mean x of the bright pixels must lie within 40 of the middle, 400.
    EXPECT_NEAR(brightX / std::max(bright, 1), drawn->width() / 2.0, 40.0) << "centred";

    // Just past SAVED_NOTICE_SECONDS, both the text and the posed surface are gone.
    clock.advance(VideoRecordDialog::SAVED_NOTICE_SECONDS + 0.1);
    EXPECT_EQ(dialog->savedNotice(), "");
    EXPECT_EQ(posedNotice(), nullptr);
}

TEST_F(VideoRecordDialogGLTest, theRecordButtonEndsTheHotKeyLineUnderTheRightEndOfTheFormatList) {
    const GuiButton* button = dialog->recordButton();
    const GuiPane* video = dynamic_cast<const GuiPane*>(button->parent());
    ASSERT_NE(video, nullptr);
    const GuiControl* formatList = nullptr;
    for (int i = 0; i < video->numControls(); ++i) {
        // The last control captioned "Format" wins.
        formatList = video->control(i)->caption().text() == "Format" ? video->control(i) : formatList;
    }
    const GuiLabel* hotKey = nullptr;
    for (int i = 0; i < video->numLabels(); ++i) {
        hotKey = video->label(i)->caption().text() == "Hot key:" ? video->label(i) : hotKey;
    }
    ASSERT_NE(formatList, nullptr);
    ASSERT_NE(hotKey, nullptr);
    // Right-aligned with the widest row (give or take the pane's margin), so the dialog is no wider
    // for it; on the hot key's line, clear of its caption.
    EXPECT_GE(button->rect().x1(), formatList->rect().x1());
    EXPECT_LE(button->rect().x1(), formatList->rect().x1() + 20.0f);
    EXPECT_GT(button->rect().x0(), hotKey->rect().x1());
    EXPECT_LT(button->rect().y0(), hotKey->rect().y1());
    EXPECT_GT(button->rect().y1(), hotKey->rect().y0());
}

TEST_F(VideoRecordDialogGLTest, theFrameRateBoxesKeepWhatIsTypedWithinOneTo120InTenthsOfAFrame) {
    const GuiPane* video = dynamic_cast<const GuiPane*>(dialog->recordButton()->parent());
    ASSERT_NE(video, nullptr);
    // Finds a float number box by its caption among the pane's containers; the last match wins,
    // and null is returned when none matches.
    const auto rateBox = [&](const char* caption) {
        GuiNumberBox<float>* found = nullptr;
        for (int i = 0; i < video->numContainers(); ++i) {
            auto* box = dynamic_cast<GuiNumberBox<float>*>(video->container(i));
            found = box != nullptr && box->caption().text() == caption ? box : found;
        }
        return found;
    };
    // Builds a character-input event for one typed character.
    const auto character = [](char c) {
        TEvent event;
        event.character.type = TEventType::CHAR_INPUT;
        event.character.unicode = uint16_t(c);
        return event;
    };
    const struct {
        const char* box;
        const char* typed;
        const char* shown;
    } cases[] = {{"Record as if", "200", "120.0"},    {"Record as if", "0.25", "1.0"},
                 {"Record as if", "23.976", "24.0"}, {"Record as if", "59.94", "59.9"},
                 {"Playback at", "29.97", "30.0"},   {"Playback at", "119.98", "120.0"},
                 {"Playback at", "500", "120.0"},    {"Playback at", "12.34", "12.3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.box << " " << c.typed);
        GuiNumberBox<float>* box = rateBox(c.box);
        ASSERT_NE(box, nullptr);
        auto* field = box->textBox();
        // END, then backspace until the text is empty, clears whatever the box held before typing
        // starts.
        field->onEvent(key(TKey::END));
        while (!field->editText().empty()) {
            field->onEvent(key(TKey::BACKSPACE));
        }
        for (const char* t = c.typed; *t != 0; ++t) {
            field->onEvent(character(*t));
        }
        // Return commits the text; the shown value is then read back from the box.
        field->onEvent(key(TKey::RETURN));
        EXPECT_EQ(box->text(), c.shown);
    }
}

TEST_F(VideoRecordDialogGLTest, f6RecordsAVideoOfTheWindowsSizeAndMarksTheCaption) {
    const String caption = window->caption();
    // Shift+F6 is not consumed and does not start recording.
    EXPECT_FALSE(app->widgetManager()->onEvent(key(TKey::F6, KEYMOD_LSHIFT)));
    EXPECT_FALSE(dialog->recording());
    EXPECT_TRUE(app->widgetManager()->onEvent(key(TKey::F6)));
    ASSERT_TRUE(dialog->recording());
    // While recording, the dialog's suffix is appended to the caption.
    EXPECT_EQ(window->caption(), caption + dialog->captionSuffix());
    EXPECT_EQ(dialog->recordButton()->caption().text(), "Stop (F6)");
    // While recording, the application's real-time target becomes a thirtieth of a second.
    EXPECT_FLOAT_EQ(app->realTimeTarget(), 1.0f / 30.0f);
    for (int i = 0; i < 4; ++i) {
        app->oneFrame();
    }
    const String filename = dialog->video()->filename();
    EXPECT_TRUE(app->widgetManager()->onEvent(key(TKey::F6)));
    EXPECT_FALSE(dialog->recording());
    EXPECT_EQ(window->caption(), caption);
    EXPECT_EQ(dialog->recordButton()->caption().text(), "Record Now (F6)");
    EXPECT_NE(log.contents().find("Saved " + filename), std::string::npos);

    const TarrowTest::DecodedVideo video = TarrowTest::decodeVideo(filename);
    ASSERT_TRUE(video.error.empty()) << video.error;
    EXPECT_EQ(video.width, window->width());
    EXPECT_EQ(video.height, window->height());
    // Four frames were run, so at least four must be in the file.
    EXPECT_GE(video.frames.size(), 4u);
}

TEST_F(VideoRecordDialogGLTest, recordingStepsTheSimulationByTheRecordRateAndStampsThePlaybackRate) {
    // Recording at 15 frames a second played back at 30: the video runs twice as fast as the simulation.
    dialog->setRates(15.0f, 30.0f);
    useRawVideo();
    // Saved to check that stopping restores it.
    const float target = app->realTimeTarget();
    // A caption that already ends with the suffix does not get it twice, and loses it at the end.
    window->setCaption("Probe" + dialog->captionSuffix());
    // The record button starts it as the hot key does, and the open dialog gets out of the picture.
    dialog->setVisible(true);
    // A GUI action naming the record button, sent straight to the dialog as a click would be.
    TEvent press;
    press.gui.type = TEventType::GUI_ACTION;
    press.gui.control = dialog->recordButton();
    EXPECT_TRUE(dialog->onEvent(press));
    ASSERT_TRUE(dialog->recording());
    EXPECT_FALSE(dialog->visible());
    EXPECT_EQ(window->caption(), "Probe" + dialog->captionSuffix());
    const double start = app->simulatedTime();
    for (int i = 0; i < 3; ++i) {
        app->oneFrame();
    }
    // Three frames at a record rate of 15 advance the simulation by 3 / 15 = 0.2 s, whatever the
    // real time taken.
    EXPECT_NEAR(app->simulatedTime() - start, 3.0 / 15.0, 1e-6);
    const String filename = dialog->video()->filename();
    EXPECT_TRUE(app->widgetManager()->onEvent(key(TKey::F6)));
    EXPECT_EQ(window->caption(), "Probe");
    EXPECT_FLOAT_EQ(app->realTimeTarget(), target);

    const TarrowTest::DecodedVideo video = TarrowTest::decodeVideo(filename);
    ASSERT_TRUE(video.error.empty()) << video.error;
    EXPECT_EQ(video.frames.size(), 3u);
    // The time base is one thirtieth, the playback rate, while three frames were recorded.
    EXPECT_EQ(video.timeBase.num, 1);
    EXPECT_EQ(video.timeBase.den, 30);
}

TEST_F(VideoRecordDialogGLTest, aVideoKeepsItsSizeAndEndsFinishedWhenTheWindowIsResized) {
    restartAt(320, 180);
    const String caption = window->caption();
    useRawVideo();
    // At 320 x 180 the half size is 160 x 90.
    dialog->setHalfResolution(true);
    EXPECT_TRUE(app->widgetManager()->onEvent(key(TKey::F6)));
    ASSERT_TRUE(dialog->recording());
    const String filename = dialog->video()->filename();
    app->oneFrame();
    // The box chooses the size of the next video, not of this one.
    dialog->setHalfResolution(false);
    app->oneFrame();
    ASSERT_TRUE(dialog->recording());

    // The resize should end the recording; frames run, up to 200 of them, until it stops.
    window->setClientRect(Rect2D::xywh(originalRect.x0(), originalRect.y0(), 300.0f, 160.0f));
    for (int attempt = 0; attempt < 200 && dialog->recording(); ++attempt) {
        glfwWaitEventsTimeout(0.01);
        app->oneFrame();
    }
    EXPECT_FALSE(dialog->recording());
    EXPECT_EQ(window->caption(), caption);
    EXPECT_NE(log.contents().find("Saved " + filename), std::string::npos);

    const TarrowTest::DecodedVideo video = TarrowTest::decodeVideo(filename);
    ASSERT_TRUE(video.error.empty()) << video.error;
    // The video keeps the half size chosen at its start.
    EXPECT_EQ(video.width, 160);
    EXPECT_EQ(video.height, 90);
    EXPECT_GE(video.frames.size(), 2u);
}

TEST_F(VideoRecordDialogGLTest, aFileThatCannotBeWrittenLeavesTheDialogIdle) {
    // The output directory's place is taken by a plain file: nothing can be written under it.
    { std::ofstream(dir.path() + "/journal") << "not a directory"; }
    const String caption = window->caption();
    const float target = app->realTimeTarget();
    // F6 is still consumed even though the output cannot be opened.
    EXPECT_TRUE(app->widgetManager()->onEvent(key(TKey::F6)));
    EXPECT_FALSE(dialog->recording());
    EXPECT_EQ(window->caption(), caption);
    EXPECT_FLOAT_EQ(app->realTimeTarget(), target);
    EXPECT_EQ(dialog->recordButton()->caption().text(), "Record Now (F6)");
    // The log names the failure with this prefix.
    EXPECT_NE(log.contents().find("Screen capture: cannot"), std::string::npos);

    // F4 fails the same way: the request is cleared and no file is recorded as saved.
    app->widgetManager()->onEvent(key(TKey::F4));
    app->oneFrame();
    EXPECT_FALSE(dialog->screenshotRequested());
    EXPECT_TRUE(dialog->lastSavedFile().empty());
}

TEST_F(VideoRecordDialogGLTest, aVideoUnfinishedWhenTheDialogGoesIsDeleted) {
    app->widgetManager()->onEvent(key(TKey::F6));
    ASSERT_TRUE(dialog->recording());
    // One frame so that the file exists on disk before the dialog goes.
    app->oneFrame();
    const String filename = dialog->video()->filename();
    ASSERT_TRUE(std::filesystem::exists(filename));
    window->setCaption("Test");
    // Dropping both the dialog and the application while recording removes the unfinished file.
    dialog.reset();
    app.reset();
    EXPECT_FALSE(std::filesystem::exists(filename));
}


// "REC" and the line under it (with its outline and descenders) sit in this rectangle of the screen.
bool underTheMark(int x, int y, int width) { return x >= width - 104 && y < 72; }

TEST_F(VideoRecordDialogGLTest, theMarkIsOnTheScreenButNeverInTheVideoWithOrWithoutTheGui) {
    restartAt(320, 180);
    app->hideStatistics();
    app->developerWindow()->cameraWindow()->setVisible(false);
    // The developer window's rectangle, used as the tool bar region in the counts.
    const Rect2D bar = app->developerWindow()->rect();
    // It must be wide enough for the more-than-half pixel counts below to mean something.
    ASSERT_GT(bar.width(), 100.0f);

    for (const bool includeGui : {true, false}) {
        SCOPED_TRACE(includeGui ? "with the GUI" : "without the GUI");
        dialog->setIncludeGui(includeGui);
        String filename;
        const Picture screen = recordRaw(2, &filename);
        const TarrowTest::DecodedVideo video = TarrowTest::decodeVideo(filename);
        ASSERT_TRUE(video.error.empty()) << video.error;
        ASSERT_EQ(video.width, 320);
        ASSERT_EQ(video.height, 180);
        ASSERT_GE(video.frames.size(), 2u);
        // The last frame, which matches the screen read after that same frame.
        const Picture frame = frameOf(video, video.frames.size() - 1);
        savePicture(frame, includeGui ? "video" : "videoWithoutGui");
        savePicture(screen, includeGui ? "screen" : "screenWithoutGuiInVideo");

        // The mark changes the screen under it, and only there; the video keeps what was beneath.
        int markedOnScreen = 0;
        int markInVideo = 0;
        int guiInVideo = 0;
        int guiOnScreen = 0;
        int otherDifferences = 0;
        // Under the mark, the screen must differ from the video and the video must equal the
        // noise. Elsewhere, with the GUI the screen must equal the video and the bar must show in
        // it; without the GUI the video must equal the noise while the bar shows on screen.
        for (int y = 0; y < 180; ++y) {
            for (int x = 0; x < 320; ++x) {
                // The pixel's centre, at x + 0.5 and y + 0.5, decides whether it lies on the bar.
                const bool onBar = bar.contains(Vector2(float(x) + 0.5f, float(y) + 0.5f));
                if (underTheMark(x, y, 320)) {
                    markedOnScreen += channelDifference(screen, frame, x, y) > 40;
                    markInVideo += channelDifference(frame, app->drawn, x, y) > 1;
                } else if (includeGui) {
                    otherDifferences += channelDifference(screen, frame, x, y) > 1;
                    guiInVideo += onBar && channelDifference(frame, app->drawn, x, y) > 1;
                } else {
                    otherDifferences += channelDifference(frame, app->drawn, x, y) > 1;
                    guiOnScreen += onBar && channelDifference(screen, app->drawn, x, y) > 1;
                }
            }
        }
        // The hint under "REC" is white text on its dark outline.
        int whiteHint = 0;
        // Rows 45 to 71 of the rightmost 104 columns hold the hint; white here needs every channel
        // at least 180, a spread of at most 12, and a clear difference from the noise.
        for (int y = 45; y < 72; ++y) {
            for (int x = 320 - 104; x < 320; ++x) {
                const uint8_t* p = screen.at(x, y);
                const int low = std::min({p[0], p[1], p[2]});
                const int high = std::max({p[0], p[1], p[2]});
                whiteHint += low >= 180 && high - low <= 12 && channelDifference(screen, app->drawn, x, y) > 40;
            }
        }
        EXPECT_GT(whiteHint, 10);
        // More than half the bar's pixels must differ from the noise for the bar to count as
        // present.
        const int barPixels = int(bar.width() * bar.height());
        EXPECT_GT(markedOnScreen, 300);
        EXPECT_EQ(markInVideo, 0);
        EXPECT_EQ(otherDifferences, 0);
        if (includeGui) {
            EXPECT_GT(guiInVideo, barPixels / 2) << "the tool bar is recorded";
        } else {
            EXPECT_GT(guiOnScreen, barPixels / 2) << "the tool bar is on the screen";
        }
    }
}

TEST_F(VideoRecordDialogGLTest, halfSizeRecordsEachTwoByTwoBlockAveragedAtHalfTheSizeRoundedDown) {
    // An odd size leaves out the last column and the bottom row; an even one keeps everything.
    for (const auto& [width, height] : {std::pair{321, 181}, std::pair{320, 180}}) {
        restartAt(width, height);
        app->hideStatistics();
        const GuiCheckBox* box = dialog->halfSizeCheckBox();
        ASSERT_NE(box, nullptr);
        // The caption shows the half size rounded down; 321 x 181 reads "Half-size (160 x 90)".
        EXPECT_EQ(box->caption().text(), format("Half-size (%d x %d)", width / 2, height / 2));
        dialog->setHalfResolution(true);

        for (const bool includeGui : {false, true}) {
            SCOPED_TRACE(format("%d x %d, %s", width, height, includeGui ? "with the GUI" : "without the GUI"));
            dialog->setIncludeGui(includeGui);
            String filename;
            const Picture screen = recordRaw(2, &filename);
            const TarrowTest::DecodedVideo video = TarrowTest::decodeVideo(filename);
            ASSERT_TRUE(video.error.empty()) << video.error;
            ASSERT_EQ(video.width, width / 2);
            ASSERT_EQ(video.height, height / 2);
            ASSERT_GE(video.frames.size(), 2u);
            const Picture frame = frameOf(video, video.frames.size() - 1);
            // With the GUI the reference is the halved screen; without it, the halved noise from
            // the 3-D pass.
            const Picture expected = halved(includeGui ? screen : app->drawn);
            if (includeGui && width % 2 == 1) {
                savePicture(frame, "half");
                savePicture(expected, "halfExpected");
            }
            int worst = 0;
            for (int y = 0; y < frame.height; ++y) {
                for (int x = 0; x < frame.width; ++x) {
                    // The screen holds the mark, drawn after the frame was taken.
                    if (includeGui && underTheMark(2 * x + 1, 2 * y, width)) {
                        continue;
                    }
                    worst = std::max(worst, channelDifference(frame, expected, x, y));
                }
            }
            // Up to 2 allows for different rounding in the dialog's averaging.
            EXPECT_LE(worst, 2);
        }
    }
}

} // namespace
} // namespace Tarrow
