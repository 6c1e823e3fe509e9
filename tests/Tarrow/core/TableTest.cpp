// Table: insertion and the created flag, the chain-driven rehash rule, iteration order, copies.
#include <Tarrow/core/Table.h>
#include <Tarrow/core/stringUtils.h>

#include <ThrowingFailureHook.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Tarrow;
using TarrowTest::FailedCheck;
using TarrowTest::ThrowingFailureHook;

namespace {

// Every key hashes to 7, so all keys share one chain; the test below shows that this never
// triggers the chain-of-three rehash, and the table stays at 10 buckets.
struct ConstantHash {
    static size_t hashCode(int) { return 7; }
};

// Collects keys through the range-for iterator, exposing the order it walks: bucket by bucket,
// then along each chain.
template <class TableType>
std::vector<int> keysInIterationOrder(const TableType& table) {
    std::vector<int> keys;
    for (const auto& node : table) {
        keys.push_back(node.key);
    }
    return keys;
}

// An allocator whose alloc always returns null, used to drive the bucket allocation check; the
// protected constructor leaves create as the only way to make one.
class FailingManager : public MemoryManager {
public:
    static std::shared_ptr<FailingManager> create() { return std::shared_ptr<FailingManager>(new FailingManager()); }
    void* alloc(size_t) override { return nullptr; }
    void free(void*) override {}

protected:
    FailingManager() = default;
};

} // namespace

TEST(Table, getCreateInsertsOnceAndReportsWhetherItDid) {
    Table<std::string, int> table;
    // A default table holds no bucket array until the first insert, which allocates 10 buckets.
    EXPECT_EQ(table.bucketCount(), 0u);
    EXPECT_FALSE(table.containsKey("absent")) << "lookups in a table that never held an entry find nothing";

    bool created = false;
    auto* node = table.getCreateNode("x", created);
    EXPECT_TRUE(created);
    EXPECT_EQ(table.bucketCount(), 10u);
    node->value = 5;

    // A repeated key returns the same node with created false, so a caller can tell whether the
    // value still needs setting.
    EXPECT_EQ(table.getCreateNode("x", created), node);
    EXPECT_FALSE(created);
    EXPECT_EQ(table.size(), 1u);

    table.set("y", 6);
    EXPECT_EQ(table.get("x"), 5);
    EXPECT_EQ(*table.getPointer("y"), 6);
    EXPECT_EQ(table.getPointer("z"), nullptr);
    int value = 0;
    EXPECT_FALSE(table.get("z", value));
    EXPECT_TRUE(table.get("y", value));
    EXPECT_EQ(value, 6);
}

TEST(Table, rehashesWhenANewKeyMeetsAChainOfThree) {
    // Ints hash to themselves, so with 10 buckets the keys 0, 10, 20, ... share bucket 0.
    struct Case {
        const char* name;
        std::vector<int> keys;
        size_t bucketsBeforeLastKey;
        size_t bucketsAfterLastKey;
    };
    // Case 2: 0, 10 and 20 fill bucket 0, and 30 meets that chain with 3 entries, giving max(31,
    // 9) = 31. Case 4: nineteen keys spread over 10 buckets never rehash, until 31 meets 1, 11 and
    // 21 in bucket 1, giving max(31, 57) = 57.
    const std::vector<Case> cases = {
        {"a chain of two is left alone", {0, 10, 20}, 10, 10},
        {"the fourth key of a bucket: max(31, 3 × 3)", {0, 10, 20, 30}, 10, 31},
        {"with 12 entries: max(31, 3 × 12)", {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 20, 40}, 10, 36},
        {"load alone does not rehash, the first chain of three does: max(31, 3 × 19)",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 31},
         10,
         57},
    };
    for (const Case& c : cases) {
        Table<int, int> table;
        // Every key but the last is inserted with its index as value, so the checks after the last
        // insert show that each entry survived the move.
        for (size_t i = 0; i + 1 < c.keys.size(); ++i) {
            table.set(c.keys[i], int(i));
        }
        EXPECT_EQ(table.bucketCount(), c.bucketsBeforeLastKey) << c.name;
        table.set(c.keys.back(), -1);
        EXPECT_EQ(table.bucketCount(), c.bucketsAfterLastKey) << c.name;
        for (size_t i = 0; i + 1 < c.keys.size(); ++i) {
            EXPECT_EQ(table.get(c.keys[i]), int(i)) << c.name;
        }
        EXPECT_EQ(table.get(c.keys.back()), -1) << c.name;
    }
}

