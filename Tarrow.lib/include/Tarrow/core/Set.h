// A set of keys, kept as a Table from each key to true.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/Table.h>

#include <cstddef>

namespace Tarrow {

template <class Key, class HashFunc = HashTrait<Key>, class EqualsFunc = EqualsTrait<Key>>
class Set {
    using MemberTable = Table<Key, bool, HashFunc, EqualsFunc>;

public:
    /** Visits the members in the table's iteration order. */
    class Iterator {
    public:
        const Key& operator*() const { return m_position->key; }
        const Key* operator->() const { return &m_position->key; }
        Iterator& operator++() {
            ++m_position;
            return *this;
        }
        bool isValid() const { return m_position.isValid(); }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_position == b.m_position; }

    private:
        friend class Set;
        explicit Iterator(typename MemberTable::ConstIterator position) : m_position(position) {}
        typename MemberTable::ConstIterator m_position;
    };

    virtual ~Set() { m_memberTable.clear(); }

    /** True when key was not yet a member. */
    bool insert(const Key& key) {
        bool created = false;
        m_memberTable.getCreate(key, created) = true;
        return created;
    }

    bool contains(const Key& key) const { return m_memberTable.containsKey(key); }

    /** True when key was a member. */
    bool remove(const Key& key) { return m_memberTable.remove(key); }

    void clear() { m_memberTable.clear(); }
    size_t size() const { return m_memberTable.size(); }
    bool empty() const { return m_memberTable.empty(); }

    Array<Key> getMembers() const { return m_memberTable.getKeys(); }
    void getMembers(Array<Key>& members) const { m_memberTable.getKeys(members); }

    Iterator begin() const { return Iterator(m_memberTable.begin()); }
    Iterator end() const { return Iterator(m_memberTable.end()); }

private:
    MemberTable m_memberTable;
};

} // namespace Tarrow
