// The shader preprocessor. Every expansion rebuilds the whole text and searches again from the
// start: shader sources are small, and this keeps nested and included pragmas simple.
#include <GLTarrow/gpu/ShaderPreprocessor.h>

#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/TextInput.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/core/fileUtils.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace Tarrow {

namespace {

const int knownVersions[] = {110, 120, 130, 140, 150, 330, 400, 410, 420, 430};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The '#' at position heads a pragma of that name (prefix match) outside any block comment.
bool isDirectiveAt(const String& name, const String& text, size_t position) {
    if (text[position] != '#') {
        return false;
    }
    // Walk back over blanks: the '#' must be the first non-blank character of its line, or of the
    // whole text.
    size_t before = position;
    while (before > 0 && isBlank(text[before - 1])) {
        --before;
    }
    if (before > 0 && text[before - 1] != '\n') {
        return false;
    }
    size_t after = position + 1;
    while (after < text.size() && isBlank(text[after])) {
        ++after;
    }
    // Compares only the length of name, so "line" also matches "#lines", a case
    // shiftLineDirectives sorts out itself.
    if (text.compare(after, name.size(), name) != 0) {
        return false;
    }
    const size_t lastOpen = (position >= 1) ? text.rfind("/*", position - 1) : String::npos;
    if (lastOpen == String::npos) {
        return true;
    }
    const size_t lastClose = (position >= 1) ? text.rfind("*/", position - 1) : String::npos;
    return lastClose != String::npos && lastClose > lastOpen;
}

// Scans backward one character at a time from position, clamped to the last index, and returns the
// index of the nearest #line at or before it; for empty text the start is -1 and the loop never
// runs.
int findLastLineDirective(const String& text, int position) {
    for (int p = std::min(position, int(text.size()) - 1); p >= 0; --p) {
        if (isDirectiveAt("line", text, size_t(p))) {
            return p;
        }
    }
    return -1;
}

// End of the line that starts at or contains position: the index of its newline, or the text size.
size_t endOfLine(const String& text, size_t position) {
    const size_t newline = text.find('\n', position);
    return (newline == String::npos) ? text.size() : newline;
}

// The line's text from position to its end, newline excluded.
String lineAt(const String& text, size_t position) {
    return text.substr(position, endOfLine(text, position) - position);
}

TextInput::Settings pragmaSettings(const String& sourceName) {
    TextInput::Settings settings;
    settings.sourceName = sourceName;
    return settings;
}

// The line and file index in force at position, from the nearest #line directive before it.
void lineAndFileAt(const String& text, int position, int& line, int& file) {
    // With no #line before position, lines are counted from the text start, all in file 0.
    const int directive = findLastLineDirective(text, position);
    if (directive < 0) {
        line = 1 + int(std::count(text.begin(), text.begin() + position, '\n'));
        file = 0;
        return;
    }
    // Only the directive's own line is parsed: "#", "line", the line number, then the file index.
    TextInput input(TextInput::FROM_STRING, lineAt(text, size_t(directive)), pragmaSettings("#line directive"));
    input.readSymbol("#");
    input.readSymbol("line");
    const int directiveLine = input.readInteger();
    file = input.readInteger();
    const size_t end = endOfLine(text, size_t(directive));
    int newlines = 0;
    for (size_t i = end + 1; i < size_t(position) && i < text.size(); ++i) {
        newlines += (text[i] == '\n') ? 1 : 0;
    }
    line = directiveLine + 1 + newlines;
}

// Adds delta to the line number of every #line directive of text.
void shiftLineDirectives(String& text, int delta) {
    // The search resumes at position + 1, and the '#' it found is kept by the replacement, so each
    // directive is shifted once.
    for (int position = ShaderPreprocessor::findDirective("line", text); position >= 0;
         position = ShaderPreprocessor::findDirective("line", text, position + 1)) {
        // Index just past the "line" name; the number starts after the blanks that follow it.
        const size_t afterName = text.find("line", size_t(position)) + 4;
        size_t cursor = afterName;
        while (cursor < text.size() && isBlank(text[cursor])) {
            ++cursor;
        }
        size_t end = cursor;
        // An optional minus sign is kept as part of the number, so negative line numbers are
        // shifted too.
        if (end < text.size() && text[end] == '-') {
            ++end;
        }
        const size_t digitsBegin = end;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            ++end;
        }
        // Nine digits at most keep std::stoi inside int range, so it cannot throw out_of_range.
        if (cursor == afterName || end == digitsBegin || end - digitsBegin > 9) {
            continue; // "#lines...", a #line without a number or one out of range: left as written
        }
        text.replace(cursor, end - cursor, format("%d", std::stoi(text.substr(cursor, end - cursor)) + delta));
    }
}