TEST(Table, aSmallTableRehashesWhileItHasFewerThanFifteenBucketsPerEntry) {
    Table<int, int> table;
    for (int key : {0, 10, 20, 30}) {
        table.set(key, key);
    }
    for (int key : {0, 10, 20, 30}) {
        table.remove(key);
    }
    // Removal leaves the 31 buckets of the earlier rehash in place.
    ASSERT_EQ(table.bucketCount(), 31u);
    // Three entries in 31 buckets: more than ten per entry, fewer than fifteen.
    for (int key : {1, 32, 63}) {
        table.set(key, key);
    }
    // 94 = 3 × 31 + 1 falls in bucket 1 with 1, 32 and 63; with about 10 buckets per entry, below
    // fifteen, the table still rehashes, taking max(94, 9) = 94.
    table.set(94, 94);
    EXPECT_EQ(table.bucketCount(), 94u) << "max(3 × 31 + 1, 3 × 3)";
}

TEST(Table, rehashingReversesTheNodesThatStayTogether) {
    // 5 and 315 share a bucket in 10 buckets and again in 31.
    Table<int, int> table;
    for (int key : {5, 315, 0, 10, 20}) {
        table.set(key, key);
    }
    // Bucket 0 holds 20, 10, 0 newest first, and bucket 5 holds 315 then 5.
    EXPECT_EQ(keysInIterationOrder(table), (std::vector<int>{20, 10, 0, 315, 5}));
    // Adding 30 meets the chain in bucket 0 with five entries, giving max(31, 15) = 31 buckets.
    table.set(30, 30);
    ASSERT_EQ(table.bucketCount(), 31u);
    // In 31 buckets, 315 = 10 × 31 + 5 still shares bucket 5 with 5, but now follows it: the
    // rehash reversed their order. Each other key has a bucket of its own.
    EXPECT_EQ(keysInIterationOrder(table), (std::vector<int>{0, 5, 315, 10, 20, 30}));
}

TEST(Table, aChainOfOneHashNeverRehashes) {
    Table<int, int, ConstantHash> table;
    for (int key = 0; key < 500; ++key) {
        table.set(key, key * 2);
    }
    EXPECT_EQ(table.bucketCount(), 10u);
    EXPECT_EQ(table.size(), 500u);
    for (int key = 0; key < 500; ++key) {
        EXPECT_EQ(table.get(key), key * 2);
    }
    EXPECT_FALSE(table.containsKey(500));
}

// 20000 string keys force many rehashes; the walk below also checks that each node's stored
// hashCode still matches its key.
TEST(Table, manyRehashesLoseNoEntry) {
    Table<std::string, int> table;
    for (int key = 0; key < 20000; ++key) {
        table.set(format("key %d", key), key);
    }
    EXPECT_EQ(table.size(), 20000u);
    EXPECT_GT(table.bucketCount(), 1000u);
    for (int key = 0; key < 20000; ++key) {
        ASSERT_EQ(table.get(format("key %d", key)), key);
    }
    size_t visited = 0;
    for (const auto& node : table) {
        EXPECT_EQ(node.hashCode, HashTrait<std::string>::hashCode(node.key));
        ++visited;
    }
    EXPECT_EQ(visited, 20000u);
}

// 3, 13 and 23 share bucket 3 and come newest first after bucket 1; getKeys returns the same order
// as the iterator.
TEST(Table, iteratesBucketsInOrderNewestFirstWithinABucket) {
    Table<int, int> table;
    for (int key : {3, 13, 1, 23}) {
        table.set(key, 0);
    }
    EXPECT_EQ(keysInIterationOrder(table), (std::vector<int>{1, 23, 13, 3}));
    Array<int> keys = table.getKeys();
    EXPECT_EQ(keys, (Array<int>{1, 23, 13, 3}));
}

TEST(Table, removalUnlinksNodesAndEmptiedTablesIterateAsEmpty) {
    Table<int, std::string> table;
    for (int key : {3, 13, 23, 4, 5}) {
        table.set(key, format("%d", key));
    }
    // remove reports false for a key that is absent, and for a key that was already removed.
    EXPECT_FALSE(table.remove(6));
    EXPECT_TRUE(table.remove(13)) << "middle of a chain";
    EXPECT_TRUE(table.remove(4)) << "the only node of its bucket";
    EXPECT_FALSE(table.remove(4));
    EXPECT_EQ(keysInIterationOrder(table), (std::vector<int>{23, 3, 5}));
    EXPECT_EQ(table.size(), 3u);

    for (int key : {23, 3, 5}) {
        EXPECT_TRUE(table.remove(key));
    }
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.bucketCount(), 10u) << "the bucket array never shrinks";
    EXPECT_TRUE(keysInIterationOrder(table).empty());
    // Once the table is empty, begin equals end even though 10 buckets remain.
    EXPECT_EQ(table.begin(), table.end());
}

