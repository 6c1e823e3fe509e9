// Path-name operations and the wildcard matcher, as tables of inputs and the texts they must give.
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/wildcardMatch.h>

#include <ScopedEnvironment.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace Tarrow;

namespace {

// Seeds the outputs with "stale" so the table shows parseFilename replacing them; the result reads
// root|dir,dir|base|ext, for example "c:/|games,data|font|fnt", and "" gives "|||" because the
// seeded directory and names are cleared.
std::string joinedParse(const std::string& path) {
    std::string root;
    Array<String> directories = {"stale"};
    std::string base = "stale";
    std::string ext = "stale";
    parseFilename(path, root, directories, base, ext);
    std::string joined = root + "|";
    for (int i = 0; i < directories.size(); ++i) {
        joined += (i > 0 ? "," : "") + directories[i];
    }
    return joined + "|" + base + "|" + ext;
}

// Expansion reports failures by throwing a std::string; prefixing it with "error: " lets error
// cases sit in the same table as normal results.
std::string expanded(const std::string& path) {
    try {
        return FilePath::expandEnvironmentVariables(path);
    } catch (const std::string& message) {
        return "error: " + message;
    }
}

// One table row: operation is a key into the operations map, second is used only by the two concat
// operations, and expected is the exact text.
struct PathCase {
    const char* operation;
    std::string input;
    std::string second;
    std::string expected;
};

} // namespace