// From GLSL 3.30 on, "#line N" names the line after it N; before, N + 1. The preprocessor builds and
// reads its text by the older rule and renumbers once for a newer version, so every step agrees.
bool nextLineIsDirectiveLine(int glslVersion) { return glslVersion >= 330; }

// The first opening pragma and its matching closing one (-1 when unmatched); -1, -1 when none opens.
std::pair<int, int> findDirectiveBlock(const String& opening, const String& closing, const String& text) {
    // Depth counts nested openings. In "#for A … #for B … #endfor … #endfor" the inner #for raises
    // depth to 2, the first #endfor lowers it to 1, and the second closes the outer block, so the
    // outer pair is returned.
    const int open = ShaderPreprocessor::findDirective(opening, text, 0);
    if (open < 0) {
        return {-1, -1};
    }
    int depth = 1;
    int cursor = open + 1;
    while (true) {
        const int nextClose = ShaderPreprocessor::findDirective(closing, text, cursor);
        if (nextClose < 0) {
            return {open, -1};
        }
        const int nextOpen = ShaderPreprocessor::findDirective(opening, text, cursor);
        if (nextOpen >= 0 && nextOpen < nextClose) {
            ++depth;
            cursor = nextOpen + 1;
        } else {
            --depth;
            cursor = nextClose + 1;
            if (depth == 0) {
                return {open, nextClose};
            }
        }
    }
}

// Skips past each replacement so a replacement containing the pattern is not rescanned. The
// callers' patterns are "$(name)", never empty.
void replaceAll(String& text, const String& pattern, const String& replacement) {
    size_t position = 0;
    while ((position = text.find(pattern, position)) != String::npos) {
        text.replace(position, pattern.size(), replacement);
        position += replacement.size();
    }
}

// A loop block split around its pragmas; the pragma line includes its newline.
struct LoopSplit {
    // Text before the opening '#', ending with the newline or blanks that precede it.
    String before;
    String pragmaLine;
    String body;
    String after;
};

LoopSplit splitLoop(const String& code, int open, int close) {
    LoopSplit split;
    split.before = code.substr(0, size_t(open));
    const size_t pragmaEnd = std::min(endOfLine(code, size_t(open)) + 1, code.size());
    split.pragmaLine = code.substr(size_t(open), pragmaEnd - size_t(open));
    split.body = code.substr(pragmaEnd, size_t(close) - std::min(pragmaEnd, size_t(close)));
    const size_t closeEnd = endOfLine(code, size_t(close));
    split.after = (closeEnd < code.size()) ? code.substr(closeEnd + 1) : String();
    return split;
}

// A file index with no known name is reported as its number, such as "3".
String tableName(const Table<int, String>& fileIndexToName, int index) {
    const String* name = fileIndexToName.getPointer(index);
    return name ? *name : format("%d", index);
}

// The text of one #foreach value: every token up to the next "," or ")" joined without blanks.
String readForeachValue(TextInput& input) {
    // Tokens are joined without separators, so "x + 1" becomes "x+1". Reading stops before the ","
    // or ")", which stays for the caller to read.
    String value;
    while (true) {
        const Token token = input.peek();
        if (token.type() == Token::END ||
            (token.type() == Token::SYMBOL && (token.string() == "," || token.string() == ")"))) {
            return value;
        }
        value += input.read().string();
    }
}

} // namespace

// File index 0 is reserved for the inserted code's name, in both directions.
ShaderPreprocessor::ShaderPreprocessor(const Driver& driver, DataFileFinder dataFileFinder)
    : m_driver(driver), m_dataFileFinder(std::move(dataFileFinder)) {
    m_fileIndexToName.set(0, insertedCodeName);
    m_fileNameToIndex.set(insertedCodeName, 0);
}

int ShaderPreprocessor::findDirective(const String& name, const String& text, int start) {
    for (size_t p = text.find('#', size_t(std::max(start, 0))); p != String::npos; p = text.find('#', p + 1)) {
        if (isDirectiveAt(name, text, p)) {
            return int(p);
        }
    }
    return -1;
}

