// Reading the effect settings records from text in the tests: the value, or the message it fails with.
#pragma once

#include <Tarrow/core/Any.h>
#include <Tarrow/core/ParseError.h>

#include <algorithm>
#include <string>
#include <vector>

namespace TarrowTest {

template <class T>
T readSettings(const std::string& text) {
    return T(Tarrow::Any::fromString(text));
}

/** The message of the ParseError that reading T from the text throws, or "no error". */
template <class T>
std::string readSettingsError(const std::string& text) {
    try {
        T value{Tarrow::Any::fromString(text)};
        (void)value;
    } catch (const Tarrow::ParseError& error) {
        return error.message;
    }
    return "no error";
}

/** The keys of a table, sorted and separated by spaces. */
inline std::string keysOf(const Tarrow::Any& table) {
    std::vector<std::string> sorted;
    for (const auto& entry : table.table()) {
        sorted.push_back(entry.key);
    }
    std::sort(sorted.begin(), sorted.end());
    std::string keys;
    for (const std::string& key : sorted) {
        keys += (keys.empty() ? "" : " ") + key;
    }
    return keys;
}

} // namespace TarrowTest
