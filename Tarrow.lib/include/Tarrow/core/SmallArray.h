// An array that keeps its first N elements inside the object and spills the rest into an Array.
#pragma once

#include <Tarrow/core/Array.h>

#include <concepts>
#include <utility>

namespace Tarrow {

/** For short per-item lists (corners, face vertices, cell indices) that rarely need the heap. */
template <class T, int N>
class SmallArray {
    static_assert(N > 0, "SmallArray needs at least one inline element");

public:
    SmallArray() = default;

    int size() const { return m_count; }
    bool empty() const { return m_count == 0; }

    template <std::integral Index>
    T& operator[](Index i) {
        return i < N ? m_inlineElements[i] : m_overflow[i - N];
    }
    template <std::integral Index>
    const T& operator[](Index i) const {
        return i < N ? m_inlineElements[i] : m_overflow[i - N];
    }

    void append(const T& value) {
        ++m_count;
        if (m_count <= N) {
            m_inlineElements[m_count - 1] = value;
        } else {
            m_overflow.append(value);
        }
    }

    void push(const T& value) { append(value); }

    /** Removes and returns the last element; the array must not be empty. */
    T pop() {
        T result = std::move((*this)[m_count - 1]);
        if (m_count > N) {
            m_overflow.resize(size_t(m_count - N - 1), false);
        }
        --m_count;
        return result;
    }

    T& last() { return (*this)[m_count - 1]; }
    const T& last() const { return (*this)[m_count - 1]; }

    bool contains(const T& value) const {
        for (int i = 0; i < m_count; ++i) {
            if ((*this)[i] == value) {
                return true;
            }
        }
        return false;
    }

    /** Sizes to n; inline elements beyond the size keep their last values. */
    void resize(int n) {
        m_overflow.resize(n > N ? size_t(n - N) : 0, false);
        m_count = n;
    }

    void clear() { resize(0); }

private:
    int m_count = 0;
    T m_inlineElements[N] = {};
    Array<T> m_overflow;
};

// The inline elements move with the object; the overflow array holds no address of its own.
template <class T, int N>
struct BitwiseRelocatable<SmallArray<T, N>> : BitwiseRelocatable<T> {};

} // namespace Tarrow
