// A first-in first-out queue on a ring buffer that grows to capacity × 3 + 20 when full.
#pragma once

#include <Tarrow/core/System.h>

#include <concepts>
#include <new>
#include <utility>

namespace Tarrow {

/** The ring comes straight from System::malloc; a queue has no memory manager. */
template <class T>
class Queue {
public:
    Queue() = default;

    Queue(const Queue& other) { copyFrom(other); }

    Queue(Queue&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_head(std::exchange(other.m_head, 0)),
          m_count(std::exchange(other.m_count, 0)), m_capacity(std::exchange(other.m_capacity, 0)) {}

    Queue& operator=(const Queue& other) {
        if (this != &other) {
            clear(true);
            copyFrom(other);
        }
        return *this;
    }

    Queue& operator=(Queue&& other) noexcept {
        if (this != &other) {
            clear(true);
            std::swap(m_data, other.m_data);
            std::swap(m_head, other.m_head);
            std::swap(m_count, other.m_count);
            std::swap(m_capacity, other.m_capacity);
        }
        return *this;
    }

    virtual ~Queue() { clear(true); }

    void pushBack(const T& value) {
        if (m_count == m_capacity) {
            // The value may live in this queue's ring, which the growth frees.
            T copy(value);
            repackAndRealloc(m_capacity * 3 + 20);
            constructAtBack(std::move(copy));
        } else {
            constructAtBack(value);
        }
    }

    /** Removes and returns the oldest element; the queue must not be empty. */
    T popFront() {
        T result(std::move(m_data[m_head]));
        m_data[m_head].~T();
        m_head = (m_head + 1) % m_capacity;
        --m_count;
        return result;
    }

    /** The element at logical position i, 0 being the oldest. */
    template <std::integral Index>
    T& operator[](Index i) {
        return m_data[slot(int(i))];
    }
    template <std::integral Index>
    const T& operator[](Index i) const {
        return m_data[slot(int(i))];
    }

    T& front() { return m_data[m_head]; }
    const T& front() const { return m_data[m_head]; }
    T& last() { return m_data[slot(m_count - 1)]; }
    const T& last() const { return m_data[slot(m_count - 1)]; }

    int size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    int capacity() const { return m_capacity; }

    /** Destroys every element; with freeStorage also gives the ring back. */
    void clear(bool freeStorage = true) {
        for (int i = 0; i < m_count; ++i) {
            m_data[slot(i)].~T();
        }
        m_head = 0;
        m_count = 0;
        if (freeStorage) {
            System::free(m_data);
            m_data = nullptr;
            m_capacity = 0;
        }
    }

    /** Moves the elements, oldest first, to slots 0 … size−1 of a new ring of newCapacity slots. */
    void repackAndRealloc(int newCapacity) {
        T* data = static_cast<T*>(System::malloc(sizeof(T) * size_t(newCapacity)));
        if (data == nullptr) {
            throw std::bad_alloc();
        }
        for (int i = 0; i < m_count; ++i) {
            T& old = m_data[slot(i)];
            ::new (static_cast<void*>(data + i)) T(std::move_if_noexcept(old));
            old.~T();
        }
        System::free(m_data);
        m_data = data;
        m_head = 0;
        m_capacity = newCapacity;
    }

private:
    int slot(int i) const { return (m_head + i + m_capacity) % m_capacity; }

    template <class Value>
    void constructAtBack(Value&& value) {
        ::new (static_cast<void*>(m_data + slot(m_count))) T(std::forward<Value>(value));
        ++m_count;
    }

    void copyFrom(const Queue& other) {
        if (other.m_count > 0) {
            repackAndRealloc(other.m_count);
            for (int i = 0; i < other.m_count; ++i) {
                constructAtBack(other[i]);
            }
        }
    }

    T* m_data = nullptr;
    int m_head = 0;
    int m_count = 0;
    int m_capacity = 0;
};

} // namespace Tarrow