String ShaderPreprocessor::lineDirective(int line, const String& name) {
    bool created = false;
    int& index = m_fileNameToIndex.getCreate(name, created);
    if (created) {
        index = m_nextFileIndex++;
        m_fileIndexToName.set(index, name);
    }
    return format("#line %d %d\n", line - 1, index);
}

String ShaderPreprocessor::fileName(int index) const { return tableName(m_fileIndexToName, index); }

bool ShaderPreprocessor::preprocessStage(const String& directory, StageSource& stage, String& errorLog) {
    // Restores the mapping of index 0 to the inserted code's name before this stage's own names
    // are added.
    m_fileIndexToName.set(0, insertedCodeName);
    m_fileNameToIndex.set(insertedCodeName, 0);

    stage.code = lineDirective(1, stage.name) + stage.code;
    if (!expandIncludes(directory, stage.code, errorLog) || !expandForeach(stage.code, errorLog) ||
        !expandExpect(stage.code, errorLog)) {
        return false;
    }
    takeVersionLine(stage.code, stage.versionLine, stage.glslVersion);
    // Renumbering is done only once, at the end, because every earlier step writes and reads #line
    // by the older rule.
    if (nextLineIsDirectiveLine(stage.glslVersion)) {
        shiftLineDirectives(stage.code, 1);
    }
    stage.preamble = makePreamble();
    stage.code += "\n";
    return true;
}

bool ShaderPreprocessor::expandIncludes(const String& directory, String& code, String& errorLog) {
    // Each expansion remembers the span it inserted and its nesting depth, so that a file which
    // includes itself (directly or not) is stopped instead of growing the text for ever.
    struct Span {
        size_t begin;
        size_t end;
        int depth;
    };
    std::vector<Span> spans;
    Table<String, String> cache;
    bool success = true;

    for (int position = findDirective("include", code); position >= 0; position = findDirective("include", code)) {
        const size_t pragmaEnd = endOfLine(code, size_t(position));
        const String pragma = code.substr(size_t(position), pragmaEnd - size_t(position));

        int line = 0;
        int file = 0;
        lineAndFileAt(code, position, line, file);
        const String currentName = fileName(file);

        TextInput input(TextInput::FROM_STRING, pragma, pragmaSettings(format("%s(%d)", currentName.c_str(), line)));
        input.readSymbol("#");
        input.readSymbol("include");
        String resolved;
        // A symbol here is taken as the "<" of an angle-bracket name; anything else is read as a
        // quoted string.
        if (input.peek().type() == Token::SYMBOL) {
            const Token open = input.peek();
            input.readSymbol("<");
            const size_t nameStart = size_t(open.bytePosition()) + 1;
            const size_t nameEnd = pragma.find('>', nameStart);
            if (nameEnd == String::npos) {
                throw TextInput::WrongSymbol(input.settings().sourceName, line, int(pragma.size()), ">", "");
            }
            if (!m_dataFileFinder) {
                throw FileNotFound(pragma.substr(nameStart, nameEnd - nameStart), "No data directory is known");
            }
            resolved = m_dataFileFinder(pragma.substr(nameStart, nameEnd - nameStart));
        } else {
            // Relative quoted names are joined to the directory argument at every nesting level,
            // not to the including file's directory.
            resolved = FilePath::canonicalize(input.readString());
            if (!beginsWith(resolved, "/")) {
                resolved = pathConcat(directory, resolved);
            }
        }

        int depth = 1;
        for (const Span& span : spans) {
            if (span.begin <= size_t(position) && size_t(position) < span.end) {
                depth = std::max(depth, span.depth + 1);
            }
        }
        if (depth > maxIncludeDepth) {
            errorLog += format("%s(%d): #include of %s nested deeper than %d levels (an include cycle).\n",
                               currentName.c_str(), line, resolved.c_str(), maxIncludeDepth);
            return false;
        }

        bool created = false;
        // Each resolved path is read at most once per call. A missing file caches empty contents,
        // so later includes of it insert nothing and log no further error.
        String& contents = cache.getCreate(resolved, created);
        if (created) {
            try {
                contents = readWholeFile(resolved);
            } catch (...) {
                errorLog += format("%s(%d): #included file %s not found.\n", currentName.c_str(), line,
                                   resolved.c_str());
                success = false;
                contents.clear();
            }
        }
        String inserted = contents;
        // A final newline keeps the resuming #line on a line of its own.
        if (!inserted.empty() && inserted.back() != '\n') {
            inserted += "\n";
        }
        const String replacement = lineDirective(1, resolved) + inserted + lineDirective(line, currentName);
        code.replace(size_t(position), pragma.size(), replacement);

        const size_t growth = replacement.size() - pragma.size();
        for (Span& span : spans) {
            if (span.begin > size_t(position)) {
                span.begin += growth;
                span.end += growth;
            } else if (span.end > size_t(position)) {
                span.end += growth;
            }
        }
        // The new span covers the whole replacement, both #line directives included.
        spans.push_back({size_t(position), size_t(position) + replacement.size(), depth});
    }
    return success;
}