TEST(FilePath, operationsGiveTheDocumentedTexts) {
    TarrowTest::ScopedEnvironment environment;
    // TARROW_PATH_TEST_DOLLAR holds a reference as its value, to show that an expanded value is
    // not expanded again; passing nullopt removes the UNSET variable.
    environment.set("TARROW_PATH_TEST_HOME", "/h")
        .set("TARROW_PATH_TEST_DOLLAR", "$TARROW_PATH_TEST_HOME")
        .set("TARROW_PATH_TEST_UNSET", std::nullopt);

    // Every operation is wrapped as a two-string function returning text, so booleans become
    // "root"/"no" or "yes"/"no" and one loop can check all rows; at() throws on a misspelled key.
    const std::map<std::string, std::function<std::string(const std::string&, const std::string&)>> operations = {
        {"expand", [](const std::string& a, const std::string&) { return expanded(a); }},
        {"canonicalize", [](const std::string& a, const std::string&) { return FilePath::canonicalize(a); }},
        {"concat", [](const std::string& a, const std::string& b) { return FilePath::concat(a, b); }},
        {"pathConcat", [](const std::string& a, const std::string& b) { return pathConcat(a, b); }},
        {"parent", [](const std::string& a, const std::string&) { return FilePath::parent(a); }},
        {"baseExt", [](const std::string& a, const std::string&) { return FilePath::baseExt(a); }},
        {"base", [](const std::string& a, const std::string&) { return FilePath::base(a); }},
        {"ext", [](const std::string& a, const std::string&) { return FilePath::ext(a); }},
        {"filenamePath", [](const std::string& a, const std::string&) { return filenamePath(a); }},
        {"filenameBaseExt", [](const std::string& a, const std::string&) { return filenameBaseExt(a); }},
        {"filenameBase", [](const std::string& a, const std::string&) { return filenameBase(a); }},
        {"isRoot", [](const std::string& a, const std::string&) { return std::string(FilePath::isRoot(a) ? "root" : "no"); }},
        {"removeTrailingSlash", [](const std::string& a, const std::string&) { return FilePath::removeTrailingSlash(a); }},
        {"wildcards", [](const std::string& a, const std::string&) { return std::string(FilePath::containsWildcards(a) ? "yes" : "no"); }},
        {"parse", [](const std::string& a, const std::string&) { return joinedParse(a); }},
        {"FilePath::parse", [](const std::string& a, const std::string&) {
             std::string root, base, ext;
             Array<String> directories;
             FilePath::parse(a, root, directories, base, ext);
             // This form reports only the directory count, so "c:\\x\\y.z" reads "c:\\|1|y|z".
             return root + "|" + std::to_string(directories.size()) + "|" + base + "|" + ext;
         }},
    };

    // Notable rows: a bare $NAME ends at a backslash, which is kept as is; "$()" drops to a lone
    // "$"; ext takes all text after the last dot even across a separator ("dir.d/file" gives
    // "d/file"), while parse gives that name no extension; base of ".hidden" is empty; parent and
    // removeTrailingSlash leave roots unchanged; a doubled slash inside a path keeps one slash on
    // the next directory name.
    const std::vector<PathCase> cases = {
        {"expand", "$(TARROW_PATH_TEST_HOME)/x", "", "/h/x"},
        {"expand", "$TARROW_PATH_TEST_HOME/x", "", "/h/x"},
        {"expand", "$TARROW_PATH_TEST_HOME\\x", "", "/h\\x"},
        {"expand", "a$(TARROW_PATH_TEST_HOME)b$(TARROW_PATH_TEST_HOME)", "", "a/hb/h"},
        {"expand", "a$/b", "", "a$/b"},
        {"expand", "a$", "", "a$"},
        {"expand", "$()x", "", "$x"},
        {"expand", "no/reference", "", "no/reference"},
        {"expand", "$TARROW_PATH_TEST_DOLLAR/x", "", "$TARROW_PATH_TEST_HOME/x"},
        {"expand", "a/$(X", "", "error: Missing close paren in environment variable in \"a/$(X\""},
        {"expand", "$(TARROW_PATH_TEST_UNSET)/y", "",
         "error: Environment variable \"TARROW_PATH_TEST_UNSET\" not defined for path \"$(TARROW_PATH_TEST_UNSET)/y\""},
        {"expand", "x/$TARROW_PATH_TEST_UNSET", "",
         "error: Environment variable \"TARROW_PATH_TEST_UNSET\" not defined for path \"x/$TARROW_PATH_TEST_UNSET\""},

        {"canonicalize", "a\\b\\c", "", "a/b/c"},
        {"concat", "c:", "x", "c:x"},
        {"concat", "a", "b", "a/b"},
        {"concat", "a/", "b", "a/b"},
        {"concat", "a\\", "b", "a\\b"},
        {"concat", "", "b", "b"},
        {"pathConcat", "dir", "file", "dir/file"},
        {"pathConcat", "c:/", "file", "c:/file"},

        {"parent", "a/b/c", "", "a/b/"},
        {"parent", "a/b/c/", "", "a/b/"},
        {"parent", "a\\b", "", "a\\"},
        {"parent", "c:/", "", "c:/"},
        {"parent", "c:x", "", "c:"},
        {"parent", "x", "", ""},
        {"parent", "/a", "", "/"},
        {"parent", "/", "", "/"},

        {"baseExt", "a/b.txt", "", "b.txt"},
        {"baseExt", "c:x.y", "", "x.y"},
        {"base", "dir/file.tar.gz", "", "file.tar"},
        {"base", "dir/.hidden", "", ""},
        {"base", "dir/plain", "", "plain"},
        {"ext", "dir.d/file", "", "d/file"},
        {"ext", "file", "", ""},
        {"filenamePath", "c:\\dir\\file.txt", "", "c:\\dir\\"},
        {"filenamePath", "a/b\\c", "", "a/b\\"},
        {"filenamePath", "c:x", "", "c:"},
        {"filenamePath", "x", "", ""},
        {"filenameBaseExt", "c:\\dir\\file.txt", "", "file.txt"},
        {"filenameBaseExt", "a/b\\c", "", "c"},
        {"filenameBaseExt", "x", "", "x"},
        {"filenameBase", "c:/games/font.fnt", "", "font"},

        {"isRoot", "c:", "", "root"},
        {"isRoot", "c:/", "", "root"},
        {"isRoot", "c:\\", "", "root"},
        {"isRoot", "//server", "", "root"},
        {"isRoot", "//server/", "", "root"},
        {"isRoot", "\\\\server", "", "root"},
        {"isRoot", "/", "", "root"},
        {"isRoot", "c:/x", "", "no"},
        {"isRoot", "//server/share", "", "no"},
        {"isRoot", "/a", "", "no"},
        {"isRoot", "x", "", "no"},
        {"isRoot", "", "", "no"},
        {"removeTrailingSlash", "a/b/", "", "a/b"},
        {"removeTrailingSlash", "a\\b\\", "", "a\\b"},
        {"removeTrailingSlash", "c:/", "", "c:/"},
        {"removeTrailingSlash", "//server/", "", "//server/"},
        {"removeTrailingSlash", "/", "", "/"},
        {"removeTrailingSlash", "a", "", "a"},
        {"wildcards", "dir/*.png", "", "yes"},
        {"wildcards", "dir/a?", "", "yes"},
        {"wildcards", "dir/a", "", "no"},

        {"parse", "c:/games/data/font.fnt", "", "c:/|games,data|font|fnt"},
        {"parse", "file.tar.gz", "", "||file.tar|gz"},
        {"parse", "c:foo.txt", "", "c:||foo|txt"},
        {"parse", "/a/b/", "", "/|a,b||"},
        {"parse", "dir.d/file", "", "|dir.d|file|"},
        {"parse", "dir.d\\file", "", "|dir.d|file|"},
        {"parse", "//server/share/x", "", "//|server,share|x|"},
        {"parse", "a//b/c", "", "|a,/b|c|"},
        {"parse", "", "", "|||"},
        {"FilePath::parse", "c:\\x\\y.z", "", "c:\\|1|y|z"},
    };

    for (const PathCase& c : cases) {
        // The message names the operation and both arguments, so a failing row can be found in the
        // table.
        EXPECT_EQ(operations.at(c.operation)(c.input, c.second), c.expected)
            << c.operation << "(\"" << c.input << "\", \"" << c.second << "\")";
    }
}

