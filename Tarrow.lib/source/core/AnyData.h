// The reference-counted block behind Any values, shared by the model, the reader and the writer.
#pragma once

#include <Tarrow/core/Any.h>

#include <atomic>
#include <memory>
#include <variant>

namespace Tarrow {

/**
 The one copy of a file name that every value read from that file points to. Names are kept for
 the life of the program (a program reads few distinct files), so a position costs a pointer and
 two integers instead of a copy of the name. "" gives null.
*/
const String* internSourceFilename(const String& filename);

/**
 What copies of an Any share. The value lives in the same allocation as the block, which comes
 from the default MemoryManager; an EMPTY_CONTAINER holds no value until its first filling.
 Comments, include lines and placeholder keys are rare, so they live in a block of their own made
 on first use; the source position is kept compact and spelled out as a Source only when asked.
*/
class Any::Data {
public:
    using Value = std::variant<std::monostate, String, Array<Any>, AnyTable>;

    class Extra {
    public:
        String comment;
        /** The text that reproduces the include pragma this value was read through; written in its place. */
        String includeLine;
        /** The key of the unread placeholder entry this data belongs to. */
        String placeholderKey;
        /** The position spelled out as a Source; made on first request, dropped when the position changes. */
        std::unique_ptr<Source> spelledSource;
    };

    // What the writer reads comes first, so a value costs it two cache lines.
    Type type;
    std::atomic<int32_t> referenceCount{1};
    /** "()", "{}" or "[]" for containers: opening and closing byte. */
    const char* bracket = nullptr;

private:
    // Mutable for the position that source() spells out on first request.
    mutable Extra* m_extra = nullptr;

public:
    char separator = '\0';
    String name;
    Value value;
    /** Interned (see internSourceFilename); null for "". */
    const String* sourceFile = nullptr;
    int32_t sourceLine = 0;
    int32_t sourceCharacter = 0;

    /** A null bracket text and separator 0 take the type's defaults. */
    static Data* create(Type type, const char* bracket = nullptr, char separator = '\0');
    static void destroy(Data* data);
    /** A private copy; elements and entries share their own data with the originals. */
    Data* clone() const;

    explicit Data(Type type);
    ~Data();
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    const String& comment() const;
    const String& includeLine() const;
    const String& placeholderKey() const;
    bool hasComment() const { return m_extra != nullptr && !m_extra->comment.empty(); }
    bool hasIncludeLine() const { return m_extra != nullptr && !m_extra->includeLine.empty(); }
    /** Made on first use. */
    Extra& extra() const;

    const String& sourceFilename() const;
    /** The position as a Source; made on first request and kept until the position changes. */
    const Source& source() const;
    void setSource(const String* file, int line, int character) {
        sourceFile = file;
        sourceLine = line;
        sourceCharacter = character;
        dropSpelledSource();
    }

private:
    void dropSpelledSource();
    /** Asks for the element block of data that only the caller holds (about to be released). */
    static void prefetchElements(const Data* data);
};

} // namespace Tarrow
