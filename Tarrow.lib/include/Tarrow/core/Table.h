// The engine's hash map: separate chaining, each node keeping its key's hash.
//
// Lookups compare stored hashes before keys, and rehashing moves nodes without hashing again.
// Growth is driven by long chains rather than by a load factor: a key that lands in a chain of
// three or more nodes (not all of its own hash) triggers a rehash while the table is small for
// its entry count. Nodes and the bucket array come from the table's MemoryManager.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/EqualsTrait.h>
#include <Tarrow/core/HashTrait.h>
#include <Tarrow/core/MemoryManager.h>
#include <Tarrow/core/debugAssert.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace Tarrow {

template <class Key, class Value, class HashFunc = HashTrait<Key>, class EqualsFunc = EqualsTrait<Key>>
class Table {
public:
    /** One entry; stays at the same address until it is removed or the table is cleared. */
    struct Node {
        Key key;
        // Scalars are left unset: the caller of getCreate fills them in.
        Value value;
        size_t hashCode;
        Node* next;

        Node(const Key& newKey, size_t newHashCode) : key(newKey), hashCode(newHashCode), next(nullptr) {}
        Node(const Node& other) : key(other.key), value(other.value), hashCode(other.hashCode), next(nullptr) {}
        Node& operator=(const Node&) = delete;
    };

    /**
     Visits buckets in index order and each chain from its head, so the newest key of a bucket
     comes first. Changing the table during an iteration is not allowed.
    */
    template <bool IS_CONST>
    class IteratorBase {
    public:
        using NodeType = std::conditional_t<IS_CONST, const Node, Node>;

        NodeType& operator*() const { return *m_node; }
        NodeType* operator->() const { return m_node; }

        IteratorBase& operator++() {
            m_node = m_node->next;
            if (m_node == nullptr) {
                ++m_bucketIndex;
                findNonEmptyBucket();
            }
            return *this;
        }

        bool isValid() const { return !m_done; }

        friend bool operator==(const IteratorBase& a, const IteratorBase& b) {
            return a.m_done ? b.m_done : (!b.m_done && a.m_node == b.m_node);
        }

    private:
        friend class Table;

        IteratorBase() = default;

        IteratorBase(size_t bucketCount, Node** buckets)
            : m_bucketCount(bucketCount), m_buckets(buckets), m_done(false) {
            findNonEmptyBucket();
        }

        void findNonEmptyBucket() {
            while (int64_t(m_bucketIndex) < int64_t(m_bucketCount) && m_buckets[m_bucketIndex] == nullptr) {
                ++m_bucketIndex;
            }
            if (int64_t(m_bucketIndex) >= int64_t(m_bucketCount)) {
                m_done = true;
                m_buckets = nullptr;
                m_bucketIndex = 0;
                m_node = nullptr;
            } else {
                m_node = m_buckets[m_bucketIndex];
            }
        }

        int64_t m_bucketIndex = 0;
        Node* m_node = nullptr;
        size_t m_bucketCount = 0;
        Node** m_buckets = nullptr;
        bool m_done = true;
    };

    using Iterator = IteratorBase<false>;
    using ConstIterator = IteratorBase<true>;

    /** The bucket count of the first insertion, and again after clear. */
    static constexpr size_t initialBucketCount = 10;

    Table() : m_memoryManager(MemoryManager::create()) {}

    /** An empty table allocating from manager (the default one when null). */
    explicit Table(std::shared_ptr<MemoryManager> manager)
        : m_memoryManager(manager != nullptr ? std::move(manager) : MemoryManager::create()) {}

    Table(const Table& other) : m_memoryManager(MemoryManager::create()) { copyFrom(other); }

    Table(Table&& other) noexcept
        : m_entryCount(std::exchange(other.m_entryCount, 0)), m_buckets(std::exchange(other.m_buckets, nullptr)),
          m_bucketCount(std::exchange(other.m_bucketCount, 0)), m_memoryManager(other.m_memoryManager) {}

    virtual ~Table() { clear(); }

    /** Keeps this table's manager; the entries and their chain order are copied. */
    Table& operator=(const Table& other) {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }

    Table& operator=(Table&& other) {
        if (this != &other) {
            clear();
            if (m_memoryManager == other.m_memoryManager) {
                m_entryCount = std::exchange(other.m_entryCount, 0);
                m_buckets = std::exchange(other.m_buckets, nullptr);
                m_bucketCount = std::exchange(other.m_bucketCount, 0);
            } else {
                copyFrom(other);
                other.clear();
            }
        }
        return *this;
    }

    /** Empties the table and allocates from manager (the default one when null) from now on. */
    void clearAndSetMemoryManager(const std::shared_ptr<MemoryManager>& manager) {
        clear();
        m_memoryManager = manager != nullptr ? manager : MemoryManager::create();
    }

