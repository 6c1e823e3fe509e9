// The engine's text data model: every settings record, specification, scene and model file is an Any.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/core/TextOutput.h>
#include <Tarrow/core/stringUtils.h>

#include <cstdint>
#include <type_traits>

namespace Tarrow {

class TextInput;

/**
 A value of the Any text format: nil, boolean, number, string, array or table. Arrays and tables
 may carry a name ("Vector3(1, 2, 3)"); values read from text remember their comment and where
 they stood, so checks report bad input at its file, line and character.

 Copies share one reference-counted data block. Only the writable operator[] detaches (copies
 one level); append, set, resize and setName change the shared data in place and are seen by
 every copy. A writable key access for a missing key makes a placeholder entry that becomes
 ordinary when assigned and throws KeyNotFound when read first.

 Not thread-safe beyond the reference count: one thread at a time uses a value and its copies.
*/
class Any {
public:
    enum Type { NIL = 0, BOOLEAN = 1, NUMBER = 2, STRING = 3, ARRAY = 4, TABLE = 5, EMPTY_CONTAINER = 6 };

    using AnyTable = Table<String, Any>;

    /** Where a value was read; "", 0, 0 for values made in code. */
    class Source {
    public:
        String filename;
        int line = 0;
        int character = 0;
    };

    /** The block shared by copies; its layout is private to the implementation. */
    class Data;

    /** A missing key. Positioned at the table (or at the placeholder's table). */
    class KeyNotFound : public ParseError {
    public:
        String key;
        KeyNotFound(const Data* data, const String& key, const String& message);
    };

    class IndexOutOfBounds : public ParseError {
    public:
        int index = 0;
        int size = 0;
        IndexOutOfBounds(const Data* data, int index, int size);
    };

    Any() = default;
    Any(bool value) : m_type(BOOLEAN) { m_simpleValue.b = value; }
    Any(int value) : m_type(NUMBER) { m_simpleValue.n = value; }
    Any(float value) : m_type(NUMBER) { m_simpleValue.n = value; }
    Any(double value) : m_type(NUMBER) { m_simpleValue.n = value; }
    /** Other arithmetic types (unsigned, 64-bit, ...) as NUMBER. */
    template <class T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, int> &&
                 !std::is_same_v<T, float> && !std::is_same_v<T, double>)
    Any(T value) : m_type(NUMBER) {
        m_simpleValue.n = double(value);
    }
    /** A null pointer gives NIL. */
    Any(const char* text);
    Any(const String& text);

    /**
     An empty container. type must be ARRAY, TABLE or EMPTY_CONTAINER; brackets "", "()", "{}" or
     "[]" (empty picks the type's default); separator 0, ',' or ';'.
    */
    explicit Any(Type type, const String& name = "", const String& brackets = "", char separator = '\0');

    /** An ARRAY with the given name holding each value's own conversion to Any. */
    template <class T>
    Any(const Array<T>& values, const String& name) : Any(ARRAY, name) {
        for (int i = 0; i < values.size(); ++i) {
            append(toAnyValue(values[i]));
        }
    }

    Any(const Any& other);
    Any(Any&& other);
    ~Any() { release(); }

    Any& operator=(const Any& other);
    Any& operator=(Any&& other);
    /** NIL, or a new empty ARRAY, TABLE or EMPTY_CONTAINER. */
    Any& operator=(Type type);

    /** Values of types with a toAny() conversion (vectors, frames, ...). */
    template <class T>
        requires requires(const T& value) {
            { value.toAny() } -> std::convertible_to<Any>;
        }
    Any& operator=(const T& value) {
        return *this = Any(value.toAny());
    }

    static const char* typeToString(Type type);
    static bool isContainerType(Type type) { return type == ARRAY || type == TABLE || type == EMPTY_CONTAINER; }

    Type type() const;
    bool isNil() const { return type() == NIL; }

    operator bool() const;
    double number() const;
    operator double() const { return number(); }
    operator float() const { return float(number()); }
    /** Rounds half up: adds 0.5, then truncates toward zero. */
    operator int() const;
    const String& string() const;
    operator String() const { return string(); }

    /** Elements or entries; 0 for an EMPTY_CONTAINER. */
    int size() const;
    const AnyTable& table() const;
    const String& name() const;
    /** Ignoring case. */
    bool nameEquals(const char* text) const;
    /** The letters A to Z compared without case, other bytes exactly. */
    bool nameBeginsWith(const char* text) const;
    const Source& source() const;
    /** The comment read before the value; "" when none. */
    const String& comment() const;

    /** False for a missing key and for an unassigned placeholder. */
    bool containsKey(const String& key) const;
    const Any& operator[](const String& key) const;
    const Any& operator[](const char* key) const { return (*this)[String(key)]; }
    const Any& operator[](int index) const;
    /** A copy of the entry, or of the default for a missing key or placeholder. */
    Any get(const String& key, const Any& defaultValue) const;
    void getArray(Array<float>& values) const;

