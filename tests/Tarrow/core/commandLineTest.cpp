// Command-line splitting and the entry that hands argc/argv to a program.
#include <Tarrow/core/commandLine.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarrow;

namespace {

// One row of the table: a label printed on failure, the raw command line, and the arguments it
// must split into, in order.
struct SplitCase {
    const char* name;
    std::string line;
    std::vector<std::string> arguments;
};

// Runs splitCommandLine in both of its modes and returns the arguments as strings. With a null
// argv it only counts, and the text must come back byte for byte unchanged. With an argv it fills
// count pointers into the text and puts a null after them. The buffer ends in a nul because
// splitCommandLine takes a C string.
std::vector<std::string> split(const std::string& line) {
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    std::vector<char> original = text;

    const int count = splitCommandLine(text.data(), nullptr);
    EXPECT_EQ(text, original) << "counting must not change the text";

    // Every slot starts as the non-null marker 1, so the later check on argv[count] proves that
    // the call wrote the terminating null itself rather than finding one already there.
    std::vector<char*> argv(size_t(count) + 1, reinterpret_cast<char*>(1));
    EXPECT_EQ(splitCommandLine(text.data(), argv.data()), count);
    EXPECT_EQ(argv[size_t(count)], nullptr);

    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) {
        // The pointers point into text, which is still alive here; each string copies its argument
        // before text goes out of scope.
        result.emplace_back(argv[size_t(i)]);
    }
    return result;
}

} // namespace

// The cases cover these rules: blanks, tabs and runs of them separate arguments; a quote opens a
// group only at the start of an argument; a backslash is literal; "" is one empty argument; a lone
// quote at the end yields nothing; and an unterminated quote runs to the end of the line.
TEST(splitCommandLine, followsTheQuotingRules) {
    const std::vector<SplitCase> cases = {
        {"plain words", "prog.exe a b", {"prog.exe", "a", "b"}},
        {"quoted path and argument keep inner blanks",
         "\"C:\\Program Files\\prog.exe\" \"two words\" plain",
         {"C:\\Program Files\\prog.exe", "two words", "plain"}},
        {"text after a closing quote starts a new argument", "\"quoted\"next", {"quoted", "next"}},
        {"quote inside a plain word is ordinary", "ab\"cd", {"ab\"cd"}},
        {"backslash is no escape", "a\\\"b c", {"a\\\"b", "c"}},
        {"two quotes give one empty argument", "\"\"", {""}},
        {"two quotes between words", "a \"\" b", {"a", "", "b"}},
        {"lone quote at the end gives nothing", "a \"", {"a"}},
        {"tabs and runs of blanks are one separator", "a \t  b\t\tc", {"a", "b", "c"}},
        {"trailing white space gives no empty argument", "a b   ", {"a", "b"}},
        {"single trailing blank", "a ", {"a"}},
        {"unterminated quote runs to the end", "a \"b c", {"a", "b c"}},
        {"all white space", " \t\r\n\v\f", {}},
        {"empty", "", {}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(split(c.line), c.arguments) << c.name;
    }
}

TEST(commandLineMain, passesArgumentsAndResult) {
    // The lambda captures nothing, so it passes results out through statics, which it can reach
    // without capturing them.
    static std::vector<std::string> seen;
    static bool nullTerminated = false;
    seen.clear();
    const int result = commandLineMain("\"my prog\" -x \"y z\"", [](int argc, char** argv) {
        for (int i = 0; i < argc; ++i) {
            seen.emplace_back(argv[i]);
        }
        // Reads argv[argc] to show that the list ends with a null, as the argv of a C main does.
        nullTerminated = (argv[argc] == nullptr);
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(seen, (std::vector<std::string>{"my prog", "-x", "y z"}));
    EXPECT_TRUE(nullTerminated);
}

TEST(commandLineMain, emptyLineGivesNoArguments) {
    static int seenCount = -1;
    static bool firstIsNull = false;
    // A line of blanks gives argc 0, yet argv is still valid and argv[0] is null; the callback's
    // return value 7 passes through unchanged.
    EXPECT_EQ(commandLineMain("   ", [](int argc, char** argv) {
        seenCount = argc;
        firstIsNull = (argv[0] == nullptr);
        return 7;
    }), 7);
    EXPECT_EQ(seenCount, 0);
    EXPECT_TRUE(firstIsNull);
}

TEST(commandLineMain, processCommandLineRoundTripsThisProcess) {
    // The test binary itself was started with no blanks in its path; argument 0 must come back.
    static std::string first;
    // This overload takes no line and uses the running process's own command line. Only argument 0
    // is checked, against the test binary's name.
    commandLineMain([](int argc, char** argv) {
        first = (argc > 0) ? argv[0] : "";
        return 0;
    });
    EXPECT_FALSE(first.empty());
    EXPECT_NE(first.find("TarrowTests"), std::string::npos) << first;
}