// Unlike removal, clear releases the bucket array, so the next insert allocates 10 buckets again.
TEST(Table, clearForgetsEveryKeyAndStartsOverWithTenBuckets) {
    Table<int, int> table;
    for (int key = 0; key < 200; ++key) {
        table.set(key, key);
    }
    ASSERT_GT(table.bucketCount(), 10u);
    table.clear();
    EXPECT_EQ(table.bucketCount(), 0u);
    EXPECT_EQ(table.size(), 0u);
    for (int key = 0; key < 200; ++key) {
        EXPECT_FALSE(table.containsKey(key));
    }
    table.set(1, 1);
    EXPECT_EQ(table.bucketCount(), 10u);
}

TEST(Table, copiesKeepBucketsChainsAndOrder) {
    Table<int, std::string> table;
    for (int key : {3, 13, 1, 23, 44}) {
        table.set(key, format("v%d", key));
    }
    Table<int, std::string> copy(table);
    EXPECT_EQ(copy.bucketCount(), table.bucketCount());
    EXPECT_EQ(copy.size(), table.size());
    // The copy has the same bucket count, so its chains and iteration order match the original
    // node for node.
    EXPECT_EQ(keysInIterationOrder(copy), keysInIterationOrder(table));
    EXPECT_EQ(copy.get(44), "v44");

    Table<int, std::string> assigned;
    assigned.set(99, "gone");
    assigned = table;
    EXPECT_FALSE(assigned.containsKey(99));
    EXPECT_EQ(keysInIterationOrder(assigned), keysInIterationOrder(table));

    const auto& same = table;
    // Self-assignment must leave all five entries in place.
    table = same;
    EXPECT_EQ(table.size(), 5u);
    copy.set(3, "changed");
    EXPECT_EQ(table.get(3), "v3") << "copies share no nodes";
}

// The hook turns the failed check into a FailedCheck exception, and clearAndSetMemoryManager
// installs the allocator that returns null; after the throw, the table still reads as empty.
TEST(Table, failedBucketAllocationIsReported) {
    ThrowingFailureHook hook;
    Table<int, int> table;
    table.clearAndSetMemoryManager(FailingManager::create());
    try {
        table.set(1, 1);
        FAIL() << "a null bucket array must fail its check";
    } catch (const FailedCheck& failure) {
        EXPECT_EQ(failure.expression, "m_bucket != NULL");
        EXPECT_EQ(failure.message, "MemoryManager::alloc returned NULL. Out of memory.");
    }
    EXPECT_EQ(table.size(), 0u);
    EXPECT_FALSE(table.containsKey(1));
}

TEST(Table, aTableMadeWithAManagerAllocatesFromIt) {
    ThrowingFailureHook hook;
    const std::shared_ptr<MemoryManager> failing = FailingManager::create();
    Table<int, int> table(failing);
    EXPECT_EQ(table.memoryManager(), failing);
    EXPECT_THROW(table.set(1, 1), FailedCheck) << "the buckets were asked of the failing manager";

    // A null manager falls back to MemoryManager::create(), and the comparison shows that it hands
    // back the same shared instance each time.
    const Table<int, int> defaulted((std::shared_ptr<MemoryManager>()));
    EXPECT_EQ(defaulted.memoryManager(), MemoryManager::create());
}

TEST(HashTrait, keyHashesAreStable) {
    // Pinned so that stored hashes and table orders are the same on every compiler and build.
    struct Case {
        std::string text;
        uint32_t hash;
    };
    // The cases include bytes above 0x7F, so the pinned values also cover bytes that a plain char
    // may hold as negative on some compilers.
    const std::vector<Case> cases = {
        {"", 0u},
        {"a", 0x115ea782u},
        {"ab", 0x516b8b44u},
        {"abc", 0xd2be198au},
        {"abcd", 0xdad8b8dbu},
        {"Sponza", 0x16a47acfu},
        {"hello world", 0xa68c6882u},
        {"\xe9", 0x69ea06c0u},
        {"x\xff\xfe", 0xd18a1078u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashTrait<std::string>::hashCode(c.text), size_t(c.hash)) << c.text;
    }

    // A negative int is sign-extended, so -1 hashes to size_t filled with ones.
    EXPECT_EQ(HashTrait<int>::hashCode(-1), size_t(intptr_t(-1))) << "sign-extended";
    EXPECT_EQ(HashTrait<int>::hashCode(12345), 12345u);
    // The expected hash differs from the key, so a 64-bit key is not hashed to itself.
    EXPECT_EQ(HashTrait<uint64_t>::hashCode(0x100000002ull), size_t(0x100000003ull));
    int object = 0;
    EXPECT_EQ(HashTrait<int*>::hashCode(&object), size_t(reinterpret_cast<uintptr_t>(&object)));
    // The shifted trait drops the lowest bit of the address.
    EXPECT_EQ(ShiftedPointerHashTrait::hashCode(&object), size_t(reinterpret_cast<uintptr_t>(&object) >> 1));
}
