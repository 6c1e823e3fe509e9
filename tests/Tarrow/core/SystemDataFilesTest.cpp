// System::findDataFile over a temporary tree: the working directory, the application data
// directory with "data" and "data.zip", the shared data directory, the cache and the miss report.
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/System.h>

#include <ScopedCommonLog.h>
#include <ScopedEnvironment.h>
#include <TemporaryDirectory.h>
#include <ZipWriter.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace Tarrow;
using TarrowTest::TemporaryDirectory;

namespace {

/**
 root/work/nested is the working directory, root/app/ the application data directory, and
 root/data-files (with its marker) is two levels up from the working directory.
*/
class DataFileSearch : public ::testing::Test {
protected:
    // The previous application data directory and working directory are saved so that TearDown can
    // restore them. TARROW10DATA is unset, so only a marker file can supply the shared folder
    // unless a test sets the variable. appDir ends in a slash, so expected paths are built by
    // plain concatenation, as in appDir + "n.txt".
    void SetUp() override {
        m_previousAppDataDir = System::appDataDir();
        m_previousDirectory = std::filesystem::current_path();
        environment.set("TARROW10DATA", std::nullopt);
        std::filesystem::create_directories(root / "work/nested");
        std::filesystem::create_directories(root / "app");
        std::filesystem::current_path(root / "work/nested");
        appDir = root / "app/";
        System::setAppDataDir(appDir);
    }

    void TearDown() override {
        std::filesystem::current_path(m_previousDirectory);
        System::setAppDataDir(m_previousAppDataDir);
        // Clearing the file system cache stops entries for this test's temporary tree from
        // reaching the next test.
        FileSystem::clearCache();
    }

    // Forces a miss and reads the paths from the "Filenames tested:" part of the message, where
    // each path sits on its own line between single quotes. For the line 'x/m.obj', substr starts
    // one past the opening quote, and its length end - at - 2 drops both quotes. A message without
    // the marker leaves start at npos, so the loop never runs and the result is empty.
    std::vector<std::string> pathsTried(const std::string& name) {
        try {
            System::findDataFile(name, true, false);
        } catch (const FileNotFound& missing) {
            const std::string marker = "\nFilenames tested:\n";
            const size_t start = missing.message.find(marker);
            std::vector<std::string> paths;
            size_t at = start + marker.size();
            while (start != std::string::npos && at < missing.message.size()) {
                const size_t end = missing.message.find('\n', at);
                paths.push_back(missing.message.substr(at + 1, end - at - 2));
                at = end + 1;
            }
            return paths;
        }
        ADD_FAILURE() << name << " was found";
        return {};
    }

    TemporaryDirectory root;
    // Captures the common log, so tests can check which lines the search wrote.
    TarrowTest::ScopedCommonLog log;
    TarrowTest::ScopedEnvironment environment;
    std::string appDir;

private:
    std::string m_previousAppDataDir;
    std::filesystem::path m_previousDirectory;
};

} // namespace

TEST_F(DataFileSearch, nameThatExistsAsGivenComesBackUnchanged) {
    root.write("work/nested/here.txt", "x");
    root.write("app/data/here.txt", "elsewhere");
    // A name that exists relative to the working directory comes back exactly as given, even
    // though app/data holds a file of the same name, and an absolute path comes back unchanged.
    EXPECT_EQ(System::findDataFile("here.txt"), "here.txt");
    EXPECT_EQ(System::findDataFile(root / "app/data/here.txt"), root / "app/data/here.txt");
    EXPECT_EQ(log.contents().find("Initializing System::findDataFile"), std::string::npos)
        << "no search was needed, so no list was built";
}

TEST_F(DataFileSearch, searchesTheDirectoriesInOrderAndCachesTheHit) {
    root.write("app/data/font/x.fnt", "first");
    root.write("data-files/font/x.fnt", "later");
    root.write("data-files/TARROW-DATA-README.TXT", "");
    root.write("data-files/sky/only-shared.png", "");

    // A hit in the application data directory comes back absolute, while a hit in the shared
    // folder is relative to the working directory. The marker two levels up gives
    // "../../data-files", and only-shared.png is found in its sky subfolder.
    EXPECT_EQ(System::findDataFile("x.fnt"), root / "app/data/font/x.fnt");
    EXPECT_EQ(System::findDataFile("only-shared.png"), "../../data-files/sky/only-shared.png");
    EXPECT_NE(log.contents().find("Initializing System::findDataFile took "), std::string::npos);

    // A hit in an earlier directory does not replace a cached one that still exists.
    root.write("app/x.fnt", "earlier");
    // Clearing only the file system cache leaves findDataFile's own record of hits, so the older
    // hit is still returned.
    FileSystem::clearCache();
    EXPECT_EQ(System::findDataFile("x.fnt"), root / "app/data/font/x.fnt");

    // Once the cached file is gone the search runs again and finds the first one left.
    std::filesystem::remove(root / "app/data/font/x.fnt");
    FileSystem::clearCache();
    EXPECT_EQ(System::findDataFile("x.fnt"), root / "app/x.fnt");

    // A name that exists where the program runs is taken as given, before any cached hit.
    root.write("work/nested/x.fnt", "here");
    FileSystem::clearCache();
    EXPECT_EQ(System::findDataFile("x.fnt"), "x.fnt");
}