bool ShaderPreprocessor::expandForeach(String& code, String& errorLog) {
    while (true) {
        // Only the first, outermost block is expanded per pass. Blocks nested in its body are
        // copied and expanded by later passes.
        const auto [open, close] = findDirectiveBlock("foreach", "endforeach", code);
        if (open < 0) {
            return true;
        }
        int line = 0;
        int file = 0;
        lineAndFileAt(code, open, line, file);
        if (close < 0) {
            errorLog += format("%s(%d): No matching #endforeach found.\n", fileName(file).c_str(), line);
            return false;
        }
        const LoopSplit split = splitLoop(code, open, close);

        TextInput input(TextInput::FROM_STRING, split.pragmaLine,
                        pragmaSettings(format("%s(%d)", fileName(file).c_str(), line)));
        input.readSymbol("#");
        input.readSymbol("foreach");
        std::vector<String> variables;
        // The variables may be bare, as in "#foreach a, b in …", or parenthesised, as in "#foreach
        // (a, b) in …".
        const bool parenthesised = input.peek().type() == Token::SYMBOL && input.peek().string() == "(";
        if (parenthesised) {
            input.readSymbol("(");
        }
        variables.push_back(input.readSymbol());
        while (input.peek().type() == Token::SYMBOL && input.peek().string() == ",") {
            input.readSymbol(",");
            variables.push_back(input.readSymbol());
        }
        if (parenthesised) {
            input.readSymbol(")");
        }
        input.readSymbol("in");

        String copies;
        bool moreTuples = true;
        // Each value tuple must be parenthesised and give one value per variable, in order, as in
        // "(1, x), (2, y)".
        while (moreTuples) {
            input.readSymbol("(");
            String body = split.body;
            for (size_t i = 0; i < variables.size(); ++i) {
                if (i > 0) {
                    input.readSymbol(",");
                }
                replaceAll(body, "$(" + variables[i] + ")", readForeachValue(input));
            }
            input.readSymbol(")");
            // By the older rule, the directive numbers each copy's first line line + 1, which is
            // where the body began in the source.
            copies += format("#line %d %d\n", line, file) + body;
            moreTuples = input.peek().type() == Token::SYMBOL && input.peek().string() == ",";
            if (moreTuples) {
                input.readSymbol(",");
            }
        }

        // The added newlines keep the "#line" directives of the copies, and the text that follows,
        // at line starts.
        code = split.before + "\n" + copies + "\n" + split.after;
    }
}

bool ShaderPreprocessor::expandExpect(String& code, String& errorLog) {
    for (int position = findDirective("expect", code); position >= 0; position = findDirective("expect", code)) {
        int line = 0;
        int file = 0;
        lineAndFileAt(code, position, line, file);
        const size_t pragmaEnd = endOfLine(code, size_t(position));
        String name;
        String description;
        try {
            TextInput input(TextInput::FROM_STRING, code.substr(size_t(position), pragmaEnd - size_t(position)));
            input.readSymbol("#");
            input.readSymbol("expect");
            const Token nameToken = input.read();
            // A bare "#expect" with no name is reported as malformed, like any other token error.
            if (nameToken.type() == Token::END) {
                throw TextInput::WrongTokenType("", line, 0, Token::SYMBOL, Token::END);
            }
            name = nameToken.string();
            const Token descriptionToken = input.read();
            // A description is used only when the second token is a string. Any other token there
            // is ignored.
            if (descriptionToken.type() == Token::STRING) {
                description = ", " + descriptionToken.string();
            }
        } catch (const TextInput::TokenException&) {
            errorLog += format("%s(%d): Malformed expect pragma. Use #expect SYMBOL_NAME \"optional description\"\n",
                               fileName(file).c_str(), line);
            return false;
        }
        const String replacement = format("#line %d %d\n", line - 2, file) + format("#ifndef %s\n", name.c_str()) +
                                   format("#error Expected %s argument%s\n", name.c_str(), description.c_str()) +
                                   "#endif\n" + format("#line %d %d\n", line, file);
        code.replace(size_t(position), std::min(pragmaEnd + 1, code.size()) - size_t(position), replacement);
    }
    return true;
}

