// The text writer: line ends, indentation, word wrap, escaping and committing to files.
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/TextOutput.h>

#include <TemporaryDirectory.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace Tarrow;
using TarrowTest::TemporaryDirectory;

namespace {

// Builds Settings with LF line ends so expected texts can use plain "\n". Default Settings write
// "\r\n", as the last check in translatesLineEnds shows.
TextOutput::Settings lf(int columns, TextOutput::Settings::WrapMode mode, int indentSpaces = 4) {
    TextOutput::Settings settings;
    settings.lineEnds = TextOutput::Settings::LF;
    settings.columns = columns;
    settings.wrapMode = mode;
    settings.indentSpaces = indentSpaces;
    return settings;
}

// Splits on '\n' with getline. A final line without '\n' is still returned, and a text that ends
// in '\n' yields no empty last line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        result.push_back(line);
    }
    return result;
}

} // namespace

// With translation on, a lone "\n" becomes the chosen line end and an existing "\r\n" counts as
// one line end, so CRLF never becomes "\r\r\n" and LF turns it into "\n". A lone "\r" is left
// alone. With translation off the text passes through unchanged.
TEST(TextOutput, translatesLineEnds) {
    struct Case {
        TextOutput::Settings::LineEnds lineEnds;
        bool translate;
        std::string format;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {TextOutput::Settings::CRLF, true, "a\nb", "a\r\nb"},
        {TextOutput::Settings::LF, true, "a\nb", "a\nb"},
        {TextOutput::Settings::CRLF, false, "a\nb", "a\nb"},
        {TextOutput::Settings::LF, true, "a\r\nb\rc", "a\nb\rc"},
        {TextOutput::Settings::CRLF, true, "a\r\nb\n\n", "a\r\nb\r\n\r\n"},
    };
    for (const Case& c : cases) {
        TextOutput::Settings settings;
        settings.lineEnds = c.lineEnds;
        settings.translateNewlines = c.translate;
        TextOutput output(settings);
        output.printf("%s", c.format.c_str());
        EXPECT_EQ(output.commitString(), c.expected) << c.format;
    }

    TextOutput output;
    output.printf("x");
    output.writeNewline();
    EXPECT_EQ(output.commitString(), "x\r\n");
}

// Indentation is added at the start of each line that follows a line end, at indentSpaces per
// level: two levels give 8 spaces and one level gives 4. The third popIndent, past the two pushes,
// leaves "none" with no indentation.
TEST(TextOutput, indentsNewLines) {
    TextOutput output(lf(80, TextOutput::Settings::SOFT_WRAP));
    output.printf("top\n");
    output.pushIndent();
    output.pushIndent();
    output.printf("deep\nalso\n");
    output.popIndent();
    output.printf("one");
    output.popIndent();
    output.popIndent();
    output.printf("\nnone");
    EXPECT_EQ(output.commitString(), "top\n        deep\n        also\n    one\nnone");

    // The indentation never reaches the line's width.
    TextOutput narrow(lf(6, TextOutput::Settings::NO_WRAP));
    narrow.pushIndent();
    narrow.pushIndent();
    narrow.printf("x");
    EXPECT_EQ(narrow.commitString(), "     x");
}

// Values and symbols are separated by single spaces, and an empty symbol writes nothing.
// deleteSpace removes a trailing space and returns true; it returns false when the last byte is
// the closing quote. writeString quotes its text and escapes quote, tab, backslash, "\n", "\r" and
// NUL (as "\0").
TEST(TextOutput, writesValuesAndSymbols) {
    TextOutput output(lf(80, TextOutput::Settings::SOFT_WRAP));
    output.writeNumber(0.5);
    output.writeNumber(3);
    output.writeSymbol("");
    output.writeSymbol('(');
    output.writeBoolean(true);
    output.writeSymbols("a", "", "b");
    EXPECT_TRUE(output.deleteSpace());
    output.writeString("q\"\t\\\n\r");
    EXPECT_FALSE(output.deleteSpace());
    EXPECT_EQ(output.commitString(), "0.5 3 ( true a b\"q\\\"\\t\\\\\\n\\r\"");

    TextOutput::Settings yesNo;
    yesNo.trueText = "yes";
    yesNo.falseText = "no";
    TextOutput custom(yesNo);
    custom.writeBoolean(false);
    custom.writeString(std::string("a\0b", 3));
    EXPECT_EQ(custom.commitString(), "no \"a\\0b\"");
}