// The same name in two places of the search order: the earlier place wins, and once it is gone
// the later one is found (so the later place is searched at all).
TEST_F(DataFileSearch, theEarlierOfTwoPlacesWinsFoldersAndArchivesAlike) {
    // Marks root/data-files as the shared folder, which is two levels up from the working
    // directory.
    root.write("data-files/TARROW-DATA-README.TXT", "");
    const std::string cwd = root / "work/nested";
    const struct {
        std::string earlier;  // under the root; "app/data.zip/..." is a member of that archive
        std::string later;
        std::string earlierFound;
        std::string laterFound;
    } cases[] = {
        {"work/nested/font/n.txt", "app/n.txt", cwd + "/font/n.txt", appDir + "n.txt"},
        {"app/n.txt", "app/font/n.txt", appDir + "n.txt", appDir + "font/n.txt"},
        {"app/gui/n.txt", "app/shader/n.txt", appDir + "gui/n.txt", appDir + "shader/n.txt"},
        {"app/font/n.txt", "app/scene/n.txt", appDir + "font/n.txt", appDir + "scene/n.txt"},
        {"app/scene/n.txt", "app/data/n.txt", appDir + "scene/n.txt", appDir + "data/n.txt"},
        {"app/data/scene/n.txt", "app/data.zip/n.txt", appDir + "data/scene/n.txt", appDir + "data.zip/n.txt"},
        {"app/data.zip/n.txt", "app/data.zip/font/n.txt", appDir + "data.zip/n.txt", appDir + "data.zip/font/n.txt"},
        {"app/data.zip/scene/n.txt", "data-files/n.txt", appDir + "data.zip/scene/n.txt", "../../data-files/n.txt"},
        {"data-files/model/n.txt", "data-files/sky/n.txt", "../../data-files/model/n.txt", "../../data-files/sky/n.txt"},
        // Of two marked shared folders the nearer is the shared folder; without its marker, the other.
        {"work/data-files/n.txt", "data-files/n.txt", "../data-files/n.txt", "../../data-files/n.txt"},
    };
    const std::string archive = "app/data.zip/";
    const std::string nearerShared = "work/data-files/";
    const auto startsWith = [](const std::string& text, const std::string& prefix) {
        return text.compare(0, prefix.size(), prefix) == 0;
    };
    // Writes the places given, the archive's members all in one archive.
    const auto place = [&](const std::vector<std::string>& places) {
        std::vector<TarrowTest::ZipMember> members;
        for (const std::string& where : places) {
            if (!startsWith(where, archive)) {
                root.write(where, where);
                continue;
            }
            const std::string member = where.substr(archive.size());
            if (member.find('/') != std::string::npos) {
                members.push_back({member.substr(0, member.find('/') + 1), ""});
            }
            members.push_back({member, where});
        }
        if (!members.empty()) {
            TarrowTest::writeZip(root / "app/data.zip", members);
        }
        if (startsWith(places.front(), nearerShared)) {
            root.write(nearerShared + "TARROW-DATA-README.TXT", "");
        }
        // Files have just been written, so cached file system state is dropped before the next
        // search.
        FileSystem::clearCache();
    };
    // Removes every n.txt that any row writes, along with the archive and the nearer shared
    // folder. System::cleanup makes the next search start without state left by the previous run.
    const auto clear = [&] {
        std::filesystem::remove_all(root / "work/data-files");
        std::filesystem::remove(root / "app/data.zip");
        for (const char* folder : {"work/nested/font", "app", "app/font", "app/gui", "app/shader", "app/scene",
                                   "app/data", "app/data/scene", "data-files", "data-files/model", "data-files/sky"}) {
            std::filesystem::remove(root / (std::string(folder) + "/n.txt"));
        }
        FileSystem::clearCache();
        System::cleanup();
    };
    // Each row runs twice. With both places present the earlier one must win, and with only the
    // later place present it must still be found, which shows that place is searched at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.earlier);
        clear();
        place({c.earlier, c.later});
        EXPECT_EQ(System::findDataFile("n.txt"), c.earlierFound);
        clear();
        place({c.later});
        EXPECT_EQ(System::findDataFile("n.txt"), c.laterFound);
    }
    clear();
}