    /** Detaches shared data; inserts a placeholder for a missing key. */
    Any& operator[](const String& key);
    Any& operator[](const char* key) { return (*this)[String(key)]; }
    /** Detaches shared data. */
    Any& operator[](int index);

    void append(const Any& value);
    void append(const Any& value1, const Any& value2);
    void append(const Any& value1, const Any& value2, const Any& value3);
    void set(const String& key, const Any& value);
    void resize(int count);
    void setName(const String& name);

    /** Throws ParseError at this value's position, with text, when condition is false. */
    void verify(bool condition, const String& text = "") const;
    void verifyType(Type type) const;
    void verifyType(Type type1, Type type2) const;
    void verifyName(const String& a) const;
    void verifyName(const String& a, const String& b) const;
    void verifyName(const String& a, const String& b, const String& c) const;
    void verifyNameBeginsWith(const String& a) const;
    void verifyNameBeginsWith(const String& a, const String& b, const String& c) const;
    void verifyNameBeginsWith(const String& a, const String& b, const String& c, const String& d, const String& e,
                              const String& f, const String& g) const;
    void verifySize(int count) const;
    void verifySize(int low, int high) const;

    /** Equal types and contents; names of arrays and tables compared exactly; NaN equals only NaN. */
    bool operator==(const Any& other) const;
    bool operator!=(const Any& other) const { return !(*this == other); }

    /** Reads one value from text; anything after it is ignored. */
    void parse(const String& text);
    static Any fromString(const String& text);
    /**
     Reads the first value of a file, resolved against the current directory. Throws FileNotFound
     for a missing file and ParseError for malformed text, a cycle of includes or includes nested
     too deeply.
    */
    void load(const String& filename);
    /** Reads one value at the tokenizer's position with its own settings and leaves it after the value. */
    void deserialize(TextInput& input);

    /**
     This STRING as a file name: "<...>" unchanged; else resolved against the directory of the
     file it was read from when that file exists; else looked up as a data file, which throws
     FileNotFound when missing and errorIfNotFound is set, and otherwise gives the text itself.
    */
    String resolveStringAsFilename(bool errorIfNotFound = true) const;

    /**
     Writes the value as Any text: names, brackets and separators as read, comments as block
     comments, included values as their include pragma, table keys sorted. In JSON mode, what JSON
     cannot express throws a std::string unless coerce drops or converts it.
    */
    void serialize(TextOutput& output, bool json = false, bool coerce = false) const;
    String unparse(const TextOutput::Settings& settings = TextOutput::Settings()) const;
    /** Writes the file at once at the end; throws when it cannot be written. */
    void save(const String& filename) const;

    /** True when a table key or name must be written in double quotes. */
    static bool needsQuotes(const String& text);

private:
    friend class AnyTableReader;
    class Reader;
    class Writer;

    union SimpleValue {
        double n;
        bool b;
    };

    template <class T>
    static Any toAnyValue(const T& value) {
        if constexpr (requires { value.toAny(); }) {
            return value.toAny();
        } else {
            return Any(value);
        }
    }

    /** Throws KeyNotFound for an unread placeholder. */
    void beforeRead() const {
        if (m_placeholder) [[unlikely]] {
            throwPlaceholder();
        }
    }
    [[noreturn]] void throwPlaceholder() const;
    void release();
    /** Assignment's common part; the caller has already counted this value as a holder of other's data. */
    void takeOver(const Any& other);
    /** Makes data for the current type when there is none; a position kept in the value moves into it. */
    void ensureData();
    /** Copies everything but the data pointer. */
    void copyFields(const Any& other) {
        m_type = other.m_type;
        m_simpleValue = other.m_simpleValue;
        m_sourceFile = other.m_sourceFile;
        m_sourceLine = other.m_sourceLine;
        m_sourceCharacter = other.m_sourceCharacter;
    }
    void detach();
    /** An EMPTY_CONTAINER's shared data becomes ARRAY or TABLE on its first filling. */
    void becomeContainer(Type type);
    Array<Any>& arrayValue() const;
    AnyTable& tableValue() const;

    Data* m_data = nullptr;
    SimpleValue m_simpleValue{0.0};
    /**
     Where a value read from text stood while it has no data (a number, boolean or nil needs no
     block of its own): the interned file name (null for "") and the position. Data made for the
     value takes them over; with data, the data's position counts.
    */
    const String* m_sourceFile = nullptr;
    int32_t m_sourceLine = 0;
    int32_t m_sourceCharacter = 0;
    Type m_type = NIL;
    /** An entry made by a writable key access and not assigned yet; its key is kept in the data. */
    bool m_placeholder = false;
};

} // namespace Tarrow
