// The engine's growable array of values, allocating through a MemoryManager.
//
// Growth is exact on the first allocation, then geometric: ×3 while the block is at most 64,000
// bytes, ×2 up to 400,000, ×1.5 up to 10,000,000 and ×1.2 beyond, never below minSize elements.
// New scalar elements are left uninitialised, so growing an array of numbers writes nothing.
// Elements that may change address byte for byte (see BitwiseRelocatable) move with their block.
#pragma once

#include <Tarrow/core/MemoryManager.h>
#include <Tarrow/core/debugAssert.h>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace Tarrow {

template <class T, size_t MIN_ELEMENTS>
class Array;

/**
 True for element types whose objects may move to another address by copying their bytes, the
 old bytes then being dropped without a destructor call: plain data, and the engine's own holders
 of heap blocks, which keep no pointer into themselves. Growing an array of them hands the whole
 block to the memory manager, which may extend it where it lies; moving a million records one by
 one through their constructors and destructors would otherwise dominate building large arrays.
 Specialise it only for types that hold no address of their own storage.
*/
template <class T>
struct BitwiseRelocatable : std::bool_constant<std::is_trivially_copyable_v<T>> {};

template <class T, size_t MIN_ELEMENTS>
struct BitwiseRelocatable<Array<T, MIN_ELEMENTS>> : std::true_type {};

// A pointer and a control-block pointer.
template <class T>
struct BitwiseRelocatable<std::shared_ptr<T>> : std::true_type {};

template <class T, size_t MIN_ELEMENTS = 10>
class Array {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    /** The smallest capacity after the first allocation: 10, or 16 and 32 for 2- and 1-byte elements. */
    static constexpr size_t minSize = std::max(MIN_ELEMENTS, size_t(32) / sizeof(T));

    // The constructors assign the manager rather than construct it in place: a shared pointer
    // returned into the member would hand this array's address to an out-of-line call, and the
    // compiler would then keep the array's fields in memory in a caller's append loop.
    Array() { m_memoryManager = MemoryManager::create(); }

    /** An empty array allocating from manager (the default one when null). */
    explicit Array(const std::shared_ptr<MemoryManager>& manager) {
        m_memoryManager = manager != nullptr ? manager : MemoryManager::create();
    }

    /** An array of one element. */
    explicit Array(const T& value) {
        m_memoryManager = MemoryManager::create();
        resize(1, false);
        m_data[0] = value;
    }

    Array(std::initializer_list<T> values) {
        m_memoryManager = MemoryManager::create();
        reserveExactly(values.size());
        for (const T& value : values) {
            ::new (static_cast<void*>(m_data + m_count)) T(value);
            ++m_count;
        }
    }

    /** A copy always uses the default manager, whatever the source's, and is sized exactly. */
    Array(const Array& other) {
        m_memoryManager = MemoryManager::create();
        reserveExactly(other.m_count);
        for (size_t i = 0; i < other.m_count; ++i) {
            ::new (static_cast<void*>(m_data + i)) T(other.m_data[i]);
            ++m_count;
        }
    }

