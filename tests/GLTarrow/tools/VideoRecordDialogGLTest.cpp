// The screen capture dialog on an application: F4 screenshots after the next swap, F6 videos that
// decode at the window's size, numbered names, the recording caption, and files that cannot be
// written leaving the dialog idle.
#include "../app/videoDecoding.h"

#include <GLTestEnvironment.h>
#include <ScopedCommonLog.h>
#include <TemporaryDirectory.h>

#include <GLTarrow/app/TApp.h>
#include <GLTarrow/app/TKey.h>
#include <GLTarrow/app/WidgetManager.h>
#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/platform/GLFWWindow.h>
#include <GLTarrow/tools/DeveloperWindow.h>
#include <GLTarrow/tools/VideoRecordDialog.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/System.h>
#include <Tarrow/image/Image.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace Tarrow {
namespace {

class QuietApp : public TApp {
public:
    using TApp::TApp;
    void onWait(double) override {}
};

TEvent key(int32_t code, int32_t mod = 0) {
    TEvent event;
    event.key.type = TEventType::KEY_DOWN;
    event.key.state = 1;
    event.key.sym = code;
    event.key.mod = mod;
    return event;
}

class VideoRecordDialogGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        window = TarrowTest::GLTestEnvironment::osWindow();
        ASSERT_NE(window, nullptr);
        TEvent stale;
        while (window->pollEvent(stale)) {
        }
        settings.dataDir = TARROW_DATA_FILES_DIR "/";
        settings.writeLicenseNotice = false;
        settings.screenshotDirectory = dir.path() + "/journal/";
        app = std::make_unique<QuietApp>(settings, window);
        app->createDeveloperHUD();
        dialog = app->developerWindow()->captureDialog();
        app->beginRun();
    }

    void TearDown() override {
        dialog.reset();
        app.reset();
        glPopAttrib();
        while (glGetError() != GL_NO_ERROR) {
        }
    }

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

    TarrowTest::TemporaryDirectory dir;
    TarrowTest::ScopedCommonLog log;
    GLFWWindow* window = nullptr;
    TApp::Settings settings;
    std::unique_ptr<QuietApp> app;
    std::shared_ptr<VideoRecordDialog> dialog;
};

TEST_F(VideoRecordDialogGLTest, bitRateScalesByAreaAndQualityWithoutOverflowing) {
    EXPECT_EQ(VideoRecordDialog::bitRate(VideoOutput::CODEC_ID_MPEG4, 1.0f, 640, 360), 1125000);
    EXPECT_EQ(VideoRecordDialog::bitRate(VideoOutput::CODEC_ID_WMV2, 1.0f, 640, 480), 3000000);
    EXPECT_EQ(VideoRecordDialog::bitRate(VideoOutput::CODEC_ID_MPEG4, 2.0f, 640, 480), 3000000);
    // 100 x 1500 kbit/s x (3840 x 2160) / (640 x 480) is far past what 32 bits hold.
    EXPECT_EQ(VideoRecordDialog::bitRate(VideoOutput::CODEC_ID_MPEG4, 100.0f, 3840, 2160),
              std::numeric_limits<int32_t>::max());
}

TEST_F(VideoRecordDialogGLTest, f4SavesTheWindowAfterTheNextSwapInAMissingDirectory) {
    ASSERT_FALSE(std::filesystem::exists(dir.path() + "/journal"));
    EXPECT_FALSE(dialog->visible());
    // The hot keys work while the dialog is hidden; modifiers make it another key.
    EXPECT_FALSE(app->widgetManager()->onEvent(key(TKey::F4, KEYMOD_LSHIFT)));
    EXPECT_TRUE(app->widgetManager()->onEvent(key(TKey::F4)));
    dialog->setImageFormatIndex(1);
    app->oneFrame();
    std::vector<std::string> saved = files();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(std::filesystem::path(saved[0]).extension(), ".png");
    EXPECT_EQ(dialog->lastSavedFile(), saved[0]);
    EXPECT_NE(log.contents().find("Saved " + saved[0]), std::string::npos);
    const std::shared_ptr<Image> image = Image::fromFile(saved[0]);
    EXPECT_EQ(image->width(), window->width());
    EXPECT_EQ(image->height(), window->height());
    EXPECT_FALSE(dialog->screenshotRequested());

    // A second shot in the same second takes the next number; the name ends with the program's name.
    app->widgetManager()->onEvent(key(TKey::F4));
    app->oneFrame();
    saved = files();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_NE(saved[0], saved[1]);
    EXPECT_NE(saved[1].find("_" + System::appName() + ".png"), std::string::npos);
}

TEST_F(VideoRecordDialogGLTest, f6RecordsAVideoOfTheWindowsSizeAndMarksTheCaption) {
    const String caption = window->caption();
    EXPECT_FALSE(app->widgetManager()->onEvent(key(TKey::F6, KEYMOD_LSHIFT)));
    EXPECT_FALSE(dialog->recording());
    EXPECT_TRUE(app->widgetManager()->onEvent(key(TKey::F6)));
    ASSERT_TRUE(dialog->recording());
    EXPECT_EQ(window->caption(), caption + dialog->captionSuffix());
    EXPECT_EQ(dialog->recordButton()->caption().text(), "Stop (F6)");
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
    EXPECT_GE(video.frames.size(), 4u);
}

TEST_F(VideoRecordDialogGLTest, aFileThatCannotBeWrittenLeavesTheDialogIdle) {
    // The output directory's place is taken by a plain file: nothing can be written under it.
    { std::ofstream(dir.path() + "/journal") << "not a directory"; }
    const String caption = window->caption();
    const float target = app->realTimeTarget();
    EXPECT_TRUE(app->widgetManager()->onEvent(key(TKey::F6)));
    EXPECT_FALSE(dialog->recording());
    EXPECT_EQ(window->caption(), caption);
    EXPECT_FLOAT_EQ(app->realTimeTarget(), target);
    EXPECT_EQ(dialog->recordButton()->caption().text(), "Record Now (F6)");
    EXPECT_NE(log.contents().find("Screen capture: cannot"), std::string::npos);

    app->widgetManager()->onEvent(key(TKey::F4));
    app->oneFrame();
    EXPECT_FALSE(dialog->screenshotRequested());
    EXPECT_TRUE(dialog->lastSavedFile().empty());
}

TEST_F(VideoRecordDialogGLTest, aVideoUnfinishedWhenTheDialogGoesIsDeleted) {
    app->widgetManager()->onEvent(key(TKey::F6));
    ASSERT_TRUE(dialog->recording());
    app->oneFrame();
    const String filename = dialog->video()->filename();
    ASSERT_TRUE(std::filesystem::exists(filename));
    window->setCaption("Test");
    dialog.reset();
    app.reset();
    EXPECT_FALSE(std::filesystem::exists(filename));
}

} // namespace
} // namespace Tarrow
