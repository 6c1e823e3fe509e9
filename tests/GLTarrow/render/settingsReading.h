// Reading the effect settings records from text in the tests: the value, or the message it fails with.
#pragma once

#include <Tarrow/core/Any.h>
#include <Tarrow/core/ParseError.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

/** One field of a settings record: its key, the value its defaults write, another value, and the setter of that value. */
template <class T>
struct SingleField {
    const char* key;
    Tarrow::Any defaultValue;
    Tarrow::Any value;
    std::function<void(T&)> set;
};

/**
 Each field on its own, so that two keys exchanged in both the reader and the writer, or a key
 written from a neighbouring field, show: a table holding only that key reads as the defaults with
 that one field set, and that record writes the value under the key and every other key as the
 defaults write it. The fields must cover every key the defaults write.
*/
template <class T>
void expectEachFieldReadAndWrittenOnItsOwn(const char* name, const std::vector<SingleField<T>>& fields) {
    const Tarrow::Any defaults = T().toAny();
    EXPECT_EQ(int(fields.size()), defaults.size()) << "every written key has its case";
    for (const SingleField<T>& field : fields) {
        SCOPED_TRACE(field.key);
        ASSERT_TRUE(defaults.containsKey(field.key));
        EXPECT_TRUE(defaults[field.key] == field.defaultValue) << defaults[field.key].unparse();
        T expected;
        field.set(expected);
        ASSERT_FALSE(expected == T()) << "the case changes the record";
        Tarrow::Any table(Tarrow::Any::TABLE, name);
        table[field.key] = field.value;
        EXPECT_TRUE(T(table) == expected) << "read from " << table.unparse();
        const Tarrow::Any written = expected.toAny();
        EXPECT_EQ(written.size(), defaults.size());
        for (const auto& entry : defaults.table()) {
            const Tarrow::Any& want = entry.key == field.key ? field.value : entry.value;
            ASSERT_TRUE(written.containsKey(entry.key)) << entry.key;
            EXPECT_TRUE(written[entry.key] == want)
                << entry.key << " written as " << written[entry.key].unparse() << ", not " << want.unparse();
        }
    }
}

} // namespace TarrowTest