void ShaderPreprocessor::takeVersionLine(String& code, String& versionLine, int& version) const {
    version = 120;
    const int position = findDirective("version", code);
    if (position < 0) {
        versionLine = "#version 120\n";
        return;
    }
    const size_t pragmaEnd = endOfLine(code, size_t(position));
    const String written = code.substr(size_t(position), pragmaEnd - size_t(position));
    code.erase(size_t(position), written.size());

    struct Alternative {
        String text;
        int version = 0;
    };
    // Alternatives are separated by "or". The first keeps the word "version" and any profile word
    // such as "core" is kept in its alternative's text; the last number in an alternative sets its
    // version.
    std::vector<Alternative> alternatives(1);
    TextInput input(TextInput::FROM_STRING, written + "\n");
    input.readSymbol("#");
    for (Token token = input.read(); token.type() != Token::END; token = input.read()) {
        if (token.type() == Token::SYMBOL && token.string() == "or") {
            alternatives.push_back(Alternative());
            continue;
        }
        alternatives.back().text += token.string() + " ";
        if (token.type() == Token::NUMBER) {
            // "nan", "inf" and huge numbers are numbers too; none of them names a version.
            const double number = token.number();
            alternatives.back().version = number >= 0.0 && number < 100000.0 ? int(number) : 0;
        }
    }

    // Rounds the driver's float version, so 3.3f gives 329.99… + 0.5, which truncates to 330.
    const int driverVersion = int(m_driver.glslVersion * 100.0f + 0.5f);
    const Alternative* best = nullptr;
    for (const Alternative& alternative : alternatives) {
        const bool known = std::find(std::begin(knownVersions), std::end(knownVersions), alternative.version) !=
                           std::end(knownVersions);
        // Picks the highest listed version the driver supports. For "#version 410 or 330" with
        // driver 400, 410 is too high and 330 is chosen.
        if (known && alternative.version <= driverVersion && (!best || alternative.version > best->version)) {
            best = &alternative;
        }
    }
    if (!best) {
        // The line and version are set to the 120 default before the assertion.
        versionLine = "#version 120\n";
        alwaysAssert(false, format("Invalid version line in \"%s\"\n", written.c_str()));
        return;
    }
    // Only the first alternative's text begins with "version"; a later one gets "#version " in
    // front, giving "#version 330 \n" in the example.
    versionLine = (beginsWith(best->text, "version") ? "#" : "#version ") + best->text + "\n";
    version = best->version;
}

String ShaderPreprocessor::makePreamble() const {
    String preamble;
    switch (m_driver.vendorKind) {
    case VendorKind::ATI: preamble += "#define TARROW_ATI\n"; break;
    case VendorKind::NVIDIA: preamble += "#define TARROW_NVIDIA\n"; break;
    case VendorKind::MESA: preamble += "#define TARROW_MESA\n"; break;
    case VendorKind::OTHER: break;
    }
    preamble += "#define TARROW_LINUX\n";
    // Decided when this file is compiled, by the pointer size of the build.
    if (sizeof(void*) == 8) {
        preamble += "#define TARROW_64BIT\n";
    }
    // All the built-in uniform declarations sit on one line, so they add a single line to the
    // preamble.
    preamble += "uniform mat4x3 tarrow_WorldToObjectMatrix; uniform mat4x3 tarrow_ObjectToWorldMatrix; "
                "uniform mat4 tarrow_ProjectionMatrix; uniform mat3 tarrow_WorldToObjectNormalMatrix; "
                "uniform mat3 tarrow_ObjectToWorldNormalMatrix; uniform mat3 tarrow_ObjectToCameraNormalMatrix; "
                "uniform mat4x3 tarrow_ObjectToCameraMatrix; uniform mat3 tarrow_CameraToObjectNormalMatrix; "
                "uniform mat4x3 tarrow_WorldToCameraMatrix; uniform mat4x3 tarrow_CameraToWorldMatrix; "
                "uniform bool tarrow_InvertY; uniform mat4 tarrow_ModelViewProjectionMatrix; "
                "uniform mat3 tarrow_WorldToCameraNormalMatrix;";
    preamble += "\n";
    preamble += "// End of Tarrow::Shader inserted code\n";
    return preamble;
}

