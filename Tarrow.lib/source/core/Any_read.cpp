// Reading the Any text format: the grammar over TextInput's tokens, comments, names and includes.
#include <Tarrow/core/Any.h>

#include "AnyData.h"
#include "core/pathComponents.h"

#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/TextInput.h>

#include <utility>

namespace Tarrow {

namespace {

// Deeper text is rejected rather than allowed to exhaust the stack; real files nest a handful deep.
constexpr int maximumNesting = 1000;
constexpr int maximumIncludeDepth = 32;

// The files being read on this thread, outermost first: including one of them again would recurse forever.
thread_local Array<String> s_filesBeingRead;

/**
 Where a name that is not beside the including file is looked for: the engine's data-file search.
 A miss without an error gives the name back unchanged.
*/
String findDataFile(const String& name, bool errorIfNotFound) {
    const String found = System::findDataFile(name, errorIfNotFound, false);
    return found.empty() ? name : found;
}

TextInput::Settings readerSettings() {
    TextInput::Settings settings;
    settings.blockComments = true;
    settings.lineComments = true;
    settings.commentTokens = true;
    settings.singleQuoteStrings = false;
    settings.hashSpecials = true;
    settings.caseSensitive = false;
    return settings;
}

bool isSymbol(const Token& token, const char* text) {
    return token.type() == Token::SYMBOL && token.string() == text;
}

bool beginsWithByte(const Token& token, char byte) {
    return token.type() == Token::SYMBOL && !token.string().empty() && token.string()[0] == byte;
}

bool beginsWithOpening(const Token& token) {
    return beginsWithByte(token, '(') || beginsWithByte(token, '[') || beginsWithByte(token, '{');
}

bool beginsWithClosing(const Token& token) {
    return beginsWithByte(token, ')') || beginsWithByte(token, ']') || beginsWithByte(token, '}');
}

bool isNilWord(const String& text) {
    return text == "None" ||
           (text.size() == 3 && (text[0] == 'n' || text[0] == 'N') && (text[1] == 'i' || text[1] == 'I') &&
            (text[2] == 'l' || text[2] == 'L'));
}

} // namespace

/** The recursive-descent reader; one per top-level read. */
class Any::Reader {
public:
    explicit Reader(TextInput& input) : m_input(input), m_file(internSourceFilename(input.filename())) {}

    /** Reads a value starting at token into value; token becomes the token after it. */
    void readValue(Any& value, Token& token, int depth);

private:
    [[noreturn]] void fail(const Token& token, const char* message) const {
        throw ParseError(m_input.filename(), token.line(), token.character(), message);
    }

    String readComments(Token& token);
    String readName(Token& token);
    Type containerType(char closing);
    void readContainer(Any& value, Token& token, int depth);
    void readElements(Any& value, Token& token, int depth, char closing);
    void checkSeparator(Token& token);
    void setSource(Any& value, const Token& token) const;
    void readInclude(Any& value, Token& token, const String& comment);

    /** Moves the elements read since base into the array, in one block of their exact size. */
    void takeElements(Array<Any>& array, size_t base);

