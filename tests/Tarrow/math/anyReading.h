// Helpers for the tables of text-form cases: read a value from text, or capture the message it fails with.
#pragma once

#include <Tarrow/core/Any.h>
#include <Tarrow/core/ParseError.h>

#include <string>

namespace TarrowTest {

/** A text and the error message reading it must give. */
struct ErrorCase {
    const char* text;
    std::string message;
};

/** The value T reads from the text. */
template <class T>
T readFromText(const std::string& text) {
    return T(Tarrow::Any::fromString(text));
}

/** The message of the ParseError that reading T from the text throws, or "no error". */
template <class T>
std::string readErrorFromText(const std::string& text) {
    const Tarrow::Any any = Tarrow::Any::fromString(text);
    try {
        T value(any);
        (void)value;
    } catch (const Tarrow::ParseError& error) {
        return error.message;
    }
    return "no error";
}

/** The prefix every Any check puts before its text for a value with the given name. */
inline std::string contentsOf(const std::string& name) {
    return "Parse error while reading the contents of " + name + ": ";
}

} // namespace TarrowTest
