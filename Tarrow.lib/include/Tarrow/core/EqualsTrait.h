// How a Table compares its keys: the key type's own equality unless a specialisation says otherwise.
#pragma once

namespace Tarrow {

template <class Key>
struct EqualsTrait {
    static bool equals(const Key& a, const Key& b) { return a == b; }
};

} // namespace Tarrow