    TextInput& m_input;
    /** The input's name, interned once for every value read. */
    const String* m_file;
    /**
     The elements of the arrays being read, innermost last. An array's elements wait here until
     its closing bracket and then move into a block of exactly their number, so a Vector3 read
     from text costs three elements, not the ten an append-grown array would hold.
    */
    Array<Any> m_elements;
};

void Any::Reader::setSource(Any& value, const Token& token) const {
    // Numbers, booleans and nil keep their position in the value itself and need no data.
    if (value.m_data != nullptr) {
        value.m_data->setSource(m_file, token.line(), token.character());
    } else {
        value.m_sourceFile = m_file;
        value.m_sourceLine = token.line();
        value.m_sourceCharacter = token.character();
    }
}

String Any::Reader::readComments(Token& token) {
    String text;
    while (token.type() == Token::COMMENT) {
        text += trimWhitespace(token.string());
        m_input.read(token);
        text += '\n';
        while (token.type() == Token::NEWLINE) {
            text += '\n';
            m_input.read(token);
        }
    }
    return trimWhitespace(text);
}

String Any::Reader::readName(Token& token) {
    // A name begins with a word. A run that begins with any other symbol and reaches no bracket
    // is a stray symbol where a value belongs ("x = = 1"): that symbol is the fault, not the
    // token after it.
    const Token first = token;
    String name;
    while (!beginsWithOpening(token)) {
        name += token.string();
        m_input.readSignificant(token);
        if (token.type() != Token::SYMBOL) {
            fail(isValidIdentifier(first.string()) ? token : first, "Expected symbol while parsing Any");
        }
    }
    return name;
}

Any::Type Any::Reader::containerType(char closing) {
    // At most two significant tokens are looked at; all are put back in the order they were read.
    // Only comments come between the two, so the tokens go back moved, without copies of their text.
    // The two are read straight into room on the stack; the comments between them, rare, go to the overflow.
    constexpr int kept = 2;
    Token seen[kept];
    int count = 0;
    Type type = ARRAY;
    int significant = 0;
    Array<Token> overflow;
    for (;;) {
        Token& token = (count < kept) ? seen[count] : overflow.next();
        m_input.read(token);
        const bool isComment = token.type() == Token::COMMENT;
        ++significant;
        if (isComment) {
            --significant;
        } else if (isSymbol(token, "=") || isSymbol(token, ":")) {
            type = TABLE;
        } else if (significant == 1 && beginsWithByte(token, closing)) {
            type = EMPTY_CONTAINER;
        }
        ++count;
        if (!isComment && (type != ARRAY || significant == 2)) {
            break;
        }
    }
    for (int i = count - 1; i >= 0; --i) {
        m_input.push(std::move(i < kept ? seen[i] : overflow[size_t(i - kept)]));
    }
    return type;
}

void Any::Reader::readValue(Any& value, Token& token, int depth) {
    value.release();
    value.m_type = NIL;
    value.m_simpleValue.n = 0.0;
    value.m_sourceFile = nullptr;
    value.m_sourceLine = 0;
    value.m_sourceCharacter = 0;

    while (token.type() == Token::NEWLINE) {
        m_input.read(token);
    }
    String comment;
    if (token.type() == Token::COMMENT) {
        comment = readComments(token);
    }

    bool readsNext = true;
    switch (token.type()) {
    case Token::STRING:
        value.m_type = STRING;
        value.m_data = Data::create(STRING);
        std::get<String>(value.m_data->value) = token.string();
        setSource(value, token);
        break;
    case Token::NUMBER:
        value.m_type = NUMBER;
        value.m_simpleValue.n = token.number();
        setSource(value, token);
        break;
    case Token::BOOLEAN:
        value.m_type = BOOLEAN;
        value.m_simpleValue.b = token.boolean();
        setSource(value, token);
        break;
    case Token::END:
        fail(token, "File ended without a properly formed Any");
    case Token::SYMBOL: {
        const String& text = token.string();
        if (text == "#") {
            readInclude(value, token, comment);
            break;
        }
        if (isNilWord(text)) {
            setSource(value, token);
            break;
        }
        if (isValidIdentifier(text)) {
            const Token next = m_input.peek();
            if (!beginsWithOpening(next) && !isSymbol(next, "::")) {
                value.m_type = STRING;
                value.m_data = Data::create(STRING);
                std::get<String>(value.m_data->value) = text;
                setSource(value, token);
                break;
            }
        }
        if (depth >= maximumNesting) {
            fail(token, "Containers nested too deeply");
        }
        String name = readName(token);
        if (!beginsWithOpening(token)) {
            fail(token, "Malformed Any TABLE or ARRAY; must start with [, (, or {");
        }
        readContainer(value, token, depth + 1);
        if (!name.empty()) {
            value.m_data->name = std::move(name);
        }
        readsNext = false;
        break;
    }
    default:
        fail(token, "Unexpected token");
    }

    if (!comment.empty()) {
        value.ensureData();
        value.m_data->extra().comment = std::move(comment);
    }
    if (readsNext) {
        m_input.read(token);
    }
}

void Any::Reader::readContainer(Any& value, Token& token, int depth) {
    const char opening = token.string()[0];
    const char* bracket = (opening == '(') ? "()" : (opening == '[') ? "[]" : "{}";
    const char closing = bracket[1];

    const Type type = containerType(closing);
    value.m_type = type;
    value.m_data = Data::create(type, bracket);
    setSource(value, token);

    const size_t base = size_t(m_elements.size());
    if (type != TABLE) {
        try {
            readElements(value, token, depth, closing);
        } catch (...) {
            // A failed read leaves the container as far as it was filled.
            if (value.m_data->type == ARRAY) {
                takeElements(value.arrayValue(), base);
            }
            m_elements.resize(base, false);
            throw;
        }
        if (size_t(m_elements.size()) > base) {
            takeElements(value.arrayValue(), base);
        }
        return;
    }
    readElements(value, token, depth, closing);
}

void Any::Reader::takeElements(Array<Any>& array, size_t base) {
    const size_t count = size_t(m_elements.size()) - base;
    array.resize(count, false);
    for (size_t i = 0; i < count; ++i) {
        array[i] = std::move(m_elements[base + i]);
    }
    m_elements.resize(base, false);
}

void Any::Reader::readElements(Any& value, Token& token, int depth, char closing) {
    const Type type = value.m_data->type;
    m_input.read(token);
    while (!beginsWithByte(token, closing)) {
        String comment;
        if (token.type() == Token::COMMENT) {
            comment = readComments(token);
            if (beginsWithByte(token, closing)) {
                break;
            }
        }

        String key;
        if (type == TABLE) {
            if (token.type() != Token::SYMBOL && token.type() != Token::STRING) {
                fail(token, "Expected a name");
            }
            key = token.string();
            m_input.readSignificant(token);
            if (!isSymbol(token, "=") && !isSymbol(token, ":")) {
                fail(token, "Expected = or :");
            }
            m_input.read(token);
        }

        Any element;
        readValue(element, token, depth);
        if (!comment.empty()) {
            element.ensureData();
            String& elementComment = element.m_data->extra().comment;
            elementComment = trimWhitespace(comment + "\n" + elementComment);
        }

        if (type == TABLE) {
            value.tableValue().getCreate(key) = std::move(element);
        } else {
            m_elements.append(std::move(element));
        }

        checkSeparator(token);
        if (beginsWithByte(token, ',') || beginsWithByte(token, ';')) {
            value.m_data->separator = token.string()[0];
            m_input.read(token);
        }
    }
    m_input.read(token);
}

void Any::Reader::checkSeparator(Token& token) {
    if (beginsWithClosing(token)) {
        return;
    }
    while (!beginsWithByte(token, ',') && !beginsWithByte(token, ';')) {
        if (token.type() != Token::COMMENT && token.type() != Token::NEWLINE) {
            fail(token, "Expected a comma or close paren");
        }
        m_input.read(token);
        if (beginsWithClosing(token)) {
            return;
        }
    }
}

void Any::Reader::readInclude(Any& value, Token& token, const String& comment) {
    m_input.read(token);
    if (!isSymbol(token, "include")) {
        fail(token, "Expected 'include' pragma after '#'");
    }
    const Token includeToken = token;
    m_input.readSymbol("(");
    const String written = m_input.readString();

    String path = FileSystem::resolve(written, FilePath::parent(m_input.filename()));
    if (FileSystem::exists(path, true, false)) {
        path = FileSystem::realName(path);
    } else {
        path = findDataFile(written, true);
    }

    for (int i = 0; i < s_filesBeingRead.size(); ++i) {
        if (s_filesBeingRead[size_t(i)] == path) {
            fail(includeToken, ("Include cycle: \"" + path + "\" is already being read").c_str());
        }
    }
    if (s_filesBeingRead.size() >= maximumIncludeDepth) {
        fail(includeToken, "Includes nested too deeply");
    }
    value.load(path);

    value.ensureData();
    String& includeLine = value.m_data->extra().includeLine;
    includeLine.clear();
    if (!comment.empty()) {
        includeLine = format("\n/* %s */\n", comment.c_str());
    }
    includeLine += format("#include(\"%s\")", written.c_str());
    value.m_data->setSource(
        internSourceFilename(value.m_data->sourceFilename() + format(" [included from %s:%d(%d)]",
                                                                    m_input.filename().c_str(), includeToken.line(),
                                                                    includeToken.character())),
        value.m_data->sourceLine, value.m_data->sourceCharacter);
    m_input.readSymbol(")");
}

void Any::parse(const String& text) {
    beforeRead();
    TextInput input(TextInput::FROM_STRING, text, readerSettings());
    deserialize(input);
}

void Any::load(const String& filename) {
    beforeRead();
    // Without "." and ".." segments: the path names the file in every report of its values, and
    // it is the file the file system opens.
    const String path = resolveDotComponents(FileSystem::resolve(filename, FileSystem::currentDirectory()));
    s_filesBeingRead.append(path);
    try {
        TextInput input(path, readerSettings());
        deserialize(input);
    } catch (...) {
        s_filesBeingRead.resize(size_t(s_filesBeingRead.size() - 1));
        throw;
    }
    s_filesBeingRead.resize(size_t(s_filesBeingRead.size() - 1));
}

String Any::resolveStringAsFilename(bool errorIfNotFound) const {
    verifyType(STRING);
    const String& text = string();
    if (!text.empty() && text.front() == '<' && text.back() == '>') {
        return text;
    }
    const String directory = FilePath::parent(source().filename);
    const String path = FileSystem::resolve(text, directory);
    if (FileSystem::exists(path, true, false)) {
        return path;
    }
    return findDataFile(text, errorIfNotFound);
}

Any Any::fromString(const String& text) {
    Any value;
    value.parse(text);
    return value;
}

void Any::deserialize(TextInput& input) {
    beforeRead();
    Reader reader(input);
    Token token;
    input.read(token);
    reader.readValue(*this, token, 0);
    input.push(token);
}

} // namespace Tarrow
