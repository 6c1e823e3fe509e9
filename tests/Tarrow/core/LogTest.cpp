// The log file: header, banners, flushing, the common log and the fallbacks when the file cannot
// be created where asked.
#include <Tarrow/core/Log.h>

#include <ScopedEnvironment.h>
#include <TemporaryDirectory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarrow;
using TarrowTest::ScopedEnvironment;
using TarrowTest::TemporaryDirectory;

namespace {

// Splits text at each newline with std::getline, so a final newline adds no empty entry and a
// blank line becomes "". For example, "a\n\nb\n" gives {"a", "", "b"}.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        result.push_back(line);
    }
    return result;
}

// Each section banner starts with this run of 53 underscores, so the tests find the first
// occurrence to locate where the body begins.
const std::string RULE(53, '_');

/** "Start: " and the C library's date text, "Www Mmm dd hh:mm:ss yyyy" (the day padded with a blank). */
bool looksLikeStartLine(const std::string& line) {
    // In the shape, 'A' needs a letter, '9' needs a digit, '#' takes a blank or a digit (a
    // one-digit day comes out as " 5"), and any other character must match exactly. A line of a
    // different length fails before any character is checked.
    const std::string shape = "Start: AAA AAA #9 99:99:99 9999";
    if (line.size() != shape.size()) {
        return false;
    }
    for (size_t i = 0; i < shape.size(); ++i) {
        const char c = line[i];
        const char want = shape[i];
        // The casts to unsigned char keep isalpha and isdigit away from negative char values,
        // which they do not accept.
        const bool ok = (want == 'A') ? std::isalpha(static_cast<unsigned char>(c)) != 0
                      : (want == '9') ? std::isdigit(static_cast<unsigned char>(c)) != 0
                      : (want == '#') ? (c == ' ' || std::isdigit(static_cast<unsigned char>(c)) != 0)
                                      : c == want;
        if (!ok) {
            return false;
        }
    }
    return true;
}

/** Takes the common log away for the test, so that logs made here behave as the first one. */
class LogFile : public ::testing::Test {
protected:
    void SetUp() override { m_previous = Log::replaceCommon(nullptr); }
    // Puts the saved log back, so tests that run later see the same common log as before.
    void TearDown() override { Log::replaceCommon(m_previous); }

    // A fresh folder for each test, so the tests never read each other's log files.
    TemporaryDirectory directory;

private:
    Log* m_previous = nullptr;
};

} // namespace

// The header is three lines: the title, the Start line and a blank line. Each section is RULE, a
// blank line, the banner and another blank line. The destructor adds a Shutdown section and
// "Closing log file". Because print adds no newline, "a" and the printf text "7-x\n" join into
// "a7-x".
TEST_F(LogFile, headerBannersAndClosingSection) {
    const std::string path = directory / "a.log";
    {
        Log log(path);
        EXPECT_EQ(Log::common(), &log);
        EXPECT_EQ(log.openedFilename(), path);
        log.section("Frame");
        log.println("line");
        log.print("a");
        log.printf("%d-%s\n", 7, "x");
    }
    // With no common log installed, replaceCommon(nullptr) returns nullptr, which shows the
    // destroyed log unregistered itself.
    EXPECT_EQ(Log::replaceCommon(nullptr), nullptr) << "destroying the common log clears it";

    const std::string text = TemporaryDirectory::read(path);
    const std::vector<std::string> got = lines(text);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], "Application Log");
    EXPECT_TRUE(looksLikeStartLine(got[1])) << got[1];
    EXPECT_EQ(got[2], "");

    const size_t bodyStart = text.find(RULE);
    ASSERT_NE(bodyStart, std::string::npos);
    // Everything from the first rule onward is compared exactly. The header before it holds the
    // changing start time, so it is checked only line by line.
    EXPECT_EQ(text.substr(bodyStart), RULE + "\n\n    ###    Frame    ###\n\nline\na7-x\n" + RULE +
                                          "\n\n    ###    Shutdown    ###\n\nClosing log file\n");
}

// A second log built while another is common does not take over. Destroying it leaves the first
// log, and the first log's file name, in place.
TEST_F(LogFile, onlyTheFirstLogBecomesCommonAndAnotherLeavesItAlone) {
    Log first(directory / "first.log");
    {
        Log second(directory / "second.log");
        EXPECT_EQ(Log::common(), &first);
    }
    EXPECT_EQ(Log::common(), &first);
    EXPECT_EQ(Log::commonFilename(), directory / "first.log");
}

