// Array: the growth sequence, block reuse, aliasing on append, managers and the contract checks.
#include <Tarrow/core/AlignedMemoryManager.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/SmallArray.h>
#include <Tarrow/core/stringUtils.h>

#include <ThrowingFailureHook.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Tarrow;
using TarrowTest::FailedCheck;
using TarrowTest::ThrowingFailureHook;

namespace {

/** Records every request and fills new blocks with 0xAB, so untouched elements can be seen. */
class RecordingManager : public MemoryManager {
public:
    // Tests the growable Array: its growth sequence and size thresholds, exact requests to a
    // memory manager, and how elements change blocks. Class elements are moved by their
    // constructors, while types declared BitwiseRelocatable are moved without constructors or
    // destructors. The tests also cover keeping the block on clear and shrink, appending an
    // array's own element or the array itself, how managers pass through copy, assignment and
    // swap, and the failed checks raised for oversized arrays and null blocks. RecordingManager,
    // SelfAware and Counted expose requests, element addresses and constructor counts, so each
    // behaviour can be asserted.
    static std::shared_ptr<RecordingManager> create() {
        return std::shared_ptr<RecordingManager>(new RecordingManager());
    }

    // Every request is recorded before the failure switch is checked, so a refused request still
    // appears in allocations.
    void* alloc(size_t bytes) override {
        allocations.push_back(bytes);
        // failNext refuses exactly one request and then turns itself off.
        if (failNext) {
            failNext = false;
            return nullptr;
        }
        void* block = std::malloc(bytes);
        std::memset(block, 0xAB, bytes);
        return block;
    }

    // Only non-null pointers count as frees, so frees can be compared with the number of real
    // blocks handed back.
    void free(void* ptr) override {
        if (ptr != nullptr) {
            ++frees;
        }
        std::free(ptr);
    }

    std::vector<size_t> allocations;
    int frees = 0;
    bool failNext = false;

protected:
    // The constructor is protected, so instances are made only through create and always held by
    // shared_ptr.
    RecordingManager() = default;
};

struct ThirtyTwoBytes {
    char bytes[32];
};

/** Knows its own address, so an element copied to a new block byte for byte is caught. */
struct SelfAware {
    // self is set to this by its member initialiser in every constructor, and neither copy, move
    // nor assignment copies it. An element moved with its constructors still matches its own
    // address; one copied byte for byte keeps the old address.
    SelfAware() = default;
    explicit SelfAware(int v) : value(v) {}
    SelfAware(const SelfAware& other) : value(other.value) {}
    SelfAware(SelfAware&& other) noexcept : value(other.value) {}
    SelfAware& operator=(const SelfAware& other) {
        value = other.value;
        return *this;
    }
    bool intact() const { return self == this; }

    const SelfAware* self = this;
    int value = 0;
};

/** Counts the values it takes over and its destructions; declared relocatable below. */
struct Counted {
    // moves counts copy and move constructions and copy assignments alike, so any value taken over
    // by constructor or assignment adds one.
    static inline int moves = 0;
    static inline int destructions = 0;
    Counted() = default;
    explicit Counted(int v) : value(v) {}
    Counted(const Counted& other) : value(other.value) { ++moves; }
    Counted(Counted&& other) noexcept : value(other.value) { ++moves; }
    Counted& operator=(const Counted& other) {
        value = other.value;
        ++moves;
        return *this;
    }
    ~Counted() { ++destructions; }
    int value = 0;
};

} // namespace

// The specialisation lives in namespace Tarrow, outside the anonymous namespace, and tells Array
// it may move Counted as raw bytes. Growths then add to neither moves nor destructions.
template <>
struct Tarrow::BitwiseRelocatable<Counted> : std::true_type {};

namespace {

template <class T>
std::vector<size_t> capacitiesWhileAppending(int changes) {
    Array<T> array;
    std::vector<size_t> capacities;
    while (int(capacities.size()) < changes) {
        array.append(T{});
        if (capacities.empty() || capacities.back() != array.capacity()) {
            capacities.push_back(array.capacity());
        }
    }
    return capacities;
}

} // namespace

