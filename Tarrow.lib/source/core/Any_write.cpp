// Writing the Any text format, and its JSON form, through TextOutput.
#include <Tarrow/core/Any.h>

#include "AnyData.h"

#include <Tarrow/core/TextOutput.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Tarrow {

namespace {

bool isLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

/**
 "%g" in the C locale, whatever locale the program runs in; a whole number up to 2^53 that the six
 digits would change (counts, seeds, sizes) is written with all its digits instead. Every number
 the six digits keep exactly is written as before, so saved files rewrite unchanged.
*/
String generalFormat(double value) {
    char buffer[64];
    std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
    // Below a million a whole number has at most six digits, so the short form is already exact.
    const double magnitude = std::fabs(value);
    if (magnitude >= 1.0e6 && magnitude <= 9007199254740992.0 && value == std::trunc(value)) {
        double reread = 0.0;
        std::from_chars(buffer, result.ptr, reread);
        if (reread != value) {
            result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 0);
        }
    }
    return String(buffer, result.ptr);
}

/** ASCII comparison ignoring case against an upper-case word. */
bool equalsIgnoringCase(const String& text, const char* upper) {
    size_t i = 0;
    for (; i < text.size() && upper[i] != '\0'; ++i) {
        const char c = text[i];
        if ((c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) != upper[i]) {
            return false;
        }
    }
    return i == text.size() && upper[i] == '\0';
}

/**
 A key is written bare only when the reader takes it back as one SYMBOL key: besides what
 needsQuotes rejects, "." and the pairs "->" and "::" split into several tokens, and the
 words true, false, nan and inf scan as values.
*/
bool keyNeedsQuotes(const String& key) {
    if (Any::needsQuotes(key)) {
        return true;
    }
    for (const char c : key) {
        if (!isLetter(static_cast<unsigned char>(c)) && !isDigit(static_cast<unsigned char>(c))) {
            return true;
        }
    }
    return equalsIgnoringCase(key, "TRUE") || equalsIgnoringCase(key, "FALSE") || key == "nan" || key == "inf";
}

/** Block comments do not nest: a "*" "/" inside the text would end the comment early. */
String commentText(const String& comment) {
    return stringReplaceAll(comment, "*/", "* /");
}

} // namespace

bool Any::needsQuotes(const String& text) {
    if (text.empty()) {
        return true;
    }
    const int first = static_cast<unsigned char>(text[0]);
    if (!isLetter(first) && first != '_') {
        return true;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const int c = static_cast<unsigned char>(text[i]);
        const int next = (i + 1 < text.size()) ? static_cast<unsigned char>(text[i + 1]) : -1;
        if ((c == '-' && next == '>') || (c == ':' && next == ':')) {
            ++i;
        } else if (!isDigit(c) && !isLetter(c) && c != '.') {
            return true;
        }
    }
    return false;
}

/** The writer's walk over a value; one per serialize call. */
class Any::Writer {
public:
    Writer(TextOutput& output, bool json, bool coerce) : m_output(output), m_json(json), m_coerce(coerce) {}

    void write(const Any& value) const;

private:
    /** Whether writing the value puts a line end into the text (the table writer then adds a blank line). */
    bool writesLineEnd(const Any& value) const;
    void writeNumber(double value) const;
    void writeArray(const Any& value) const;
    void writeTable(const Any& value) const;
    [[noreturn]] static void cannotCoerce(const char* message) { throw String(message); }

    TextOutput& m_output;
    bool m_json;
    bool m_coerce;
};

