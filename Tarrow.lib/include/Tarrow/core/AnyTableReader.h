// How a settings or specification record reads itself from an Any table, rejecting unknown keys.
#pragma once

#include <Tarrow/core/Any.h>
#include <Tarrow/core/Set.h>

#include <type_traits>
#include <utility>

namespace Tarrow {

/**
 Records set their fields to defaults, call getIfPresent once per key they know, then verifyDone,
 which throws ParseError at the value of the first key nobody read (a misspelled or obsolete key
 is reported at its own file, line and character instead of being ignored).
*/
class AnyTableReader {
public:
    /** Requires a TABLE named exactly name. */
    AnyTableReader(const String& name, const Any& table);
    explicit AnyTableReader(const Any& table);

    /** When the key is present, converts its entry into destination and returns true. */
    template <class T>
    bool getIfPresent(const String& key, T& destination) {
        if (!m_any.containsKey(key)) {
            return false;
        }
        const Any& entry = std::as_const(m_any)[key];
        if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, float> ||
                      std::is_same_v<T, double>) {
            destination = T(entry);
        } else if constexpr (std::is_arithmetic_v<T>) {
            destination = T(entry.number());
        } else if constexpr (std::is_same_v<T, String>) {
            destination = entry.string();
        } else if constexpr (std::is_same_v<T, Any>) {
            destination = entry;
        } else {
            destination = T(entry);
        }
        m_alreadyRead.insert(key);
        return true;
    }

    /** The whole table being read. */
    const Any& any() const { return m_any; }

    /** Throws ParseError for the first key of the table that was not read. */
    void verifyDone() const;

private:
    Any m_any;
    Set<String> m_alreadyRead;
};

} // namespace Tarrow
