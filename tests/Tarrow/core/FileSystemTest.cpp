// The file system: zip archives entered like folders, listings, sizes, the listing cache and
// the folders it creates, against files made in a temporary directory.
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/fileUtils.h>

#include <ScopedProcessState.h>
#include <TemporaryDirectory.h>
#include <TestClock.h>
#include <ZipWriter.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

using namespace Tarrow;
using TarrowTest::TemporaryDirectory;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

namespace {

class FileSystemTest : public testing::Test {
protected:
    // Clearing the cache first keeps listings from an earlier test from answering this one;
    // data.zip has an explicit "a/" entry, while "ab" and "abc" exist only as prefixes of member
    // names.
    void SetUp() override {
        FileSystem::clearCache();
        TarrowTest::writeZip(m_directory / "data.zip",
                             {{"a/", ""}, {"a/b.txt", "bee"}, {"ab/x.txt", "xx"}, {"abc/y.txt", "y"}, {"c.txt", "sea!"}});
    }

    // Sorting the names lets ElementsAre compare them whatever order the listing produced.
    std::vector<std::string> list(const std::string& pattern, FileSystem::ListSettings settings = FileSystem::ListSettings()) {
        Array<String> result;
        FileSystem::list(pattern, result, settings);
        std::vector<std::string> sorted(result.begin(), result.end());
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

    void closeUnderLock(std::FILE* file) {
        std::lock_guard<TMutex> lock(FileSystem::mutex);
        std::fclose(file);
    }

    // Each test gets its own temporary directory; dividing it by a name gives a path string inside
    // it.
    TemporaryDirectory m_directory;
};

} // namespace

TEST_F(FileSystemTest, zipArchiveIsEnteredLikeAFolder) {
    const std::string zip = m_directory / "data.zip";
    EXPECT_TRUE(FileSystem::isZipfile(zip));
    EXPECT_FALSE(FileSystem::isDirectory(zip));

    // The third argument false turns off case sensitivity, so "a/B.TXT" is found here but not in
    // the default, case-sensitive check below; folders count with or without a trailing slash.
    for (const char* member : {"c.txt", "a", "a/", "a/b.txt", "ab", "ab/x.txt", "a/B.TXT"}) {
        EXPECT_TRUE(FileSystem::exists(zip + "/" + member, true, false)) << member;
    }
    // Members of "ab/" and "abc/" are not members of "a/".
    for (const char* member : {"a/x.txt", "a/c", "a/bc", "a/y.txt", "missing", "a/missing", "ab/b.txt", "a/B.TXT"}) {
        EXPECT_FALSE(FileSystem::exists(zip + "/" + member)) << member;
    }

    std::string zipfile;
    ASSERT_TRUE(FileSystem::inZipfile(zip + "/a/b.txt", zipfile));
    EXPECT_EQ(zipfile, zip);
    EXPECT_FALSE(FileSystem::inZipfile(zip, zipfile));

    // "ab" and "abc" are listed as folders although the archive has entries only for their
    // members.
    EXPECT_THAT(list(zip + "/*"), ElementsAre("a", "ab", "abc", "c.txt"));
    EXPECT_THAT(list(zip + "/a/*"), ElementsAre("b.txt"));
    FileSystem::ListSettings directoriesOnly;
    directoriesOnly.files = false;
    EXPECT_THAT(list(zip + "/*", directoriesOnly), ElementsAre("a", "ab", "abc"));
    FileSystem::ListSettings recursive;
    recursive.recursive = true;
    recursive.includeParentPath = true;
    recursive.directories = false;
    // Recursive with includeParentPath yields full paths; directories = false leaves only the four
    // files.
    EXPECT_THAT(list(zip + "/*.txt", recursive),
                ElementsAre(zip + "/a/b.txt", zip + "/ab/x.txt", zip + "/abc/y.txt", zip + "/c.txt"));

    const FileSystem::Dir root = FileSystem::getContents(zip);
    EXPECT_TRUE(root.exists && root.isZipfile && !root.inZipfile);
    const FileSystem::Dir folder = FileSystem::getContents(zip + "/a");
    EXPECT_TRUE(folder.exists && folder.inZipfile && !folder.isZipfile);

    EXPECT_EQ(FileSystem::size(zip + "/c.txt"), 4);
    EXPECT_EQ(FileSystem::size(zip + "/a/b.txt"), 3);
    // "." and ".." are resolved before the member is looked up.
    EXPECT_EQ(FileSystem::size(zip + "/./a/../c.txt"), 4);
    EXPECT_EQ(FileSystem::size(zip + "/missing.txt"), -1);
    EXPECT_EQ(FileSystem::size(m_directory / "missing.txt"), -1);

    std::string member;
    // zipfileExists splits a path into the archive on disk and the member name inside it.
    ASSERT_TRUE(zipfileExists(zip + "/a/b.txt", zipfile, member));
    EXPECT_EQ(zipfile, zip);
    EXPECT_EQ(member, "a/b.txt");
    EXPECT_FALSE(zipfileExists(zip + "/a/none.txt", zipfile, member));
}

TEST_F(FileSystemTest, dotComponentsResolveAlikeInArchivesAndOnDisk) {
    // Member names as some tools write them: with "." components, climbing out, absolute.
    const std::string zip = m_directory / "dots.zip";
    // Only "./x.txt", "a/./b.txt" and "c.txt" become reachable members; names climbing out with
    // "..", starting with a slash or with a drive prefix are left out of listings.
    TarrowTest::writeZip(zip, {{"./x.txt", "x"}, {"a/./b.txt", "bee"}, {"../secret.txt", "member"},
                               {"/abs.txt", "abs"}, {"c.txt", "sea!"},
                               // A drive prefix is as absolute as a leading slash: neither is listed.
                               {"c:/drive.txt", "drive"}, {"d:rel.txt", "rel"}, {"e:", "bare"}});
    m_directory.write("secret.txt", "beside the archive");

    FileSystem::ListSettings recursive;
    recursive.recursive = true;
    recursive.includeParentPath = true;
    // "a" appears as a folder from "a/./b.txt", and "./x.txt" is listed as "x.txt".
    EXPECT_THAT(list(zip + "/*", recursive), ElementsAre(zip + "/a", zip + "/a/b.txt", zip + "/c.txt", zip + "/x.txt"));
    EXPECT_THAT(list(zip + "/./*"), ElementsAre("a", "c.txt", "x.txt"));

    // Each path names one thing, and every operation agrees on it.
    const struct {
        const char* path;
        const char* content;
    } cases[] = {
        {"/x.txt", "x"},
        {"/a/b.txt", "bee"},
        {"/./c.txt", "sea!"},
        {"/a/../c.txt", "sea!"},
        {"/../secret.txt", "beside the archive"},
        {"/abs.txt", nullptr},
        {"/../dots.zip/a/./../x.txt", "x"},
    };
    // Each row is checked through exists, size, readWholeFile and BinaryInput, so all four must
    // resolve the path the same way.
    for (const auto& c : cases) {
        const std::string path = zip + c.path;
        SCOPED_TRACE(path);
        if (c.content == nullptr) {
            EXPECT_FALSE(FileSystem::exists(path));
            EXPECT_EQ(FileSystem::size(path), -1);
            // readWholeFile throws when the path names nothing.
            EXPECT_ANY_THROW(readWholeFile(path));
            continue;
        }
        EXPECT_TRUE(FileSystem::exists(path));
        EXPECT_EQ(FileSystem::size(path), int64_t(std::string(c.content).size()));
        EXPECT_EQ(readWholeFile(path), c.content);
        BinaryInput input(path, ENDIAN_LITTLE);
        EXPECT_EQ(input.length(), int64_t(std::string(c.content).size()));
    }
}

TEST_F(FileSystemTest, recursiveListingsVisitEachFolderOnDiskOnce) {
    m_directory.write("loop/file.txt", "f");
    const std::string loop = m_directory / "loop";
    // "a" links the folder to itself and "b" to its parent, so following links blindly would never
    // end.
    std::filesystem::create_directory_symlink(".", loop + "/a");
    std::filesystem::create_directory_symlink("..", loop + "/b");
    FileSystem::ListSettings recursive;
    recursive.recursive = true;
    recursive.includeParentPath = true;
    recursive.directories = false;
    // The listing must hold file.txt once, under its own path, with neither link adding entries.
    EXPECT_THAT(list(loop + "/*.txt", recursive), ElementsAre(loop + "/file.txt"));
}

TEST_F(FileSystemTest, thingsThatAreNotArchivesListNothing) {
    m_directory.write("short.zip", "PK");
    m_directory.write("fake.zip", "PK\x03\x04 but no central directory");
    std::filesystem::create_directory(m_directory / "folder.zip");

    // isZipfile rejects a two-byte file, a folder and a missing path, yet accepts fake.zip; the
    // lines after it show such an archive lists nothing and finds no member.
    EXPECT_FALSE(FileSystem::isZipfile(m_directory / "short.zip"));
    EXPECT_FALSE(FileSystem::isZipfile(m_directory / "folder.zip"));
    EXPECT_FALSE(FileSystem::isZipfile(m_directory / "missing.zip"));
    EXPECT_TRUE(FileSystem::isZipfile(m_directory / "fake.zip"));
    EXPECT_TRUE(list(m_directory / "fake.zip/*").empty());
    EXPECT_FALSE(FileSystem::exists(m_directory / "fake.zip/x"));
    EXPECT_EQ(FileSystem::size(m_directory / "fake.zip/x"), -1);
}

TEST_F(FileSystemTest, listsFoldersOnDiskWithPatterns) {
    m_directory.write("tree/one.png", "1");
    m_directory.write("tree/two.txt", "2");
    m_directory.write("tree/.hidden.png", "h");
    m_directory.write("tree/sub/three.png", "3");
    const std::string tree = m_directory / "tree";

    // "*" skips the dot file, and ".*" below finds it without listing "." or "..".
    EXPECT_THAT(list(tree + "/*"), ElementsAre("one.png", "sub", "two.txt"));
    EXPECT_THAT(list(tree + "/.*"), ElementsAre(".hidden.png"));
    FileSystem::ListSettings filesOnly;
    filesOnly.directories = false;
    EXPECT_THAT(list(tree + "/*", filesOnly), ElementsAre("one.png", "two.txt"));
    FileSystem::ListSettings recursive;
    recursive.recursive = true;
    recursive.includeParentPath = true;
    // The order across folders is not fixed, so the two recursive results are compared unordered.
    EXPECT_THAT(list(tree + "/*.png", recursive), UnorderedElementsAre(tree + "/one.png", tree + "/sub/three.png"));
    FileSystem::ListSettings caseInsensitive;
    caseInsensitive.caseSensitive = false;
    EXPECT_THAT(list(tree + "/ONE.*", caseInsensitive), ElementsAre("one.png"));
    EXPECT_TRUE(list(tree + "/ONE.*").empty());
    // A pattern passed to exists is matched like a listing: the third argument true makes "ONE.*"
    // case-sensitive and so not found.
    EXPECT_TRUE(FileSystem::exists(tree + "/ONE.*", true, false));
    EXPECT_FALSE(FileSystem::exists(tree + "/ONE.*", true, true));
    EXPECT_TRUE(list(m_directory / "missing/*").empty());

    EXPECT_TRUE(FileSystem::exists(tree + "/*.png"));
    EXPECT_FALSE(FileSystem::exists(tree + "/*.jpg"));
    // A leading star cannot match the leading period of ".hidden.png".
    EXPECT_FALSE(FileSystem::exists(tree + "/*.hidden.png"));
    EXPECT_TRUE(FileSystem::exists(tree + "/"));
    EXPECT_TRUE(FileSystem::isDirectory(tree + "/"));
    EXPECT_TRUE(FileSystem::exists("/"));
    // A bare server name and a bare drive are not reported as existing here, while "/" is.
    EXPECT_FALSE(FileSystem::exists("//server"));
    EXPECT_FALSE(FileSystem::exists("c:"));
    EXPECT_EQ(FileSystem::size(tree + "/one.png"), 1);

    // realName gives the case the name has on disk, and returns a missing name unchanged.
    EXPECT_EQ(FileSystem::realName(tree + "/ONE.png"), tree + "/one.png");
    EXPECT_EQ(FileSystem::realName(tree + "/one.png"), tree + "/one.png");
    EXPECT_EQ(FileSystem::realName(tree + "/none.png"), tree + "/none.png");
}

TEST_F(FileSystemTest, relativePathsShareTheCacheWithAbsoluteOnes) {
    const TarrowTest::ScopedProcessState restored;
    // Relative paths below resolve against the temporary directory.
    ASSERT_EQ(chdir(m_directory.path().c_str()), 0);
    EXPECT_TRUE(FileSystem::exists("data.zip/c.txt"));
    EXPECT_FALSE(FileSystem::exists("new.txt"));
    // A file created through a relative "./" path must show up under both the relative and the
    // absolute form at once, so both reach the same cached listing.
    std::FILE* file = FileSystem::fopen("./new.txt", "w");
    ASSERT_NE(file, nullptr);
    closeUnderLock(file);
    EXPECT_TRUE(FileSystem::exists(m_directory / "new.txt"));
    EXPECT_TRUE(FileSystem::exists("new.txt"));
    // resolve joins a relative path to the base, keeps an absolute one, and without a base uses
    // the current directory.
    EXPECT_EQ(FileSystem::resolve("x", "/base"), "/base/x");
    EXPECT_EQ(FileSystem::resolve("/abs", "/base"), "/abs");
    EXPECT_EQ(FileSystem::resolve("new.txt"), m_directory / "new.txt");
}

TEST_F(FileSystemTest, writingThroughTheFileSystemIsSeenAtOnce) {
    const std::string folder = m_directory / "out";
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(FileSystem::exists(folder + "/new.txt"));

    // Written behind the file system's back: the cached listing still answers.
    m_directory.write("out/behind.txt", "b");
    // The listing cached by the exists check above still answers; passing false as the second
    // argument reads the disk instead.
    EXPECT_FALSE(FileSystem::exists(folder + "/behind.txt"));
    EXPECT_TRUE(FileSystem::exists(folder + "/behind.txt", false));

    for (const char* mode : {"w", "wb", "a"}) {
        const std::string name = folder + "/new-" + std::string(mode) + ".txt";
        EXPECT_FALSE(FileSystem::exists(name));
        // Opening for writing in each of these modes updates the cached listing at once and
        // records the name in usedFiles.
        std::FILE* file = FileSystem::fopen(name, mode);
        ASSERT_NE(file, nullptr);
        closeUnderLock(file);
        EXPECT_TRUE(FileSystem::exists(name)) << mode;
        EXPECT_TRUE(FileSystem::usedFiles().contains(name));
    }
    // Reading from a missing folder returns null rather than throwing.
    EXPECT_EQ(FileSystem::fopen(m_directory / "missing/x.txt", "rb"), nullptr);
}

TEST_F(FileSystemTest, createDirectoryMakesEveryMissingLevelVisible) {
    EXPECT_FALSE(FileSystem::exists(m_directory / "out"));
    // Every missing level is created, and the trailing slash is accepted.
    FileSystem::createDirectory(m_directory / "out/a/b/");
    EXPECT_TRUE(FileSystem::isDirectory(m_directory / "out/a/b"));
    EXPECT_TRUE(FileSystem::exists(m_directory / "out"));
    EXPECT_TRUE(FileSystem::exists(m_directory / "out/a"));
    EXPECT_TRUE(FileSystem::exists(m_directory / "out/a/b"));

    // A deeper level under folders whose listings are cached.
    EXPECT_FALSE(FileSystem::exists(m_directory / "out/a/c"));
    // Two new levels appear below "out/a", whose listing was already cached by the checks above.
    FileSystem::createDirectory(m_directory / "out/a/c/d");
    EXPECT_TRUE(FileSystem::exists(m_directory / "out/a/c"));
    EXPECT_TRUE(FileSystem::exists(m_directory / "out/a/c/d"));

    // Names that differ only in case are different folders here.
    FileSystem::createDirectory(m_directory / "out/A");
    EXPECT_TRUE(FileSystem::isDirectory(m_directory / "out/A"));
    // An empty path must return without throwing.
    FileSystem::createDirectory("");
}

TEST_F(FileSystemTest, clearingOneFolderKeepsItsSibling) {
    std::filesystem::create_directories(m_directory / "dir/sub");
    std::filesystem::create_directory(m_directory / "dir2");
    std::filesystem::create_directory(m_directory / "direct");
    // Each folder's empty listing is cached first, then late.txt is written behind the cache.
    for (const char* folder : {"dir", "dir/sub", "dir2", "direct"}) {
        EXPECT_FALSE(FileSystem::exists(m_directory / folder + "/late.txt"));
        m_directory.write(std::string(folder) + "/late.txt", "");
    }
    // Clearing "dir" clears it and "dir/sub" but not "dir2" or "direct", so the match is by whole
    // path components, not by text prefix.
    FileSystem::clearCache(m_directory / "dir");
    EXPECT_TRUE(FileSystem::exists(m_directory / "dir/late.txt"));
    EXPECT_TRUE(FileSystem::exists(m_directory / "dir/sub/late.txt"));
    EXPECT_FALSE(FileSystem::exists(m_directory / "dir2/late.txt"));
    EXPECT_FALSE(FileSystem::exists(m_directory / "direct/late.txt"));
    // Clearing "/" clears every cached listing.
    FileSystem::clearCache("/");
    EXPECT_TRUE(FileSystem::exists(m_directory / "dir2/late.txt"));
}

TEST_F(FileSystemTest, listingsExpireAfterTheirLifetime) {
    TarrowTest::TestClock clock;
    TarrowTest::ScopedTestClock installed(clock);
    FileSystem::clearCache();
    // The cache lifetime is 10 seconds of the installed test clock.
    ASSERT_EQ(FileSystem::cacheLifetime(), 10.0f);

    EXPECT_FALSE(FileSystem::exists(m_directory / "late.txt"));
    m_directory.write("late.txt", "");
    // After 9.9 s the listing is still cached; 0.2 s more makes 10.1 s, past the lifetime, so it
    // is rebuilt.
    clock.advance(9.9);
    EXPECT_FALSE(FileSystem::exists(m_directory / "late.txt"));
    clock.advance(0.2);
    EXPECT_TRUE(FileSystem::exists(m_directory / "late.txt"));

    // The rebuilt listing lives another ten seconds from its rebuild.
    m_directory.write("later.txt", "");
    // The rebuilt listing dates from 10.1 s: at 20.0 s it is still used, and at 20.2 s it is
    // rebuilt again.
    clock.advance(9.9);
    EXPECT_FALSE(FileSystem::exists(m_directory / "later.txt"));
    clock.advance(0.2);
    EXPECT_TRUE(FileSystem::exists(m_directory / "later.txt"));
}