// Under soft wrap every line stays within 20 bytes and no finished line ends in a space. Rejoining
// the lines with single spaces gives back the sentence, so each break takes the place of one
// space.
TEST(TextOutput, softWrapBreaksAtSpacesAndKeepsLongWordsWhole) {
    const std::string sentence = "the quick brown fox jumps over the lazy dog and keeps running far away";
    TextOutput output(lf(20, TextOutput::Settings::SOFT_WRAP));
    std::istringstream words(sentence);
    for (std::string word; words >> word;) {
        output.printf("%s ", word.c_str());
    }
    const std::string text = output.commitString();
    const std::vector<std::string> broken = linesOf(text);
    ASSERT_GE(broken.size(), 4u);
    std::string rejoined;
    for (size_t i = 0; i < broken.size(); ++i) {
        EXPECT_LE(broken[i].size(), 20u) << broken[i];
        // Only the unfinished last line may end in the space its last word was written with.
        if (i + 1 < broken.size()) {
            EXPECT_NE(broken[i].back(), ' ') << broken[i];
        }
        rejoined += (rejoined.empty() ? "" : " ") + broken[i];
    }
    EXPECT_EQ(rejoined, sentence + " ");

    // A 30-byte word stays whole under soft wrap. Hard wrap cuts it after 19 bytes, one less than
    // the column count.
    const std::string word(30, 'w');
    TextOutput soft(lf(20, TextOutput::Settings::SOFT_WRAP));
    soft.printf("%s", word.c_str());
    EXPECT_EQ(soft.commitString(), word);

    TextOutput hard(lf(20, TextOutput::Settings::HARD_WRAP));
    hard.printf("%s", word.c_str());
    EXPECT_EQ(hard.commitString(), word.substr(0, 19) + "\n" + word.substr(19));

    // Indented lines wrap once they hold columns - 2 x indentation bytes; the moved word is indented.
    TextOutput indented(lf(20, TextOutput::Settings::SOFT_WRAP, 2));
    // Each printf ends in the space that joins the next word, and "dddd" goes to a new line
    // indented by 2 spaces, leaving the previous line as "  aaaa bbbb cccc" with no trailing
    // space.
    indented.pushIndent();
    for (const char* word : {"aaaa ", "bbbb ", "cccc ", "dddd"}) {
        indented.printf("%s", word);
    }
    EXPECT_EQ(indented.commitString(), "  aaaa bbbb cccc\n  dddd");
}

TEST(TextOutput, quotedTextIsNotBroken) {
    const std::string longText = "a quoted text with many spaces that is longer than the line";
    // Even hard wrap does not cut text written by writeString. The quoted string runs past 20
    // columns, and the break comes after its closing quote, replacing the space before "after".
    TextOutput output(lf(20, TextOutput::Settings::HARD_WRAP));
    output.printf("x ");
    output.writeString(longText);
    output.printf(" after");
    EXPECT_EQ(output.commitString(), "x \"" + longText + "\"\nafter");

    // Text that carries its own quotes through printf is not broken inside them either.
    TextOutput printed(lf(20, TextOutput::Settings::SOFT_WRAP));
    // The quoted part is 25 bytes with its quotes, past the 20-byte width. The breaks fall at the
    // spaces just before and just after it, never inside it.
    printed.printf("key = \"%s\" next", "one two three four five");
    EXPECT_EQ(printed.commitString(), "key =\n\"one two three four five\"\nnext");

    // A quote opened by a symbol keeps the words after it together until it closes.
    TextOutput opened(lf(12, TextOutput::Settings::SOFT_WRAP));
    opened.writeSymbol("\"open");
    opened.printf("a b c d\" e f g h");
    EXPECT_EQ(opened.commitString(), "\"open a b c d\"\ne f g h");

    // wrapInsideQuotes allows breaks inside a written string, so every line, including parts of
    // the string, fits in 20 bytes.
    TextOutput::Settings inside = lf(20, TextOutput::Settings::SOFT_WRAP);
    inside.wrapInsideQuotes = true;
    TextOutput broken(inside);
    broken.writeString("one two three four five");
    for (const std::string& line : linesOf(broken.commitString())) {
        EXPECT_LE(line.size(), 20u) << line;
    }
}

TEST(TextOutput, commitCreatesFoldersAndReportsFailure) {
    TemporaryDirectory directory;
    FileSystem::clearCache();
    const std::string path = directory / "out/sub/file.txt";
    // commit creates the missing folders "out/sub" on the way to the file. A file output uses the
    // default "\r\n" line ends. A later commit, here commit(false), rewrites the file with all
    // text written so far, not only the text added since.
    TextOutput output(path);
    output.printf("one\ntwo");
    output.commit();
    EXPECT_EQ(TemporaryDirectory::read(path), "one\r\ntwo");
    EXPECT_TRUE(FileSystem::exists(path));
    output.printf("\nthree");
    output.commit(false);
    EXPECT_EQ(TemporaryDirectory::read(path), "one\r\ntwo\r\nthree");

    // A folder where the file should go, and a folder that cannot be created under a file.
    directory.write("plain", "x");
    // Each failing commit must throw a std::string whose message contains the target path. Both
    // cases fail: a folder already stands at the file's path, or the path needs a folder under an
    // existing file.
    for (const std::string& target : {directory / "out/sub", directory / "plain/file.txt"}) {
        TextOutput failing(target);
        failing.printf("lost?");
        try {
            failing.commit();
            ADD_FAILURE() << "commit to " << target << " reported no failure";
        } catch (const std::string& message) {
            EXPECT_NE(message.find(target), std::string::npos) << message;
        }
    }
}