    /** The node of key, inserted with a default value when absent; created tells which. */
    Node* getCreateNode(const Key& key, bool& created) {
        if (m_bucketCount == 0) {
            resize(initialBucketCount);
        }
        const size_t hashCode = HashFunc::hashCode(key);
        Node*& bucket = m_buckets[hashCode % m_bucketCount];
        if (bucket == nullptr) {
            bucket = newNode(key, hashCode);
            ++m_entryCount;
            created = true;
            return bucket;
        }

        size_t chainLength = 0;
        bool allShareTheHash = true;
        for (Node* node = bucket; node != nullptr; node = node->next) {
            ++chainLength;
            if (node->hashCode == hashCode) {
                if (EqualsFunc::equals(node->key, key)) {
                    created = false;
                    return node;
                }
            } else {
                allShareTheHash = false;
            }
        }

        // Spreading a chain whose nodes all share the new key's hash cannot shorten it.
        if (chainLength >= 3 && !allShareTheHash && m_bucketCount < m_entryCount * chainFactor(m_entryCount)) {
            const float growth = m_bucketCount <= 100000 ? 3.0f : (m_bucketCount <= 1000000 ? 2.0f : 1.5f);
            const int32_t fromBuckets = int32_t(float(m_bucketCount) * growth) + 1;
            const int32_t fromEntries = int32_t(float(m_entryCount) * growth);
            resize(size_t(std::max(fromBuckets, fromEntries)));
        }

        Node* node = newNode(key, hashCode);
        Node*& head = m_buckets[hashCode % m_bucketCount];
        node->next = head;
        head = node;
        ++m_entryCount;
        created = true;
        return node;
    }

    Value& getCreate(const Key& key, bool& created) { return getCreateNode(key, created)->value; }

    Value& getCreate(const Key& key) {
        bool created = false;
        return getCreateNode(key, created)->value;
    }

    void set(const Key& key, const Value& value) { getCreate(key) = value; }

    Node* getNode(const Key& key) const {
        if (m_bucketCount == 0) {
            return nullptr;
        }
        const size_t hashCode = HashFunc::hashCode(key);
        for (Node* node = m_buckets[hashCode % m_bucketCount]; node != nullptr; node = node->next) {
            if (node->hashCode == hashCode && EqualsFunc::equals(node->key, key)) {
                return node;
            }
        }
        return nullptr;
    }

    Value* getPointer(const Key& key) {
        Node* node = getNode(key);
        return node != nullptr ? &node->value : nullptr;
    }

    const Value* getPointer(const Key& key) const {
        const Node* node = getNode(key);
        return node != nullptr ? &node->value : nullptr;
    }

    /** The value of key, which must be present. */
    Value& get(const Key& key) {
        Value* value = getPointer(key);
        alwaysAssert(value != nullptr, "Table::get(): the key is not in the table");
        return *value;
    }

    const Value& get(const Key& key) const { return const_cast<Table*>(this)->get(key); }

    /** Copies the value of key into value and returns true, or returns false when key is absent. */
    bool get(const Key& key, Value& value) const {
        const Value* found = getPointer(key);
        if (found != nullptr) {
            value = *found;
        }
        return found != nullptr;
    }

    bool containsKey(const Key& key) const { return getNode(key) != nullptr; }

    /** True when an entry was removed. The bucket array never shrinks. */
    bool remove(const Key& key) {
        if (m_bucketCount == 0) {
            return false;
        }
        const size_t hashCode = HashFunc::hashCode(key);
        Node** link = &m_buckets[hashCode % m_bucketCount];
        for (Node* node = *link; node != nullptr; link = &node->next, node = node->next) {
            if (node->hashCode == hashCode && EqualsFunc::equals(node->key, key)) {
                *link = node->next;
                freeNode(node);
                --m_entryCount;
                return true;
            }
        }
        return false;
    }

    /** Frees every node and the bucket array; the next insertion starts again with 10 buckets. */
    void clear() {
        for (size_t b = 0; b < m_bucketCount; ++b) {
            Node* node = m_buckets[b];
            while (node != nullptr) {
                Node* next = node->next;
                freeNode(node);
                node = next;
            }
        }
        if (m_buckets != nullptr) {
            m_memoryManager->free(m_buckets);
        }
        m_buckets = nullptr;
        m_bucketCount = 0;
        m_entryCount = 0;
    }

    /** Resizes keys to 0 (keeping its block) and appends every key in iteration order. */
    void getKeys(Array<Key>& keys) const {
        keys.resize(0, false);
        for (const Node& node : *this) {
            keys.append(node.key);
        }
    }

    Array<Key> getKeys() const {
        Array<Key> keys;
        getKeys(keys);
        return keys;
    }