// Without an application data directory, "data" and "data.zip" are looked for where the program runs.
TEST_F(DataFileSearch, withoutAnApplicationDirectoryDataAndItsArchiveAreRelative) {
    System::setAppDataDir("");
    root.write("work/nested/data/font/e.fnt", "folder");
    // e.fnt is both in the data folder and in the archive, and the folder wins. z.txt exists only
    // at the archive root, and it comes back as a path through "data.zip" as though the archive
    // were a folder.
    TarrowTest::writeZip(root / "work/nested/data.zip", {{"font/", ""}, {"font/e.fnt", "archive"}, {"z.txt", "z"}});
    EXPECT_EQ(System::findDataFile("e.fnt"), "data/font/e.fnt");
    EXPECT_EQ(System::findDataFile("z.txt"), "data.zip/z.txt");
}

TEST_F(DataFileSearch, findsMembersOfTheDataArchive) {
    TarrowTest::writeZip(root / "app/data.zip", {{"shader/", ""}, {"shader/blur.pix", "void main() {}"}});
    EXPECT_EQ(System::findDataFile("blur.pix"), root / "app/data.zip/shader/blur.pix");
    // A bare name and a name with its subfolder both resolve to the same member of the archive.
    EXPECT_EQ(System::findDataFile("shader/blur.pix"), root / "app/data.zip/shader/blur.pix");
}

TEST_F(DataFileSearch, letterCaseIsFoldedToTheNameOnDisk) {
    root.write("app/data/gui/Skin.GTM", "");
    // With true as the third argument, the differently cased name is not found. With the default
    // arguments, the lookup below returns the spelling on disk.
    EXPECT_EQ(System::findDataFile("skin.gtm", false, true), "");
    EXPECT_EQ(System::findDataFile("skin.gtm"), root / "app/data/gui/Skin.GTM");
    EXPECT_EQ(System::findDataFile("skin.gtm"), root / "app/data/gui/Skin.GTM") << "the cached hit too";
}

TEST_F(DataFileSearch, missReportListsEveryPathTried) {
    // Subfolders are tried only when they exist, so these empty folders decide the list: icon
    // under the application directory, shader under its data folder and scene under the shared
    // folder. Creating data/shader also creates the data folder.
    std::filesystem::create_directories(root / "app/data/shader");
    std::filesystem::create_directories(root / "app/icon");
    root.write("data-files/TARROW-DATA-README.TXT", "");
    std::filesystem::create_directories(root / "data-files/scene");

    // With false as the second argument a miss returns an empty string instead of throwing.
    EXPECT_EQ(System::findDataFile("none.txt", false), "");
    try {
        System::findDataFile("none.txt");
        FAIL() << "a miss must throw";
    } catch (const FileNotFound& missing) {
        const std::string cwd = root / "work/nested";
        const std::string expected = "Could not find 'none.txt'.\n\n"
                                     "  cwd                    = '" + cwd + "'\n"
                                     "  TARROW10DATA           = (environment variable is not defined)\n"
                                     "  TApp::Settings.dataDir = '" + appDir + "'\n"
                                     "\nFilenames tested:\n"
                                     "'" + cwd + "/none.txt'\n"
                                     "'" + appDir + "none.txt'\n"
                                     "'" + appDir + "icon/none.txt'\n"
                                     "'" + appDir + "data/none.txt'\n"
                                     "'" + appDir + "data/shader/none.txt'\n"
                                     "'../../data-files/none.txt'\n"
                                     "'../../data-files/scene/none.txt'\n";
        EXPECT_EQ(missing.filename, "none.txt");
        EXPECT_EQ(missing.message, expected);
        EXPECT_EQ(log.contents().find("Could not find"), std::string::npos)
            << "the catcher reports the miss, with what only it knows (the file and line that named it)";
    }

    const std::string gone = root / "gone/";
    // A directory that does not exist is reported with "(illegal path!)" after its value.
    System::setAppDataDir(gone);
    try {
        System::findDataFile("none.txt");
        FAIL() << "a miss must throw";
    } catch (const FileNotFound& missing) {
        EXPECT_NE(missing.message.find("  TApp::Settings.dataDir = '" + gone + "' (illegal path!)\n"), std::string::npos)
            << missing.message;
    }
}