TEST(Array, appendingOneAtATimeFollowsTheGrowthRule) {
    // Worked values: 7654 ints take 30,616 bytes, which is not over 64,000, so the capacity
    // triples plus one to 22963. 22963 ints take 91,852 bytes, so the next doubles plus one to
    // 45927. 183711 ints take 734,844 bytes, past 400,000, so the next is 183711 * 1.5 = 275566.5,
    // truncated, plus one = 275567.
    const std::vector<size_t> forInts = {1,    10,    31,    94,     283,    850,    2551,
                                         7654, 22963, 45927, 91855, 183711, 275567, 413351};
    EXPECT_EQ(capacitiesWhileAppending<int>(int(forInts.size())), forInts);

    // With 32-byte elements the thresholds come sooner. 2551 * 32 = 81,632 bytes, so it doubles to
    // 5103. 20415 * 32 = 653,280 bytes, so it takes 1.5 times to 30623.
    const std::vector<size_t> forThirtyTwoBytes = {1, 10, 31, 94, 283, 850, 2551, 5103, 10207, 20415, 30623, 45935};
    EXPECT_EQ(capacitiesWhileAppending<ThirtyTwoBytes>(int(forThirtyTwoBytes.size())), forThirtyTwoBytes);

    // Small elements: the second allocation is at least 32 bytes.
    EXPECT_EQ(capacitiesWhileAppending<char>(3), (std::vector<size_t>{1, 32, 97}));
    // For short, the 16 elements are the 32-byte minimum, then 3 * 16 + 1 = 49.
    EXPECT_EQ(capacitiesWhileAppending<short>(3), (std::vector<size_t>{1, 16, 49}));
}

TEST(Array, blocksOfExactlyAThresholdStillGrowByTheFactorBelowIt) {
    // 16,000 ints are exactly 64,000 bytes: still tripled; one int more is doubled.
    const struct {
        size_t capacity;
        size_t grown;
    } cases[] = {{16000, 1 + 48000}, {16001, 1 + 32002}, {100000, 1 + 200000}, {100001, 1 + 150001}};
    for (const auto& c : cases) {
        Array<int> array;
        // Resizing an empty array to n allocates exactly n, so the next resize by one element
        // shows a single growth step.
        array.resize(c.capacity, false);
        ASSERT_EQ(array.capacity(), c.capacity);
        array.resize(c.capacity + 1, false);
        EXPECT_EQ(array.capacity(), c.grown) << c.capacity;
    }
}

TEST(Array, largeBlocksGrowByTheWidenedSinglePrecisionFactor) {
    // 2,600,000 ints are 10,400,000 bytes, past the last threshold. The widened 1.2f gives
    // 3,120,000.12 and so one more element than the double 1.2, which gives 3,119,999.99.
    Array<int> array;
    array.resize(2600000, false);
    array.resize(2600001, false);
    EXPECT_EQ(array.capacity(), 3120001u);
}

TEST(Array, allocatesExactlyWhatTheManagerIsAskedFor) {
    auto manager = RecordingManager::create();
    Array<int> array;
    array.init(0, manager);
    // With no elements there is no block, so data() is null.
    EXPECT_EQ(array.data(), nullptr);
    EXPECT_TRUE(manager->allocations.empty()) << "an empty array allocates nothing";

    array.resize(1000, false);
    EXPECT_EQ(array.capacity(), 1000u);
    // Resize allocates exactly the requested count, with no growth slack.
    EXPECT_EQ(manager->allocations, (std::vector<size_t>{1000 * sizeof(int)}));
}