    void getValues(Array<Value>& values) const {
        values.resize(0, false);
        for (const Node& node : *this) {
            values.append(node.value);
        }
    }

    /**
     Calls visit(node) for every entry, in iteration order. Meant for walks over big tables: the
     chains a few buckets ahead are asked for early, so their nodes arrive while this one is visited.
     The table must not change during the walk.
    */
    template <class Visit>
    void forEachNode(Visit&& visit) const {
        constexpr size_t ahead = 16;
        for (size_t b = 0; b < std::min(ahead, m_bucketCount); ++b) {
            if (m_buckets[b] != nullptr) {
                __builtin_prefetch(m_buckets[b]);
            }
        }
        for (size_t b = 0; b < m_bucketCount; ++b) {
            if (b + ahead < m_bucketCount && m_buckets[b + ahead] != nullptr) {
                __builtin_prefetch(m_buckets[b + ahead]);
            }
            for (const Node* node = m_buckets[b]; node != nullptr; node = node->next) {
                visit(*node);
            }
        }
    }

    /** Asks for the bucket array ahead of a walk (a hint; nothing changes). */
    void prefetchBuckets() const {
        if (m_buckets != nullptr) {
            __builtin_prefetch(m_buckets);
        }
    }

    size_t size() const { return m_entryCount; }
    bool empty() const { return m_entryCount == 0; }
    size_t bucketCount() const { return m_bucketCount; }
    std::shared_ptr<MemoryManager> memoryManager() const { return m_memoryManager; }

    Iterator begin() { return Iterator(m_bucketCount, m_buckets); }
    Iterator end() { return Iterator(); }
    ConstIterator begin() const { return ConstIterator(m_bucketCount, m_buckets); }
    ConstIterator end() const { return ConstIterator(); }

private:
    static size_t chainFactor(size_t entryCount) {
        if (entryCount <= 5000) {
            return 15;
        }
        if (entryCount <= 10000) {
            return 10;
        }
        if (entryCount <= 50000) {
            return 5;
        }
        return 3;
    }

    Node* newNode(const Key& key, size_t hashCode) {
        void* memory = m_memoryManager->alloc(sizeof(Node));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return ::new (memory) Node(key, hashCode);
    }

    Node* copyNode(const Node& other) {
        void* memory = m_memoryManager->alloc(sizeof(Node));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return ::new (memory) Node(other);
    }

    void freeNode(Node* node) {
        node->~Node();
        m_memoryManager->free(node);
    }

    /** Rehashes into bucketCount buckets; nodes that stay together come out in reverse order. */
    void resize(size_t bucketCount) {
        auto** buckets = static_cast<Node**>(m_memoryManager->alloc(bucketCount * sizeof(Node*)));
        if (buckets == nullptr) {
            detail::reportFailedCheck(failureHook(), "m_bucket != NULL",
                                      "MemoryManager::alloc returned NULL. Out of memory.", __FILE__, __LINE__);
            throw std::bad_alloc();
        }
        std::fill(buckets, buckets + bucketCount, nullptr);
        for (size_t b = 0; b < m_bucketCount; ++b) {
            Node* node = m_buckets[b];
            while (node != nullptr) {
                Node* next = node->next;
                Node*& head = buckets[node->hashCode % bucketCount];
                node->next = head;
                head = node;
                node = next;
            }
            m_buckets[b] = nullptr;
        }
        if (m_buckets != nullptr) {
            m_memoryManager->free(m_buckets);
        }
        m_buckets = buckets;
        m_bucketCount = bucketCount;
    }

    /** Into an empty table: the same bucket count and every chain node for node, in order. */
    void copyFrom(const Table& other) {
        if (other.m_bucketCount == 0) {
            return;
        }
        m_buckets = static_cast<Node**>(m_memoryManager->alloc(other.m_bucketCount * sizeof(Node*)));
        if (m_buckets == nullptr) {
            detail::reportFailedCheck(failureHook(), "m_bucket != NULL",
                                      "MemoryManager::alloc returned NULL. Out of memory.", __FILE__, __LINE__);
            throw std::bad_alloc();
        }
        m_bucketCount = other.m_bucketCount;
        std::fill(m_buckets, m_buckets + m_bucketCount, nullptr);
        for (size_t b = 0; b < m_bucketCount; ++b) {
            Node** tail = &m_buckets[b];
            for (const Node* node = other.m_buckets[b]; node != nullptr; node = node->next) {
                *tail = copyNode(*node);
                tail = &(*tail)->next;
                ++m_entryCount;
            }
        }
    }

    size_t m_entryCount = 0;
    Node** m_buckets = nullptr;
    size_t m_bucketCount = 0;
    std::shared_ptr<MemoryManager> m_memoryManager;
};

} // namespace Tarrow