bool Any::Writer::writesLineEnd(const Any& value) const {
    const Data* data = value.m_data;
    if (data != nullptr && !data->includeLine.empty() && !m_json) {
        return data->includeLine.find('\n') != String::npos;
    }
    if (data != nullptr && !data->comment.empty() && !m_json) {
        return true;
    }
    switch (value.type()) {
    case TABLE:
        return true;
    case ARRAY: {
        const Array<Any>& elements = value.arrayValue();
        if (elements.size() == 0) {
            return false;
        }
        const Type first = elements[0].type();
        if (first == ARRAY || first == TABLE) {
            return true;
        }
        for (int i = 0; i < elements.size(); ++i) {
            if (writesLineEnd(elements[size_t(i)])) {
                return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

void Any::Writer::writeNumber(double value) const {
    if (std::isnan(value)) {
        if (m_json) {
            if (!m_coerce) {
                cannotCoerce("There is no way to represent NaN in JSON");
            }
            m_output.writeSymbol("null");
        } else {
            m_output.writeSymbol("nan");
        }
    } else if (std::isinf(value)) {
        if (m_json) {
            m_output.writeSymbol(value > 0 ? "1e10000" : "-1e10000");
        } else {
            m_output.writeSymbol(value > 0 ? "inf" : "-inf");
        }
    } else {
        m_output.writeSymbol(generalFormat(value));
    }
}

void Any::Writer::write(const Any& value) const {
    value.beforeRead();
    const Data* data = value.m_data;
    if (data != nullptr && !data->includeLine.empty()) {
        if (!m_json) {
            m_output.printf("%s", data->includeLine.c_str());
            return;
        }
        if (!m_coerce) {
            cannotCoerce("Could not coerce to JSON");
        }
    }
    if (data != nullptr && !data->comment.empty()) {
        if (!m_json) {
            m_output.printf("\n/* %s */\n", commentText(data->comment).c_str());
        } else if (!m_coerce) {
            cannotCoerce("Could not coerce to JSON");
        }
    }

    switch (value.type()) {
    case NIL:
        m_output.writeSymbol(m_json ? "null" : "NIL");
        break;
    case BOOLEAN:
        m_output.writeBoolean(value.m_simpleValue.b);
        break;
    case NUMBER:
        writeNumber(value.m_simpleValue.n);
        break;
    case STRING:
        m_output.writeString(value.string());
        break;
    case ARRAY:
        writeArray(value);
        break;
    case TABLE:
        writeTable(value);
        break;
    case EMPTY_CONTAINER:
        if (m_json) {
            if (!m_coerce) {
                cannotCoerce("Cannot strictly convert the ambiguous Any empty container to JSON");
            }
            m_output.writeSymbols("[", "]");
        } else {
            if (!data->name.empty()) {
                m_output.printf("%s%c", data->name.c_str(), data->bracket[0]);
            } else {
                m_output.writeSymbol(data->bracket[0]);
            }
            m_output.writeSymbol(data->bracket[1]);
        }
        break;
    }
}

void Any::Writer::writeArray(const Any& value) const {
    const Data* data = value.m_data;
    const Array<Any>& elements = value.arrayValue();
    char opening = data->bracket[0];
    char closing = data->bracket[1];
    char separator = data->separator;
    if (m_json) {
        if (!data->name.empty() && !m_coerce) {
            cannotCoerce("Could not coerce to JSON");
        }
        opening = '[';
        closing = ']';
        separator = ',';
    }
    if (!data->name.empty() && !m_json) {
        m_output.printf("%s%c", data->name.c_str(), opening);
    } else {
        m_output.writeSymbol(opening);
    }

    const Type first = (elements.size() > 0) ? elements[0].type() : NIL;
    const bool multiLine = first == ARRAY || first == TABLE;
    if (multiLine) {
        m_output.writeNewline();
    }
    m_output.pushIndent();
    for (int i = 0; i < elements.size(); ++i) {
        write(elements[size_t(i)]);
        if (i + 1 < elements.size()) {
            m_output.deleteSpace();
            m_output.writeSymbol(separator);
            if (multiLine) {
                m_output.writeNewline();
            }
        }
    }
    m_output.popIndent();
    m_output.writeSymbol(closing);
}

void Any::Writer::writeTable(const Any& value) const {
    const Data* data = value.m_data;
    const AnyTable& entries = value.tableValue();
    char opening = data->bracket[0];
    char closing = data->bracket[1];
    if (m_json) {
        if (!data->name.empty() && !m_coerce) {
            cannotCoerce("Could not coerce to JSON");
        }
        opening = '{';
        closing = '}';
    }
    if (!data->name.empty() && !m_json) {
        // Bare even where a key would need quotes: the reader takes no quoted name before a bracket.
        m_output.writeSymbol(data->name);
    }
    m_output.writeSymbol(opening);
    m_output.writeNewline();
    m_output.pushIndent();

    Array<const AnyTable::Node*> sorted;
    for (const auto& node : entries) {
        sorted.append(&node);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const AnyTable::Node* a, const AnyTable::Node* b) { return a->key < b->key; });

    for (int i = 0; i < sorted.size(); ++i) {
        const AnyTable::Node& node = *sorted[size_t(i)];
        node.value.beforeRead();
        if (m_json) {
            m_output.writeString(node.key);
            m_output.writeSymbol(":");
        } else {
            if (keyNeedsQuotes(node.key)) {
                m_output.writeString(node.key);
            } else {
                m_output.writeSymbol(node.key);
            }
            m_output.writeSymbol("=");
        }
        write(node.value);
        if (!m_json || i + 1 < sorted.size()) {
            m_output.deleteSpace();
            m_output.writeSymbol(m_json ? ',' : data->separator);
        }
        if (writesLineEnd(node.value)) {
            m_output.writeNewline();
        }
        m_output.writeNewline();
    }
    m_output.popIndent();
    m_output.writeSymbol(closing);
}

void Any::serialize(TextOutput& output, bool json, bool coerce) const {
    beforeRead();
    Writer(output, json, coerce).write(*this);
}

String Any::unparse(const TextOutput::Settings& settings) const {
    beforeRead();
    TextOutput output(settings);
    serialize(output);
    return output.commitString();
}

void Any::save(const String& filename) const {
    beforeRead();
    TextOutput::Settings settings;
    settings.wrapMode = TextOutput::Settings::NO_WRAP;
    TextOutput output(filename, settings);
    serialize(output);
    output.commit(true);
}

} // namespace Tarrow