TEST(Array, growingKeepsEveryElementAndTheManagersAlignment) {
    // From a tiny block to one of megabytes: the default manager may grow a block where it lies
    // instead of copying it; other managers get a new block and the old one back.
    const auto recording = RecordingManager::create();
    // Each case names the alignment its manager guarantees; the recording manager uses malloc, so
    // only int64_t alignment is checked there.
    const struct {
        const char* name;
        std::shared_ptr<MemoryManager> manager;
        size_t alignment;
    } cases[] = {{"default", MemoryManager::create(), sizeof(void*)},
                 {"aligned", AlignedMemoryManager::create(), 16},
                 {"recording", recording, alignof(int64_t)}};
    constexpr int64_t count = 400000;
    for (const auto& c : cases) {
        Array<int64_t> numbers;
        numbers.init(0, c.manager);
        size_t capacity = 0;
        int growths = 0;
        for (int64_t i = 0; i < count; ++i) {
            numbers.append(i * 7);
            if (numbers.capacity() != capacity) {
                capacity = numbers.capacity();
                ++growths;
                ASSERT_EQ(reinterpret_cast<uintptr_t>(numbers.data()) % c.alignment, 0u) << c.name;
                // Everything appended so far survived the move to the new block.
                for (int64_t k = 0; k <= i; k += 997) {
                    ASSERT_EQ(numbers[k], k * 7) << c.name << " after " << growths << " growths";
                }
                ASSERT_EQ(numbers[i], i * 7) << c.name;
            }
        }
        for (int64_t k = 0; k < count; ++k) {
            ASSERT_EQ(numbers[k], k * 7) << c.name;
        }

        // Growing by resize and by appendPOD goes the same way.
        numbers.resize(size_t(count) * 2, false);
        numbers.appendPOD(Array<int64_t>{-1, -2});
        EXPECT_EQ(numbers[count - 1], (count - 1) * 7) << c.name;
        EXPECT_EQ(numbers.last(), -2) << c.name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(numbers.data()) % c.alignment, 0u) << c.name;
        if (c.manager == recording) {
            EXPECT_GT(recording->allocations.size(), 10u);
            // Each growth allocates a new block and frees the old one, so frees lag allocations by
            // exactly the block still in use.
            EXPECT_EQ(recording->frees, int(recording->allocations.size()) - 1)
                << "each growth gives the old block back; the last block is in use";
        }
    }
}

TEST(Array, classElementsMoveToANewBlockByTheirConstructor) {
    Array<SelfAware> elements;
    for (int i = 0; i < 5000; ++i) {
        elements.append(SelfAware(i));
    }
    // Growing to 9000 default-constructs 4000 elements with value 0; the insert at 0 then shifts
    // every element up by one.
    elements.resize(9000, false);
    elements.insert(0, SelfAware(-1));
    ASSERT_EQ(elements.size(), 9001);
    for (int i = 0; i < elements.size(); ++i) {
        // intact() fails for any element moved byte for byte instead of by its constructors.
        ASSERT_TRUE(elements[i].intact()) << i;
    }
    EXPECT_EQ(elements[0].value, -1);
    EXPECT_EQ(elements[1].value, 0);
    EXPECT_EQ(elements[5000].value, 4999);
    EXPECT_EQ(elements[5001].value, 0) << "default-constructed";
}

TEST(Array, relocatableElementsChangeBlocksWithoutConstructorsOrDestructors) {
    // These are asserted as relocatable, and may therefore change blocks as raw bytes.
    EXPECT_TRUE(BitwiseRelocatable<Array<std::string>>::value);
    EXPECT_TRUE(BitwiseRelocatable<std::shared_ptr<std::string>>::value);
    EXPECT_TRUE((BitwiseRelocatable<SmallArray<int, 2>>::value));
    // A string may point into itself; so may a small array holding strings inline.
    EXPECT_FALSE(BitwiseRelocatable<std::string>::value);
    EXPECT_FALSE((BitwiseRelocatable<SmallArray<std::string, 2>>::value));

    for (const std::shared_ptr<MemoryManager>& manager :
         {MemoryManager::create(), std::shared_ptr<MemoryManager>(RecordingManager::create())}) {
        // The counters are static, so they are reset for each manager before counting.
        constexpr int count = 20000;
        Counted::moves = 0;
        Counted::destructions = 0;
        {
            Array<Counted> counted(manager);
            for (int i = 0; i < count; ++i) {
                counted.append(Counted(i));
            }
            // One move and one destruction per appended temporary; none for the many growths.
            EXPECT_EQ(Counted::moves, count);
            EXPECT_EQ(Counted::destructions, count);
            // Shrinking to a smaller block ends only the elements cut off.
            counted.resize(100, true);
            EXPECT_LT(counted.capacity(), size_t(count));
            EXPECT_EQ(Counted::moves, count);
            // 20000 temporaries plus the 19900 elements cut off by shrinking to 100 gives 39,900
            // destructions; the 100 kept move by bytes and add nothing.
            EXPECT_EQ(Counted::destructions, 2 * count - 100);
            for (int i = 0; i < counted.size(); ++i) {
                ASSERT_EQ(counted[i].value, i);
            }
        }
        // The array's destructor ends the last 100 elements.
        EXPECT_EQ(Counted::destructions, 2 * count - 100 + 100);

        // Records holding heap blocks and counted pointers come through many growths whole.
        Array<SmallArray<int, 2>> lists(manager);
        Array<std::shared_ptr<int>> shared(manager);
        const auto one = std::make_shared<int>(1);
        for (int i = 0; i < 3000; ++i) {
            // next() appends a default element and returns a reference to it, filled in place;
            // from i % 5 = 2 on, a list holds more than its two inline slots.
            SmallArray<int, 2>& list = lists.next();
            for (int k = 0; k <= i % 5; ++k) {
                list.append(i + k);
            }
            shared.append(one);
        }
        // One count for the local pointer plus one for each of the 3000 copies, which no growth
        // may lose or duplicate.
        EXPECT_EQ(one.use_count(), 3001);
        for (int i = 0; i < lists.size(); ++i) {
            ASSERT_EQ(lists[i].size(), i % 5 + 1) << i;
            for (int k = 0; k < lists[i].size(); ++k) {
                ASSERT_EQ(lists[i][k], i + k) << i;
            }
        }
        shared.clear();
        // clear destroys each pointer, dropping the count back to the local one.
        EXPECT_EQ(one.use_count(), 1);
    }
}