    /** Takes the other array's block together with the manager that owns it. */
    Array(Array&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_count(std::exchange(other.m_count, 0)),
          m_capacity(std::exchange(other.m_capacity, 0)), m_memoryManager(other.m_memoryManager) {}

    // Inlined even into exception clean-ups: an out-of-line call there would take this array's
    // address, and the compiler would then keep its fields in memory in append loops.
    [[gnu::always_inline]] ~Array() {
        if constexpr (std::is_trivially_destructible_v<T>) {
            if (m_data != nullptr) {
                m_memoryManager->free(m_data);
            }
        } else {
            releaseBlock();
        }
    }

    /** Keeps this array's own manager; shrinks the block when the source is much smaller. */
    Array& operator=(const Array& other) {
        if (this != &other) {
            resize(other.m_count, true);
            for (size_t i = 0; i < m_count; ++i) {
                m_data[i] = other.m_data[i];
            }
        }
        return *this;
    }

    Array& operator=(Array&& other) {
        if (this == &other) {
            return *this;
        }
        if (m_memoryManager == other.m_memoryManager) {
            std::swap(m_data, other.m_data);
            std::swap(m_count, other.m_count);
            std::swap(m_capacity, other.m_capacity);
            other.clear();
        } else {
            resize(other.m_count, true);
            for (size_t i = 0; i < m_count; ++i) {
                m_data[i] = std::move(other.m_data[i]);
            }
        }
        return *this;
    }

    /** Body of the sized constructors: takes manager (default when null) and n elements. */
    void init(size_t n, const std::shared_ptr<MemoryManager>& manager) {
        releaseBlock();
        m_memoryManager = manager != nullptr ? manager : MemoryManager::create();
        if (n > 0) {
            resize(n, false);
        }
    }

    /**
     Sets the size to n. Growing past the block reallocates by the growth rule; with shrink, a
     size of at most a third of the capacity (and above minSize) moves to a smaller block.
    */
    void resize(size_t n, bool shrink = true) {
        alwaysAssert(n < 0xFFFFFFFF, "This implementation does not support arrays with more than 2^32 elements, "
                                     "although the size in memory may be larger.");
        if (n == m_count) {
            return;
        }
        const size_t oldCount = m_count;
        if (n < oldCount) {
            destroy(m_data + n, oldCount - n);
            m_count = n;
        }
        // The count and capacity change only once the new block is in place, so a failed
        // allocation leaves a consistent array behind.
        if (n > m_capacity) {
            reallocate(oldCount, grownCapacity(m_capacity, n));
        } else if (shrink && n <= m_capacity / 3 && n > minSize) {
            // Keep room for as many again, so that a shrink followed by appends does not regrow at once.
            reallocate(m_count, std::max(n * 2, minSize));
        }
        if (n > oldCount) {
            constructDefaults(m_data + oldCount, n - oldCount);
            m_count = n;
        }
    }

    /**
     Sets the size to n as resize does, but leaves the new plain elements unwritten: for callers
     that write every one of them before reading it, so that a large array is not cleared only to
     be overwritten. Never shrinks the block.
    */
    void resizeForOverwrite(size_t n)
        requires std::is_trivially_copyable_v<T>
    {
        alwaysAssert(n < 0xFFFFFFFF, "This implementation does not support arrays with more than 2^32 elements, "
                                     "although the size in memory may be larger.");
        if (n > m_capacity) {
            reallocate(m_count, grownCapacity(m_capacity, n));
        }
        m_count = n;
    }

    /** Destroys every element and keeps the block. */
    void clear(bool shrink = true) { resize(0, shrink); }

    void append(const T& value) {
        if (m_count < m_capacity) [[likely]] {
            ::new (static_cast<void*>(m_data + m_count)) T(value);
            ++m_count;
        } else if constexpr (std::is_trivially_copyable_v<T>) {
            appendGrowingPlain(value);
        } else {
            appendGrowing(value);
        }
    }

    void append(T&& value) {
        if (m_count < m_capacity) [[likely]] {
            ::new (static_cast<void*>(m_data + m_count)) T(std::move(value));
            ++m_count;
        } else if constexpr (std::is_trivially_copyable_v<T>) {
            appendGrowingPlain(value);
        } else {
            appendGrowing(std::move(value));
        }
    }

    /** Appends every element of other; appending an array to itself doubles it. */
    void append(const Array& other) {
        const size_t oldCount = m_count;
        const size_t otherCount = other.m_count;
        resize(oldCount + otherCount, false);
        // After the resize other.m_data is the new block when other is this array.
        for (size_t i = 0; i < otherCount; ++i) {
            m_data[oldCount + i] = other.m_data[i];
        }
    }

    /** Appends plain-data elements by block copy, growing to exactly the new size. */
    void appendPOD(const Array& other)
        requires std::is_trivially_copyable_v<T>
    {
        const size_t oldCount = m_count;
        const size_t otherCount = other.m_count;
        const size_t newCount = oldCount + otherCount;
        if (newCount > m_capacity) {
            if (other.m_data == nullptr) {
                detail::reportFailedCheck(failureHook(), "other.data", "non-zero array with no allocated space",
                                          __FILE__, __LINE__);
            }
            m_data = reallocatePlain(m_memoryManager.get(), m_data, oldCount, newCount);
            m_capacity = newCount;
        }
        m_count = newCount;
        if (other.m_data != nullptr && otherCount > 0) {
            std::memcpy(static_cast<void*>(m_data + oldCount), other.m_data, otherCount * sizeof(T));
        }
    }

    void push(const T& value) { append(value); }
    void push(T&& value) { append(std::move(value)); }

    /** Appends a default element and returns it. */
    T& next() {
        resize(m_count + 1, false);
        return m_data[m_count - 1];
    }

    /** Removes and returns the last element; the array must not be empty. */
    T pop() {
        T result(std::move(m_data[m_count - 1]));
        resize(m_count - 1, false);
        return result;
    }

    /** Puts value at index, moving the elements from index on one place up. */
    void insert(int index, const T& value) {
        T copy(value);
        resize(m_count + 1, false);
        for (size_t i = m_count - 1; i > size_t(index); --i) {
            m_data[i] = std::move(m_data[i - 1]);
        }
        m_data[index] = std::move(copy);
    }

    /** Removes count elements starting at index; the elements behind them move down. */
    void remove(int index, int count = 1) {
        const size_t first = size_t(index);
        const size_t removed = size_t(count);
        for (size_t i = first; i + removed < m_count; ++i) {
            m_data[i] = std::move(m_data[i + removed]);
        }
        resize(m_count - removed, true);
    }

    void remove(iterator element, int count = 1) { remove(int(element - m_data), count); }

    /** Removes element index by moving the last element into its place; the order changes. */
    void fastRemove(int index) {
        if (size_t(index) != m_count - 1) {
            m_data[index] = std::move(m_data[m_count - 1]);
        }
        resize(m_count - 1, false);
    }

    bool contains(const T& value) const { return findIndex(value) != -1; }

    /** The first index holding value, or -1. */
    int findIndex(const T& value) const {
        for (size_t i = 0; i < m_count; ++i) {
            if (m_data[i] == value) {
                return int(i);
            }
        }
        return -1;
    }

    void reverse() { std::reverse(begin(), end()); }

    /** Ascending by operator<; not stable. */
    void sort() { std::sort(begin(), end()); }

    template <class LessThan>
    void sort(LessThan lessThan) {
        std::sort(begin(), end(), lessThan);
    }

    /** Exchanges the contents of two arrays that share one manager; the managers stay. */
    static void swap(Array& a, Array& b) {
        alwaysAssert(a.memoryManager() == b.memoryManager(),
                     "The arrays are required to have the same memory manager");
        std::swap(a.m_data, b.m_data);
        std::swap(a.m_count, b.m_count);
        std::swap(a.m_capacity, b.m_capacity);
    }

    int size() const { return int(m_count); }
    bool empty() const { return m_count == 0; }
    size_t capacity() const { return m_capacity; }

    template <std::integral Index>
    T& operator[](Index i) {
        return m_data[i];
    }
    template <std::integral Index>
    const T& operator[](Index i) const {
        return m_data[i];
    }

    T& first() { return m_data[0]; }
    const T& first() const { return m_data[0]; }
    T& last() { return m_data[m_count - 1]; }
    const T& last() const { return m_data[m_count - 1]; }

    T* data() { return m_data; }
    const T* data() const { return m_data; }

    iterator begin() { return m_data; }
    iterator end() { return m_data + m_count; }
    const_iterator begin() const { return m_data; }
    const_iterator end() const { return m_data + m_count; }

    std::shared_ptr<MemoryManager> memoryManager() const { return m_memoryManager; }

    friend bool operator==(const Array& a, const Array& b) {
        return a.m_count == b.m_count && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    /** A block and the number of elements it holds. */
    struct Block {
        T* data;
        size_t capacity;
    };

    /**
     Append to a full array of plain values. The value is copied first (it may lie in the block
     that growing gives back), and the out-of-line part sees only values, never this array's
     address, so a caller's append loop can keep the array's fields in registers.
    */
    void appendGrowingPlain(T value) {
        const Block grown = grownBlock(m_data, m_count, m_capacity, m_memoryManager.get());
        m_data = grown.data;
        m_capacity = grown.capacity;
        ::new (static_cast<void*>(m_data + m_count)) T(value);
        ++m_count;
    }

    /** The block for count + 1 plain values, grown by the growth rule from one of capacity. */
    [[gnu::noinline]] static Block grownBlock(T* data, size_t count, size_t capacity, MemoryManager* manager) {
        const size_t n = count + 1;
        alwaysAssert(n < 0xFFFFFFFF, "This implementation does not support arrays with more than 2^32 elements, "
                                     "although the size in memory may be larger.");
        const size_t newCapacity = grownCapacity(capacity, n);
        return {reallocatePlain(manager, data, count, newCapacity), newCapacity};
    }

    // Kept out of line so that the common case of append stays small enough to inline.
    template <class Value>
    [[gnu::noinline]] void appendGrowing(Value&& value) {
        if (isInsideBlock(&value)) {
            // Growing frees the block that holds the value.
            T copy(std::forward<Value>(value));
            resize(m_count + 1, false);
            m_data[m_count - 1] = std::move(copy);
        } else {
            resize(m_count + 1, false);
            m_data[m_count - 1] = std::forward<Value>(value);
        }
    }

    static size_t grownCapacity(size_t capacity, size_t n) {
        if (capacity == 0) {
            return n;
        }
        if (n < minSize) {
            return minSize;
        }
        const size_t bytes = capacity * sizeof(T);
        double factor;
        if (bytes <= 64000) {
            factor = 3.0;
        } else if (bytes <= 400000) {
            factor = 2.0;
        } else if (bytes <= 10000000) {
            factor = 1.5;
        } else {
            // The single-precision 1.2, widened: 1.2000000476837158.
            factor = double(1.2f);
        }
        const size_t grown = (n - capacity) + size_t(double(capacity) * factor);
        return std::max(grown, minSize);
    }

    T* allocateBlock(size_t elements) {
        void* data = nullptr;
        if (elements <= size_t(-1) / sizeof(T)) {
            data = m_memoryManager->alloc(elements * sizeof(T));
        }
        return checkedBlock(data);
    }

    static T* checkedBlock(void* data) {
        alwaysAssert(data, "Memory manager returned NULL: out of memory?");
        if (data == nullptr) {
            // The hook chose to go on; there is nowhere to put the elements.
            throw std::bad_alloc();
        }
        return static_cast<T*>(data);
    }

    /**
     A block of newCapacity values holding the first count of data, which the manager takes back.
     Plain and bitwise-relocatable values may change blocks byte for byte, so the manager may grow
     the block where it lies instead of copying it.
    */
    static T* reallocatePlain(MemoryManager* manager, T* data, size_t count, size_t newCapacity) {
        void* grown = nullptr;
        if (newCapacity <= size_t(-1) / sizeof(T)) {
            grown = manager->reallocate(data, count * sizeof(T), newCapacity * sizeof(T));
        }
        return checkedBlock(grown);
    }

    /** Moves the first k elements into a new block of newCapacity and frees the old one. */
    void reallocate(size_t k, size_t newCapacity) {
        if constexpr (BitwiseRelocatable<T>::value) {
            if (newCapacity > m_capacity) {
                m_data = reallocatePlain(m_memoryManager.get(), m_data, k, newCapacity);
                m_capacity = newCapacity;
                return;
            }
        }
        T* data = allocateBlock(newCapacity);
        const size_t carried = std::min(newCapacity, k);
        if constexpr (BitwiseRelocatable<T>::value) {
            if (carried > 0) {
                std::memcpy(static_cast<void*>(data), static_cast<const void*>(m_data), carried * sizeof(T));
            }
            // The carried elements live on in the new block; only those left behind end here.
            destroy(m_data + carried, k - carried);
        } else {
            for (size_t i = 0; i < carried; ++i) {
                ::new (static_cast<void*>(data + i)) T(std::move_if_noexcept(m_data[i]));
            }
            destroy(m_data, k);
        }
        if (m_data != nullptr) {
            m_memoryManager->free(m_data);
        }
        m_data = data;
        m_capacity = newCapacity;
    }

    /** Destroys every element and gives the block back to the manager. */
    void releaseBlock() {
        destroy(m_data, m_count);
        if (m_data != nullptr) {
            m_memoryManager->free(m_data);
        }
        m_data = nullptr;
        m_count = 0;
        m_capacity = 0;
    }

    /** For constructors: a block of exactly n elements and no elements in it yet. */
    void reserveExactly(size_t n) {
        if (n > 0) {
            m_data = allocateBlock(n);
            m_capacity = n;
        }
    }

    bool isInsideBlock(const T* value) const {
        // Compared as integers: pointers into different objects have no order in C++.
        const auto address = reinterpret_cast<uintptr_t>(value);
        return address >= reinterpret_cast<uintptr_t>(m_data) && address < reinterpret_cast<uintptr_t>(m_data + m_count);
    }

    static void constructDefaults(T* first, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if constexpr (std::is_scalar_v<T>) {
                ::new (static_cast<void*>(first + i)) T;
            } else {
                ::new (static_cast<void*>(first + i)) T();
            }
        }
    }

    static void destroy(T* first, size_t n) {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (size_t i = 0; i < n; ++i) {
                first[i].~T();
            }
        }
    }

    T* m_data = nullptr;
    size_t m_count = 0;
    size_t m_capacity = 0;
    std::shared_ptr<MemoryManager> m_memoryManager;
};

} // namespace Tarrow
