// The prompt's text form driven through streams, and the form nobody can answer.
#include <Tarrow/core/prompt.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarrow;

namespace {

// Each expected output starts and ends with this rule, so the text prompt frames its whole
// exchange between two copies of it.
const std::string RULE = "\n___________________________________________________\n";

// One table row: the choices, the keys fed in as the input stream, the answer the prompt must
// return and the full text it must write.
struct TextCase {
    const char* name;
    std::vector<const char*> choices;
    std::string keys;
    int expected;
    std::string output;
};

} // namespace

// Each key is one character read as a digit. With no choice or one choice, any key answers 0. A
// key outside the offered range is refused and the menu is printed again. Input that runs out
// answers -1 right after the last "> ". In the "/0" row, '/' comes just before '0' in ASCII, so it
// reads as -1 and is refused.
TEST(prompt, textFormPrintsTheChoicesAndReadsOneKeyPerAnswer) {
    const std::vector<TextCase> cases = {
        {"no choices: any key", {}, "x", 0, RULE + "Title\nBody\nPress any key..." + RULE},
        {"one choice: any key", {"Ok"}, "q", 0, RULE + "Title\nBody\nPress any key for 'Ok'..." + RULE},
        {"three choices on one line, a bad key first",
         {"Reload", "Debug", "Exit"},
         "71",
         1,
         RULE + "Title\nBody\nChoose an option by number:\n  (0) Reload   (1) Debug   (2) Exit \n> " +
             "'7' is not a valid choice.\n  (0) Reload   (1) Debug   (2) Exit \n> 1" + RULE},
        {"four choices one per line",
         {"a", "b", "c", "d"},
         "3",
         3,
         RULE + "Title\nBody\nChoose an option by number:\n  (0) a\n  (1) b\n  (2) c\n  (3) d\n\n> 3" + RULE},
        {"keys below zero are refused too", {"a", "b"}, "/0", 0,
         RULE + "Title\nBody\nChoose an option by number:\n  (0) a   (1) b \n> '-1' is not a valid choice.\n" +
             "  (0) a   (1) b \n> 0" + RULE},
        {"input that ends answers -1", {"a", "b"}, "", -1,
         RULE + "Title\nBody\nChoose an option by number:\n  (0) a   (1) b \n> " + RULE},
    };
    for (const TextCase& c : cases) {
        std::istringstream keys(c.keys);
        std::ostringstream output;
        // The row is reached through a const reference, so data() gives const char* const*; the
        // cast fits the const char** parameter.
        const int answer = textPrompt("Title", "Body", const_cast<const char**>(c.choices.data()),
                                      int(c.choices.size()), keys, output);
        EXPECT_EQ(answer, c.expected) << c.name;
        EXPECT_EQ(output.str(), c.output) << c.name;
    }
}

TEST(prompt, textFormOffersOnlyTheFirstTenChoices) {
    // Every name is stored before any pointer is taken, because push_back may reallocate names and
    // move its strings, which would leave earlier c_str() pointers dangling.
    std::vector<std::string> names;
    std::vector<const char*> choices;
    for (int i = 0; i < 12; ++i) {
        names.push_back("choice" + std::to_string(i));
    }
    for (const std::string& name : names) {
        choices.push_back(name.c_str());
    }
    // ':' follows '9' in ASCII, so it reads as 10; only 0 to 9 are offered, so it is refused
    // before 9 is accepted.
    std::istringstream keys(":9");
    std::ostringstream output;
    EXPECT_EQ(textPrompt("T", "", choices.data(), int(choices.size()), keys, output), 9);
    EXPECT_NE(output.str().find("  (9) choice9\n"), std::string::npos);
    EXPECT_EQ(output.str().find("choice10"), std::string::npos);
    EXPECT_NE(output.str().find("'10' is not a valid choice."), std::string::npos);
}

TEST(prompt, nobodyToAskGivesMinusOneAtOnce) {
    // The value is copied at once because setenv may overwrite the string getenv returned; the
    // restore below uses the copy.
    const char* saved = std::getenv("TARROW_NONINTERACTIVE");
    const std::string savedValue = saved != nullptr ? saved : "";
    setenv("TARROW_NONINTERACTIVE", "1", 1);

    const char* choices[] = {"Debug", "Ignore", "Exit"};
    // Both the GUI form and the text form must return -1 without waiting for input, writing the
    // title and the message to standard error, one per line.
    for (bool useGui : {true, false}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(prompt("Assertion Failure", "x > 0 failed", choices, 3, useGui), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Assertion Failure\nx > 0 failed\n");
    }

    // Puts the variable back, or removes it if it was unset, so later tests see the environment as
    // it was.
    if (saved != nullptr) {
        setenv("TARROW_NONINTERACTIVE", savedValue.c_str(), 1);
    } else {
        unsetenv("TARROW_NONINTERACTIVE");
    }
}