TEST(Array, clearKeepsTheBlockForTheNextAppends) {
    auto manager = RecordingManager::create();
    Array<std::string> array;
    array.init(0, manager);
    for (int i = 0; i < 50; ++i) {
        array.append(format("element %d", i));
    }
    const size_t capacity = array.capacity();
    // The block address and the manager's counters are kept, to show that clear and the appends
    // after it request and free nothing.
    const std::string* block = array.data();
    const size_t allocations = manager->allocations.size();
    const int frees = manager->frees;

    array.clear();
    EXPECT_EQ(array.size(), 0);
    EXPECT_EQ(array.capacity(), capacity);
    for (int i = 0; i < 50; ++i) {
        array.append("again");
    }
    EXPECT_EQ(array.data(), block);
    EXPECT_EQ(manager->allocations.size(), allocations);
    EXPECT_EQ(manager->frees, frees);
}

TEST(Array, shrinksOnlyWhenAskedAndWellBelowTheCapacity) {
    Array<std::string> array;
    array.resize(300, false);
    for (int i = 0; i < 300; ++i) {
        array[i] = format("%d", i);
    }

    array.resize(150, true);
    // A shrink happens only when the size falls to about a third of the capacity or below; 150 of
    // 300 is half, so the block stays.
    EXPECT_EQ(array.capacity(), 300u) << "half the capacity is not a third";

    array.resize(20, true);
    EXPECT_LT(array.capacity(), 300u);
    EXPECT_GE(array.capacity(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(array[i], format("%d", i));
    }

    const size_t capacity = array.capacity();
    array.resize(5, true);
    // After the shrink to 20, a size of 5 is below the smallest capacity a shrink will go to, so
    // the block stays.
    EXPECT_EQ(array.capacity(), capacity) << "never below minSize";
    EXPECT_EQ(array[4], "4");
}

TEST(Array, growingLeavesScalarsUnwrittenAndConstructsClassElements) {
    auto manager = RecordingManager::create();
    Array<int> numbers;
    numbers.init(0, manager);
    // Shrinking to 3 and growing back to 5 within capacity must not write elements 3 and 4, so
    // they still hold the manager's fill bytes.
    numbers.resize(10, false);
    numbers.resize(3, false);
    numbers.resize(5, false);
    unsigned char bytes[2 * sizeof(int)];
    std::memcpy(bytes, numbers.data() + 3, sizeof(bytes));
    for (unsigned char byte : bytes) {
        EXPECT_EQ(byte, 0xAB);
    }

    Array<std::string> strings;
    // Strings are class elements, so growth default-constructs them as empty strings.
    strings.resize(3, false);
    strings[0] = "a";
    strings.resize(5, false);
    EXPECT_EQ(strings[3], "");
    EXPECT_EQ(strings[4], "");

    // A record with initialised members: resize constructs it, resizeForOverwrite leaves the bytes.
    struct Initialised {
        int a = 7;
        float b = 0.5f;
    };
    Array<Initialised> records;
    records.init(0, manager);
    // resizeForOverwrite keeps existing elements through a growth but leaves new elements as the
    // manager's raw bytes, even for a type with member initialisers.
    records.resizeForOverwrite(2);
    records[0] = Initialised{1, 1.0f};
    records[1] = Initialised{2, 2.0f};
    records.resizeForOverwrite(40);
    EXPECT_EQ(records.size(), 40);
    EXPECT_EQ(records[1].a, 2) << "kept through the growth";
    unsigned char unwritten[sizeof(Initialised)];
    std::memcpy(unwritten, &records[39], sizeof(unwritten));
    for (unsigned char byte : unwritten) {
        EXPECT_EQ(byte, 0xAB);
    }
    const size_t capacity = records.capacity();
    const Initialised* block = records.data();
    // A size equal to the capacity fits, so the block is neither grown nor replaced.
    records.resizeForOverwrite(capacity);
    EXPECT_EQ(records.capacity(), capacity) << "filling the block exactly keeps it";
    EXPECT_EQ(records.data(), block);
    records.resizeForOverwrite(1);
    EXPECT_EQ(records.size(), 1);
    EXPECT_EQ(records.capacity(), capacity) << "never shrinks the block";
    records.resize(3, false);
    EXPECT_EQ(records[2].a, 7) << "resize constructs";
    // Growing from 3 to the capacity fits the block, so nothing is reallocated.
    records.resize(capacity, false);
    EXPECT_EQ(records.capacity(), capacity) << "resizing to exactly the capacity keeps the block";
    EXPECT_EQ(records.data(), block);
}

TEST(Array, appendingItsOwnElementWhenFullCopiesItBeforeGrowing) {
    Array<std::string> strings;
    for (int i = 0; i < 10; ++i) {
        strings.append(format("a string long enough to live on the heap, number %d", i));
    }
    // The array is full (capacity 10 after the 1 → 10 step), so the next append must grow.
    // strings[3] refers into the block the growth replaces, and the value must be copied before
    // the old block is released.
    ASSERT_EQ(strings.capacity(), 10u);
    strings.append(strings[3]);
    ASSERT_EQ(strings.size(), 11);
    EXPECT_EQ(strings[10], strings[3]);

    // A one-element list gives capacity 1, so the self-append again forces a growth.
    Array<int> numbers = {7};
    ASSERT_EQ(numbers.capacity(), 1u);
    numbers.append(numbers[0]);
    EXPECT_EQ(numbers, (Array<int>{7, 7}));
}

TEST(Array, appendingAnArrayToItselfDoublesIt) {
    Array<std::string> strings = {"one", "two", "three"};
    // The source and destination are the same array; all three original elements must be appended
    // once, not the ones being added.
    strings.append(strings);
    EXPECT_EQ(strings, (Array<std::string>{"one", "two", "three", "one", "two", "three"}));

    Array<int> numbers = {1, 2, 3};
    numbers.appendPOD(numbers);
    EXPECT_EQ(numbers, (Array<int>{1, 2, 3, 1, 2, 3}));
}

TEST(Array, appendPODGrowsToExactlyTheNewSize) {
    Array<int> numbers = {1, 2};
    Array<int> more = {3, 4, 5};
    numbers.appendPOD(more);
    // appendPOD sizes the block to exactly 2 + 3 rather than to the next growth step.
    EXPECT_EQ(numbers.capacity(), 5u);
    EXPECT_EQ(numbers, (Array<int>{1, 2, 3, 4, 5}));

    numbers.appendPOD(Array<int>());
    EXPECT_EQ(numbers.size(), 5);
}

TEST(Array, copiesUseTheDefaultManagerAndAssignmentKeepsItsOwn) {
    auto manager = RecordingManager::create();
    Array<int> special;
    special.init(0, manager);
    special.append(1);
    special.append(2);

    Array<int> copy(special);
    // MemoryManager::create() is compared by equality, so it returns the same shared default
    // manager each time; a copy never inherits the source's manager.
    EXPECT_EQ(copy.memoryManager(), MemoryManager::create());
    EXPECT_EQ(copy, special);
    EXPECT_EQ(copy.capacity(), 2u);

    Array<int> target;
    target.init(0, manager);
    // Assignment replaces the contents but keeps the target's own manager.
    target = Array<int>{5, 6, 7};
    EXPECT_EQ(target.memoryManager(), manager);
    EXPECT_EQ(target, (Array<int>{5, 6, 7}));

    // Made with a manager: its blocks come from it; made with none: the default one.
    const size_t requests = manager->allocations.size();
    Array<int> made(manager);
    made.append(9);
    EXPECT_EQ(made.memoryManager(), manager);
    EXPECT_EQ(manager->allocations.size(), requests + 1);
    // The extra parentheses make this a variable definition, not a function declaration. A null
    // manager pointer falls back to the default manager.
    const Array<int> defaulted((std::shared_ptr<MemoryManager>()));
    EXPECT_EQ(defaulted.memoryManager(), MemoryManager::create());
}

TEST(Array, editingOperations) {
    struct Case {
        const char* name;
        void (*edit)(Array<std::string>&);
        Array<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"insert at the front", [](Array<std::string>& a) { a.insert(0, "z"); }, {"z", "a", "b", "c", "d"}},
        {"insert in the middle", [](Array<std::string>& a) { a.insert(2, "z"); }, {"a", "b", "z", "c", "d"}},
        {"insert its own element", [](Array<std::string>& a) { a.insert(0, a[3]); }, {"d", "a", "b", "c", "d"}},
        {"remove two from the middle", [](Array<std::string>& a) { a.remove(1, 2); }, {"a", "d"}},
        {"remove the last", [](Array<std::string>& a) { a.remove(3); }, {"a", "b", "c"}},
        {"remove by iterator", [](Array<std::string>& a) { a.remove(a.begin(), 3); }, {"d"}},
        {"fast remove takes the last", [](Array<std::string>& a) { a.fastRemove(0); }, {"d", "b", "c"}},
        {"pop", [](Array<std::string>& a) { EXPECT_EQ(a.pop(), "d"); }, {"a", "b", "c"}},
        {"reverse", [](Array<std::string>& a) { a.reverse(); }, {"d", "c", "b", "a"}},
        {"sort", [](Array<std::string>& a) { a = {"c", "a", "d", "b"}; a.sort(); }, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        Array<std::string> array = {"a", "b", "c", "d"};
        c.edit(array);
        EXPECT_EQ(array, c.expected) << c.name;
    }
}

TEST(Array, findIndexReturnsTheFirstMatchOrMinusOne) {
    const Array<int> numbers = {4, 8, 15, 8, 23};
    EXPECT_EQ(numbers.findIndex(8), 1);
    EXPECT_EQ(numbers.findIndex(23), 4);
    EXPECT_EQ(numbers.findIndex(16), -1);
    EXPECT_TRUE(numbers.contains(15));
    EXPECT_FALSE(Array<int>().contains(0));
}

TEST(Array, swapExchangesContentsButNotManagers) {
    Array<int> a = {1, 2};
    Array<int> b = {3};
    Array<int>::swap(a, b);
    EXPECT_EQ(a, Array<int>{3});
    EXPECT_EQ(b, (Array<int>{1, 2}));

    // With the hook in place a failed check surfaces as a FailedCheck exception, so its expression
    // and message can be compared.
    ThrowingFailureHook hook;
    Array<int> other;
    other.init(0, RecordingManager::create());
    try {
        Array<int>::swap(a, other);
        FAIL() << "swap across managers must fail its check";
    } catch (const FailedCheck& failure) {
        EXPECT_EQ(failure.expression, "a.memoryManager() == b.memoryManager()");
        EXPECT_EQ(failure.message, "The arrays are required to have the same memory manager");
    }
}

TEST(Array, contractChecks) {
    ThrowingFailureHook hook;
    Array<char> array = {'x'};
    try {
        // 0xFFFFFFFF elements is the first count the check refuses.
        array.resize(0xFFFFFFFF, false);
        FAIL() << "an array of 2^32 - 1 elements must be refused";
    } catch (const FailedCheck& failure) {
        EXPECT_EQ(failure.expression, "n < 0xFFFFFFFF");
    }
    // The array is unchanged, so the check runs before any allocation or resize.
    EXPECT_EQ(array.size(), 1) << "the check comes before any change";

    auto manager = RecordingManager::create();
    Array<int> numbers;
    numbers.init(0, manager);
    // The next request returns null, and append's check on the new block fails with the message
    // below.
    manager->failNext = true;
    try {
        numbers.append(1);
        FAIL() << "a null block must fail its check";
    } catch (const FailedCheck& failure) {
        EXPECT_EQ(failure.expression, "data");
        EXPECT_EQ(failure.message, "Memory manager returned NULL: out of memory?");
    }
}