// Without the variable, the marker is looked for one, two and three levels up, and no further.
TEST_F(DataFileSearch, theMarkedSharedFolderIsAtMostThreeLevelsUp) {
    root.write("data-files/TARROW-DATA-README.TXT", "");
    root.write("data-files/n.txt", "");
    const struct {
        std::string workingDirectory;  // under the root
        std::string found;
    } cases[] = {
        {"work", "../data-files/n.txt"},
        {"work/nested", "../../data-files/n.txt"},
        {"work/nested/deeper", "../../../data-files/n.txt"},
        {"work/nested/deeper/deepest", ""},
    };
    // Each case moves the working directory one level deeper below the root. The marker folder is
    // one, two and then three levels up, and at four levels the non-throwing lookup returns an
    // empty string. cleanup runs between cases because the working directory changes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workingDirectory);
        std::filesystem::create_directories(root / c.workingDirectory);
        std::filesystem::current_path(root / c.workingDirectory);
        System::cleanup();
        EXPECT_EQ(System::findDataFile("n.txt", false), c.found);
    }
}

TEST_F(DataFileSearch, sharedDirectoryComesFromTheVariableAndIsListedOnce) {
    root.write("data-files/TARROW-DATA-README.TXT", "");
    const std::string shared = root / "shared";
    std::filesystem::create_directories(shared + "/model");

    // With the variable set, the list ends with root/shared and its existing model subfolder. The
    // marked root/data-files folder is not tried.
    environment.set("TARROW10DATA", shared);
    System::cleanup();
    EXPECT_EQ(pathsTried("m.obj"), (std::vector<std::string>{root / "work/nested/m.obj", appDir + "m.obj",
                                                              shared + "/m.obj", shared + "/model/m.obj"}))
        << "the variable wins over the marker folder";

    // The variable names the application data directory again, so no further entries follow it.
    environment.set("TARROW10DATA", appDir);
    System::cleanup();
    EXPECT_EQ(pathsTried("m.obj"), (std::vector<std::string>{root / "work/nested/m.obj", appDir + "m.obj"}));

    // A variable that names a missing folder is flagged "(illegal path!)" in the miss report.
    environment.set("TARROW10DATA", root / "nowhere");
    System::cleanup();
    try {
        System::findDataFile("m.obj");
        FAIL() << "a miss must throw";
    } catch (const FileNotFound& missing) {
        EXPECT_NE(missing.message.find("  TARROW10DATA           = '" + root / "nowhere" + "' (illegal path!)\n"),
                  std::string::npos)
            << missing.message;
    }
}

// The program runs inside the shared data folder, which the variable names again: one folder,
// searched once and listed once in a miss report, however it is spelled.
TEST_F(DataFileSearch, aFolderNamedTwiceIsSearchedOnce) {
    // There is no marker here, so the shared folder comes only from the variable. The working
    // directory has a scene subfolder, and the application directory has a model subfolder.
    const std::string cwd = root / "work/nested";
    std::filesystem::create_directories(cwd + "/scene");
    std::filesystem::create_directories(root / "app/model");
    const struct {
        std::string variable;
        std::vector<std::string> tried;
    } cases[] = {
        {cwd + "/", {cwd + "/m.obj", cwd + "/scene/m.obj", appDir + "m.obj", appDir + "model/m.obj"}},
        {cwd, {cwd + "/m.obj", cwd + "/scene/m.obj", appDir + "m.obj", appDir + "model/m.obj"}},
        {"../nested/./", {cwd + "/m.obj", cwd + "/scene/m.obj", appDir + "m.obj", appDir + "model/m.obj"}},
        {root / "app/./", {cwd + "/m.obj", cwd + "/scene/m.obj", appDir + "m.obj", appDir + "model/m.obj"}},
        {root / "work", {cwd + "/m.obj", cwd + "/scene/m.obj", appDir + "m.obj", appDir + "model/m.obj",
                         root / "work/m.obj"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        environment.set("TARROW10DATA", c.variable);
        System::cleanup();
        EXPECT_EQ(pathsTried("m.obj"), c.tried);
    }
}

TEST_F(DataFileSearch, newApplicationDataDirectoryRebuildsTheList) {
    root.write("other/data/image/pic.png", "");
    // Changing the application data directory without a cleanup is enough for the next search to
    // use the new directory.
    EXPECT_EQ(System::findDataFile("pic.png", false), "");
    System::setAppDataDir(root / "other");
    EXPECT_EQ(System::findDataFile("pic.png", false), root / "other/data/image/pic.png");
}
