// How a Table hashes its keys: one specialisation per key type.
#pragma once

#include <Tarrow/core/superFastHash.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace Tarrow {

/** Other key types provide a member hashCode() returning size_t, or their own specialisation. */
template <class Key>
struct HashTrait {
    static size_t hashCode(const Key& key) { return size_t(key.hashCode()); }
};

template <>
struct HashTrait<std::string> {
    static size_t hashCode(const std::string& key) { return superFastHash(key.data(), key.size()); }
};

/** Integers up to 32 bits hash to their value, signed ones sign-extended to a machine word. */
template <std::integral Key>
    requires(sizeof(Key) <= 4)
struct HashTrait<Key> {
    static size_t hashCode(Key key) {
        if constexpr (std::is_signed_v<Key>) {
            return size_t(intptr_t(key));
        } else {
            return size_t(key);
        }
    }
};

/** 64-bit integers fold their high half into the low one, so 32-bit builds keep both halves. */
template <std::integral Key>
    requires(sizeof(Key) == 8)
struct HashTrait<Key> {
    static size_t hashCode(Key key) {
        const uint64_t value = uint64_t(key);
        return size_t(value ^ (value >> 32));
    }
};

template <class Key>
    requires std::is_enum_v<Key>
struct HashTrait<Key> {
    static size_t hashCode(Key key) { return HashTrait<std::underlying_type_t<Key>>::hashCode(std::underlying_type_t<Key>(key)); }
};

/** Raw pointers hash to their address. */
template <class Pointee>
struct HashTrait<Pointee*> {
    static size_t hashCode(const Pointee* key) { return size_t(reinterpret_cast<uintptr_t>(key)); }
};

/** Shared pointers hash to the address of the object. */
template <class Pointee>
struct HashTrait<std::shared_ptr<Pointee>> {
    static size_t hashCode(const std::shared_ptr<Pointee>& key) { return size_t(reinterpret_cast<uintptr_t>(key.get())); }
};

/**
 For pointer keys to objects of at least two bytes, whose addresses are always even: the
 address shifted right by one, so that neighbouring objects fill neighbouring buckets.
*/
struct ShiftedPointerHashTrait {
    static size_t hashCode(const void* key) { return size_t(reinterpret_cast<uintptr_t>(key) >> 1); }
};

} // namespace Tarrow
