// Whole-file reading from disk and from zip archives, its errors, and numbered file names.
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/fileUtils.h>

#include <TemporaryDirectory.h>
#include <TestClock.h>
#include <ZipWriter.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace Tarrow;
using TarrowTest::TemporaryDirectory;

namespace {

// The message of a failed readWholeFile, whichever of its two exception types it threw.
std::string readError(const std::string& path) {
    try {
        readWholeFile(path);
    } catch (const std::string& message) {
        return message;
    } catch (const FileNotFound& missing) {
        return "FileNotFound: " + missing.message;
    }
    return "no error";
}

} // namespace

TEST(readWholeFile, readsFilesOnDiskUpToTheFirstNul) {
    TemporaryDirectory directory;
    FileSystem::clearCache();
    const std::string text = directory.write("text.txt", "line one\nline two\n");
    directory.write("nul.bin", std::string("before\0after", 12));
    directory.write("empty.txt", "");
    directory.write("Mixed.Case", "found");

    EXPECT_EQ(readWholeFile(text), "line one\nline two\n");
    EXPECT_EQ(readWholeFile(directory / "nul.bin"), "before");
    EXPECT_EQ(readWholeFile(directory / "empty.txt"), "");
    EXPECT_EQ(readWholeFile(directory / "mixed.case"), "found");
    EXPECT_TRUE(FileSystem::usedFiles().contains(text));
}

TEST(readWholeFile, readsLargeFilesWholeAndStopsAtANulInAnyPart) {
    // Big enough to be read in several parts into a block the system may back with large pages.
    TemporaryDirectory directory;
    FileSystem::clearCache();
    std::string content(9 * 1000 * 1000 + 3, ' ');
    uint32_t state = 1;
    for (char& c : content) {
        state = state * 1664525u + 1013904223u;
        c = char('!' + (state >> 24) % 90);
    }
    const std::string whole = directory.write("whole.txt", content);
    std::string cut = content;
    cut[3 * 1024 * 1024 + 7] = '\0';
    const std::string withNul = directory.write("nul.txt", cut);

    EXPECT_TRUE(readWholeFile(whole) == content);
    const std::string text = readWholeFile(withNul);
    EXPECT_EQ(text.size(), 3u * 1024 * 1024 + 7);
    EXPECT_TRUE(text == content.substr(0, text.size()));
}

TEST(readWholeFile, readsZipMembers) {
    TemporaryDirectory directory;
    FileSystem::clearCache();
    const std::string zip = directory / "data.zip";
    const std::string big(100000, 'z');
    TarrowTest::writeZip(zip, {{"shaders/x.pix", "void main() {}\n"}, {"big.txt", big}, {"empty.txt", ""},
                               {"nul.bin", std::string("before\0after", 12)}});

    EXPECT_EQ(readWholeFile(zip + "/shaders/x.pix"), "void main() {}\n");
    EXPECT_EQ(readWholeFile(zip + "/shaders/X.PIX"), "void main() {}\n");
    EXPECT_EQ(readWholeFile(zip + "/big.txt"), big);
    EXPECT_EQ(readWholeFile(zip + "/empty.txt"), "");
    EXPECT_EQ(readWholeFile(zip + "/nul.bin"), "before");
    EXPECT_TRUE(FileSystem::usedFiles().contains(zip));
    EXPECT_TRUE(FileSystem::usedFiles().contains(zip + "/shaders/x.pix"));
}

TEST(readWholeFile, reportsEveryFailureWithTheFileItConcerns) {
    TemporaryDirectory directory;
    FileSystem::clearCache();
    const std::string zip = directory / "data.zip";
    // Stored, so the member's bytes can be found in the archive and damaged.
    TarrowTest::writeZip(zip, {{"good.txt", "fine"}, {"bad.txt", "DAMAGE-ME-PLEASE", true}});
    std::string bytes = TemporaryDirectory::read(zip);
    const size_t at = bytes.find("DAMAGE-ME-PLEASE");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'd';
    directory.write("damaged.zip", bytes);
    directory.write("broken.zip", "PK\x03\x04 and nothing else of an archive");
    std::filesystem::create_directory(directory / "folder");

    const std::string missing = directory / "missing.txt";
    EXPECT_EQ(readError(missing), missing + " not found");
    EXPECT_EQ(readError(zip + "/none.txt"), zip + "/none.txt not found");
    EXPECT_NE(readError(directory / "damaged.zip/bad.txt").find("\"bad.txt\" inside \"" + directory / "damaged.zip\""),
              std::string::npos)
        << readError(directory / "damaged.zip/bad.txt");
    EXPECT_NE(readError(directory / "folder").find("\"" + directory / "folder\""), std::string::npos)
        << readError(directory / "folder");
    EXPECT_EQ(readWholeFile(directory / "damaged.zip/good.txt"), "fine");

    // Listed a moment ago, gone now: the cache still says it exists.
    directory.write("vanishing.txt", "v");
    FileSystem::clearCache(directory.path());
    EXPECT_TRUE(FileSystem::exists(directory / "vanishing.txt"));
    std::filesystem::remove(directory / "vanishing.txt");
    EXPECT_EQ(readError(directory / "vanishing.txt"), "FileNotFound: File not found in readWholeFile: " + directory / "vanishing.txt");
}

TEST(generateFilenameBase, takesTheFirstFreeNumber) {
    TemporaryDirectory directory;
    FileSystem::clearCache();
    const std::string prefix = directory.path() + "/journal/";
    std::filesystem::create_directory(prefix);

    EXPECT_EQ(generateFilenameBase(prefix, "_app", "2013-05-02"), prefix + "2013-05-02_000_app");
    // Written through the file system, so the listing sees it at once.
    std::FILE* file = FileSystem::fopen(prefix + "2013-05-02_000_app.png", "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(generateFilenameBase(prefix, "_app", "2013-05-02"), prefix + "2013-05-02_001_app");

    // A file without an extension takes its number too; other days and names do not.
    for (const char* name : {"2013-05-02_001_app", "2013-05-03_002_app", "2013-05-02_002_other.png"}) {
        file = FileSystem::fopen(prefix + name, "wb");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    EXPECT_EQ(generateFilenameBase(prefix, "_app", "2013-05-02"), prefix + "2013-05-02_002_app");
    // Only files count: a folder of that name does not take the number.
    std::filesystem::create_directory(prefix + "2013-05-02_002_app");
    FileSystem::clearCache(prefix);
    EXPECT_EQ(generateFilenameBase(prefix, "_app", "2013-05-02"), prefix + "2013-05-02_002_app");
    EXPECT_EQ(generateFilenameBase(prefix, "_100%d", "2013-05-02"), prefix + "2013-05-02_000_100%d");

    // Without a date the local date of the moment is used, month and day in two digits, on
    // dates of one-digit and two-digit months and days alike.
    const struct {
        double localSeconds;
        const char* expected;
    } moments[] = {
        {1367496000.0, "2013-05-02_002_app"}, // 2013-05-02 12:00
        {1388534399.5, "2013-12-31_000_app"}, // half a second before the new year
        {1388534400.0, "2014-01-01_000_app"},
        {936835200.0, "1999-09-09_000_app"},
    };
    for (const auto& moment : moments) {
        TarrowTest::TestClock clock(moment.localSeconds, 0);
        TarrowTest::ScopedTestClock scoped(clock);
        EXPECT_EQ(generateFilenameBase(prefix, "_app"), prefix + moment.expected);
    }
}