TEST_F(LogFile, unflushedWritesGoOutWithTheNextFlushingOne) {
    Log log(directory / "log.txt");
    // The file as it stands just after construction, with the header already on disk.
    const std::string before = TemporaryDirectory::read(log.filename());
    // logPrintfNoFlush and section both leave the file unchanged. The next flushing write,
    // logPrintf, brings out everything pending, in order, so "held 1\n" sits directly before the
    // section's rule.
    logPrintfNoFlush("held %d\n", 1);
    EXPECT_EQ(TemporaryDirectory::read(log.filename()), before);
    log.section("not flushed either");
    EXPECT_EQ(TemporaryDirectory::read(log.filename()), before);
    logPrintf("flushed %d\n", 2);
    const std::string after = TemporaryDirectory::read(log.filename());
    EXPECT_NE(after.find("held 1\n" + RULE), std::string::npos);
    EXPECT_TRUE(after.ends_with("flushed 2\n"));
}

// If the requested folder does not exist, the log opens the same base name in TEMP, then in
// TMPDIR. filename() keeps the requested path, while openedFilename() and commonFilename() report
// where the file was actually opened.
TEST_F(LogFile, fileThatCannotBeCreatedMovesToTheTemporaryFolder) {
    TemporaryDirectory temp;
    TemporaryDirectory tmpdir;
    struct Case {
        std::optional<std::string> temp;
        std::optional<std::string> tmpdir;
        std::string expectedFolder;
    };
    // A trailing slash on TEMP yields a single slash in the result. A TEMP that names a missing
    // folder falls through to TMPDIR.
    const std::vector<Case> cases = {
        {temp.path(), tmpdir.path(), temp.path()},
        {temp.path() + "/", std::nullopt, temp.path()},
        {std::nullopt, tmpdir.path(), tmpdir.path()},
        {temp.path() + "/missing", tmpdir.path(), tmpdir.path()},
    };
    for (const Case& c : cases) {
        ScopedEnvironment environment;
        environment.set("TEMP", c.temp).set("TMPDIR", c.tmpdir);
        const std::string expected = c.expectedFolder + "/moved.txt";
        // Cases 1 and 2 expect the same file, so any earlier copy is removed to make the read see
        // only this case's output.
        std::filesystem::remove(expected);
        {
            Log log(directory / "no such folder/deeper/moved.txt");
            EXPECT_EQ(log.filename(), directory / "no such folder/deeper/moved.txt");
            EXPECT_EQ(log.openedFilename(), expected);
            EXPECT_EQ(Log::commonFilename(), expected);
            log.println("kept");
        }
        const std::vector<std::string> got = lines(TemporaryDirectory::read(expected));
        // Index 3 is the first body line, after the title, the Start line and the blank line.
        ASSERT_GE(got.size(), 4u) << expected;
        EXPECT_EQ(got[0], "Application Log");
        EXPECT_EQ(got[3], "kept");
    }
}

// When no location can be opened, getFile() is null, openedFilename() is empty, and every later
// write, flushing or not, is dropped.
TEST_F(LogFile, logThatCannotBeOpenedAnywhereDropsItsEntries) {
    // A folder where the file should be cannot be opened for writing, even by root. The last
    // fallback is /tmp itself, so the blocking folder goes there too.
    const std::string name = "tarrow-blocked-" + std::filesystem::path(directory.path()).filename().string() + ".txt";
    // A folder with the file's name, both in TEMP/TMPDIR and in /tmp, makes each fallback open
    // fail.
    std::filesystem::create_directories(directory / name);
    const std::string inTmp = "/tmp/" + name;
    std::filesystem::create_directories(inTmp);
    {
        ScopedEnvironment environment;
        environment.set("TEMP", directory.path()).set("TMPDIR", directory.path());
        testing::internal::CaptureStderr();
        {
            Log log(directory / ("missing/" + name));
            EXPECT_EQ(log.getFile(), nullptr);
            EXPECT_EQ(log.openedFilename(), "");
            log.println("dropped");
            log.section("dropped");
            logPrintf("dropped %d", 1);
            logPrintfNoFlush("dropped %d", 2);
        }
        const std::string note = testing::internal::GetCapturedStderr();
        EXPECT_NE(note.find("missing/" + name), std::string::npos) << note;
        // The four dropped writes produce nothing on stderr. The only output is the single line
        // naming the requested path.
        EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), 1) << note;
    }
    // The blocking folder lies outside the temporary directory, so it has to be removed by hand.
    std::filesystem::remove_all(inTmp);
}