bool ShaderPreprocessor::resolveLoopBound(const String& tokenText, const MacroLookup& macros, int& value) {
    // Only the first token of the text is used.
    TextInput input(TextInput::FROM_STRING, tokenText);
    Token token = input.read();
    if (token.type() == Token::SYMBOL) {
        String macroValue;
        // A symbol counts only when the lookup exists and finds a macro, whose first token must
        // then be an integer. "N" with the macro N = "8" gives 8.
        if (!macros || !macros(token.string(), macroValue)) {
            return false;
        }
        TextInput macroInput(TextInput::FROM_STRING, macroValue);
        token = macroInput.read();
    }
    if (token.kind() != Token::Kind::INTEGER) {
        return false;
    }
    // The token's own value, so hexadecimal literals count; a bound past int is no usable bound.
    const double number = token.number();
    // The negated comparison also rejects NaN.
    if (!(number >= double(std::numeric_limits<int>::min()) && number <= double(std::numeric_limits<int>::max()))) {
        return false;
    }
    value = int(number);
    return true;
}

bool ShaderPreprocessor::processForPragmas(String& code, const MacroLookup& macros,
                                           const Table<int, String>& fileIndexToName, String& errorLog,
                                           int glslVersion) {
    if (findDirective("for", code) < 0) {
        return true;
    }
    const bool renumber = nextLineIsDirectiveLine(glslVersion);
    // The code comes in by the newer rule here. It is shifted back so that lineAndFileAt and the
    // copies' directives use the older rule, then shifted forward again, copies included.
    if (renumber) {
        shiftLineDirectives(code, -1);
    }
    const bool success = expandForPragmas(code, macros, fileIndexToName, errorLog);
    if (renumber) {
        shiftLineDirectives(code, 1);
    }
    return success;
}

bool ShaderPreprocessor::expandForPragmas(String& code, const MacroLookup& macros,
                                          const Table<int, String>& fileIndexToName, String& errorLog) {
    while (true) {
        const auto [open, close] = findDirectiveBlock("for", "endfor", code);
        if (open < 0) {
            return true;
        }
        int line = 0;
        int file = 0;
        lineAndFileAt(code, open, line, file);
        if (close < 0) {
            // Names come from the table passed in, not from this object's tables.
            errorLog += format("%s(%d): No matching #endfor found.\n", tableName(fileIndexToName, file).c_str(), line);
            return false;
        }
        const LoopSplit split = splitLoop(code, open, close);

        TextInput input(TextInput::FROM_STRING, split.pragmaLine,
                        pragmaSettings(format("%s(%d)", tableName(fileIndexToName, file).c_str(), line)));
        // Only the exact form "#for (int v = A; v < B; ++v)" is accepted, with the same variable
        // name in all three places.
        input.readSymbol("#");
        input.readSymbol("for");
        input.readSymbol("(");
        input.readSymbol("int");
        const String variable = input.readSymbol();
        input.readSymbol("=");
        const String startText = input.read().string();
        input.readSymbol(";");
        input.readSymbol(variable);
        input.readSymbol("<");
        const String endText = input.read().string();
        input.readSymbol(";");
        input.readSymbol("++");
        input.readSymbol(variable);
        input.readSymbol(")");

        String errors;
        int start = 0;
        int end = 0;
        // Bad bounds do not fail the call: an #error line is put into the text, the bound becomes
        // 0, and true is still returned.
        if (!resolveLoopBound(startText, macros, start)) {
            start = 0;
            errors += format("\n#error Ill-formed FOR pragma, unable to parse initializer (%s) into integer literal\n",
                             startText.c_str());
        }
        if (!resolveLoopBound(endText, macros, end)) {
            end = 0;
            errors += format("\n#error Ill-formed FOR pragma, unable to parse endValue (%s) into integer literal\n",
                             endText.c_str());
        }
        String copies;
        // A start not below end gives no copies. "#for (int i = 0; i < 3; ++i)" with body "x$(i)"
        // gives x0, x1 and x2, each after its own #line.
        for (int i = start; i < end; ++i) {
            String body = split.body;
            replaceAll(body, "$(" + variable + ")", format("%d", i));
            copies += format("#line %d %d\n", line, file) + body;
        }
        code = split.before + "\n" + errors + copies + "\n" + split.after;
    }
}

} // namespace Tarrow
