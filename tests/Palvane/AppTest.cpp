// The demo's start-up: the settings main writes and the change into the data folder.
#include "App.h"

#include <TemporaryDirectory.h>

#include <GLTarrow/scene/Scene.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/platform/fileAccess.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Tarrow {
namespace {

/** Runs the test from a folder of its own and comes back afterwards. */
class AppStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = platform::currentDirectory();
        ASSERT_TRUE(platform::setCurrentDirectory(folder.path()));
    }
    void TearDown() override {
        platform::setCurrentDirectory(previous);
        FileSystem::clearCache();
        // Entering the data folder made it the one place scenes are searched.
        Scene::setSceneSearchPaths(Array<String>());
        Scene::clearFilenameTable();
    }

    TarrowTest::TemporaryDirectory folder;
    std::string previous;
};

TEST_F(AppStartTest, SettingsHoldTheDemosWindowAndFolders) {
    const char* argv[] = {"Palvane", "--fast", "two words"};
    const TApp::Settings settings = App::startupSettings(3, argv);
    EXPECT_EQ(settings.window.caption, "Depth of Field");
    EXPECT_EQ(settings.window.width, 1280);
    EXPECT_EQ(settings.window.height, 720);
    EXPECT_FALSE(settings.window.asynchronous) << "swaps wait for the display";
    EXPECT_EQ(settings.colorGuardBandThickness, Vector2int16(0, 0));
    EXPECT_EQ(settings.depthGuardBandThickness, Vector2int16(0, 0));
    EXPECT_EQ(settings.screenshotDirectory, "../journal/");
    EXPECT_TRUE(std::filesystem::equivalent(settings.dataDir, folder.path()));

    // The arguments are kept as given and change nothing else.
    ASSERT_EQ(settings.arguments.size(), 3);
    EXPECT_EQ(settings.arguments[1], "--fast");
    EXPECT_EQ(settings.arguments[2], "two words");
    const TApp::Settings defaults;
    EXPECT_EQ(settings.window.center, defaults.window.center);
    EXPECT_EQ(settings.window.resizable, defaults.window.resizable);
    EXPECT_EQ(settings.overlayFontFile, defaults.overlayFontFile);
    EXPECT_EQ(settings.film.enabled, defaults.film.enabled);
}

TEST_F(AppStartTest, EntersTheDataFolderOnlyWhenItExists) {
    EXPECT_FALSE(App::enterDataFiles());
    EXPECT_TRUE(std::filesystem::equivalent(platform::currentDirectory(), folder.path()));

    // A plain file of that name is no folder to enter.
    folder.write("data-files", "not a folder");
    EXPECT_FALSE(App::enterDataFiles());
    EXPECT_TRUE(std::filesystem::equivalent(platform::currentDirectory(), folder.path()));
}

TEST_F(AppStartTest, TheDataDirectoryIsWhereTheProgramStartedEvenAfterEnteringTheDataFolder) {
    std::filesystem::create_directory(std::filesystem::path(folder.path()) / "data-files");
    const TApp::Settings settings = App::startupSettings(0, nullptr);
    EXPECT_TRUE(App::enterDataFiles());
    EXPECT_TRUE(std::filesystem::equivalent(platform::currentDirectory(),
                                            std::filesystem::path(folder.path()) / "data-files"));
    EXPECT_TRUE(std::filesystem::equivalent(settings.dataDir, folder.path()));
}

TEST_F(AppStartTest, ScenesAreFoundInTheDataFolderOrWhereTheProgramStarted) {
    // Each case: where the scene file lies, and whether a data folder exists.
    const struct {
        const char* sceneFile;
        bool dataFolder;
    } cases[] = {{"data-files/scene/Probe.Scene.Any", true}, {"Probe.Scene.Any", false}};
    for (const auto& c : cases) {
        TarrowTest::TemporaryDirectory start;
        ASSERT_TRUE(platform::setCurrentDirectory(start.path()));
        if (c.dataFolder) {
            std::filesystem::create_directories(std::filesystem::path(start.path()) / "data-files" / "scene");
        }
        start.write(c.sceneFile, "{ name = \"Probe\"; entities = {}; }");
        // Whatever folders were searched before, the program's own is searched now.
        Scene::setSceneSearchPaths(Array<String>{"elsewhere"});
        EXPECT_EQ(App::enterDataFiles(), c.dataFolder) << c.sceneFile;
        Scene::clearFilenameTable();
        const Table<String, String>& scenes = Scene::filenameTable();
        EXPECT_TRUE(scenes.containsKey("Probe")) << c.sceneFile;
        Scene::clearFilenameTable();
        ASSERT_TRUE(platform::setCurrentDirectory(folder.path()));
    }
}

} // namespace
} // namespace Tarrow