TEST(FilePath, aServerRootEndsAtItsNameOrTheSlashAfterIt) {
    // "//s/x" has a separator at index 3 followed by more text, so it is not a root; "//s/" and
    // "//s" end at the name or its slash.
    const struct {
        const char* path;
        bool root;
    } cases[] = {{"//s", true}, {"//s/", true}, {"//s/x", false}, {"//srv/x", false}, {"\\\\s\\x", false},
                 {"\\\\s\\", true}, {"//s\\x", false}, {"c:", true}, {"c:/", true}, {"c:/x", false},
                 // The search for the separator after the name starts at the fourth character.
                 {"///x", true}, {"\\\\\\x", true}, {"///x/", true}, {"///x/y", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(FilePath::isRoot(c.path), c.root) << c.path;
    }
}

TEST(fnmatch, followsTheWildcardRules) {
    struct WildcardCase {
        const char* pattern;
        const char* name;
        int flags;
        int expected;
    };
    // fnmatch returns 0 for a match and 1 for no match; this flag set is the one the file-listing
    // rows use.
    constexpr int listing = FNMATCH_NO_ESCAPE | FNMATCH_PATH_NAME | FNMATCH_PERIOD;
    constexpr int listingNoCase = listing | FNMATCH_CASE_FOLD;
    // Rows show that an unclosed bracket is matched as literal text, that a backslash escapes the
    // next character unless FNMATCH_NO_ESCAPE is set, that FNMATCH_PERIOD applies only at the
    // start of the name unless FNMATCH_PATH_NAME also applies it after each slash, that
    // FNMATCH_LEADING_DIRECTORY accepts a match ending at a slash, and that case folding joins
    // only letters.
    const std::vector<WildcardCase> cases = {
        {"*.txt", "a.txt", listing, 0},
        {"*.txt", "a.txt.bak", listing, 1},
        {"*", ".hidden", listing, 1},
        {"*", ".hidden", 0, 0},
        {".*", ".hidden", listing, 0},
        {"?hidden", ".hidden", listing, 1},
        {"[.]hidden", ".hidden", listing, 1},
        {"A*", "abc", listingNoCase, 0},
        {"A*", "abc", listing, 1},
        {"[A-C]x", "bx", listingNoCase, 0},
        {"[a-c]x", "bx", listing, 0},
        {"[a-c]x", "dx", listing, 1},
        {"[!a-c]x", "dx", listing, 0},
        {"[^a-c]x", "bx", listing, 1},
        {"[]a]", "]", 0, 0},
        {"[a-]", "-", 0, 0},
        {"[ab", "[ab", listing, 0},
        {"[ab", "a", listing, 1},
        {"x[", "x[", 0, 0},
        {"a?c", "abc", 0, 0},
        {"a?c", "ac", 0, 1},
        {"a?c", "a/c", FNMATCH_PATH_NAME, 1},
        {"a?c", "a/c", 0, 0},
        {"a[/]c", "a/c", FNMATCH_PATH_NAME, 1},
        {"*", "a/b", FNMATCH_PATH_NAME, 1},
        {"*", "a/b", 0, 0},
        {"*", "a/b", FNMATCH_PATH_NAME | FNMATCH_LEADING_DIRECTORY, 0},
        {"*/b", "a/b", FNMATCH_PATH_NAME, 0},
        {"*/b", "a/c", FNMATCH_PATH_NAME, 1},
        {"*b", "a/b", FNMATCH_PATH_NAME, 1},
        {"a/*", "a/.b", listing, 1},
        {"a/*", "a/.b", FNMATCH_PATH_NAME, 0},
        {"a", "a/b/c", FNMATCH_LEADING_DIRECTORY, 0},
        {"a", "ab", FNMATCH_LEADING_DIRECTORY, 1},
        {"a*b*c", "aXbYbZc", 0, 0},
        {"a*b*c", "aXbYbZ", 0, 1},
        {"\\*", "*", 0, 0},
        {"\\*", "x", 0, 1},
        {"\\*", "\\x", FNMATCH_NO_ESCAPE, 0},
        {"a\\", "a\\", 0, 0},
        {"[\\]]", "]", 0, 0},
        {"", "", 0, 0},
        {"", "a", 0, 1},
        {"**", "", 0, 0},
        // A range holds both its ends and nothing beyond them.
        {"[b-d]", "b", 0, 0},
        {"[b-d]", "d", 0, 0},
        {"[b-d]", "a", 0, 1},
        {"[b-d]", "e", 0, 1},
        {"[!b-d]", "b", 0, 1},
        {"[!b-d]", "d", 0, 1},
        {"[!b-d]", "e", 0, 0},
        {"[\\b-\\d]", "d", 0, 0},
        {"[a-\\c]", "b", 0, 0},
        {"[a-\\c]", "d", 0, 1},
        {"[b-\\", "b", 0, 1},
        {"[b-\\", "[b-\\", 0, 0},
        // Upper-case names against sets and letters: only case folding makes them meet, at both
        // ends of the alphabet, and nothing outside it is folded.
        {"[a-c]x", "Bx", 0, 1},
        {"[a-c]x", "Bx", FNMATCH_CASE_FOLD, 0},
        {"[a-c]x", "AX", FNMATCH_CASE_FOLD, 0},
        {"[a-c]x", "CX", FNMATCH_CASE_FOLD, 0},
        {"[a-c]x", "DX", FNMATCH_CASE_FOLD, 1},
        {"[!a-c]", "B", FNMATCH_CASE_FOLD, 1},
        {"[xyz]", "Z", FNMATCH_CASE_FOLD, 0},
        {"[XYZ]", "z", FNMATCH_CASE_FOLD, 0},
        {"[XYZ]", "z", 0, 1},
        {"a", "A", FNMATCH_CASE_FOLD, 0},
        {"z", "Z", FNMATCH_CASE_FOLD, 0},
        {"`", "@", FNMATCH_CASE_FOLD, 1},
        {"{", "[", FNMATCH_CASE_FOLD, 1},
        {"[`]", "@", FNMATCH_CASE_FOLD, 1},
        // Each flag alone, then together.
        {"*", ".a", FNMATCH_PERIOD, 1},
        {"?a", ".a", FNMATCH_PERIOD, 1},
        {"[.]a", ".a", FNMATCH_PERIOD, 1},
        {"x/*", "x/.a", FNMATCH_PERIOD, 0},
        {"x/?a", "x/.a", FNMATCH_PERIOD | FNMATCH_PATH_NAME, 1},
        {"x/[.]a", "x/.a", FNMATCH_PERIOD | FNMATCH_PATH_NAME, 1},
        {"x/.a", "x/.a", FNMATCH_PERIOD | FNMATCH_PATH_NAME, 0},
        {"x*", "x/y", FNMATCH_LEADING_DIRECTORY, 0},
        {"x*", "x/y", FNMATCH_PATH_NAME, 1},
        {"x", "x/y", FNMATCH_PATH_NAME | FNMATCH_LEADING_DIRECTORY, 0},
        {"x", "xy/z", FNMATCH_PATH_NAME | FNMATCH_LEADING_DIRECTORY, 1},
        {"\\?", "\\a", FNMATCH_NO_ESCAPE, 0},
        {"\\?", "?", 0, 0},
        {"\\?", "a", 0, 1},
        {"[\\]]", "\\]", FNMATCH_NO_ESCAPE, 0},
        {"[\\]]", "]", FNMATCH_NO_ESCAPE, 1},
        {"\\A*", "abc", FNMATCH_CASE_FOLD, 0},
        {"\\A*", "abc", FNMATCH_NO_ESCAPE | FNMATCH_CASE_FOLD, 1},
        {"*/*.TXT", "dir/a.txt", listingNoCase, 0},
        {"*/*.TXT", "dir/.txt", listingNoCase, 1},
        {"*/*.TXT", "dir/sub/a.txt", listingNoCase, 1},
        {"*/*.TXT", "dir/a.txt", listing, 1},
    };
    for (const WildcardCase& c : cases) {
        // The message gives pattern, name and flags, so a failing row can be found without
        // counting.
        EXPECT_EQ(fnmatch(c.pattern, c.name, c.flags), c.expected)
            << "pattern \"" << c.pattern << "\" name \"" << c.name << "\" flags " << c.flags;
    }
}

TEST(fnmatch, manyStarsDoNotRetryTheSameFailureExponentially) {
    // Without remembering failed positions this pattern would try about C(60, 20) splits of the name;
    // the suite's time limit catches that as a hang.
    std::string pattern;
    // The pattern is twenty "*a" pairs and a final "*b", 42 characters; against 60 a's with no b
    // every split fails, so only remembered failures keep the search short.
    for (int i = 0; i < 20; ++i) {
        pattern += "*a";
    }
    pattern += "*b";
    const std::string name(60, 'a');
    EXPECT_EQ(fnmatch(pattern.c_str(), name.c_str(), 0), 1);
    // Adding a final 'b' makes the same pattern match, so the pruning must not reject a real
    // match.
    EXPECT_EQ(fnmatch(pattern.c_str(), (name + "b").c_str(), 0), 0);
    // A long pattern mixing stars, question marks and unclosed brackets against a 30-character
    // name must also finish with no match.
    EXPECT_EQ(fnmatch("*?*??*[[[x", "abcdefghijklmnopqrstuvwxyz[[[y", 7), 1);
}
