// The reference-counted block behind Any values, shared by the model, the reader and the writer.
#pragma once

#include <Tarrow/core/Any.h>

#include <atomic>
#include <variant>

namespace Tarrow {

/**
 What copies of an Any share. The value lives in the same allocation as the block, which comes
 from the default MemoryManager; an EMPTY_CONTAINER holds no value until its first filling.
*/
class Any::Data {
public:
    using Value = std::variant<std::monostate, String, Array<Any>, AnyTable>;

    Type type;
    Value value;
    String comment;
    String name;
    /** The text that reproduces the include pragma this value was read through; written in its place. */
    String includeLine;
    std::atomic<int32_t> referenceCount{1};
    Source source;
    /** "()", "{}" or "[]" for containers: opening and closing byte. */
    const char* bracket = nullptr;
    char separator = '\0';

    /** A null bracket text and separator 0 take the type's defaults. */
    static Data* create(Type type, const char* bracket = nullptr, char separator = '\0');
    static void destroy(Data* data);
    /** A private copy; elements and entries share their own data with the originals. */
    Data* clone() const;

    explicit Data(Type type);
};

} // namespace Tarrow
