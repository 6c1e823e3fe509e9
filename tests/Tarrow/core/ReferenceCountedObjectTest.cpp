// Shared engine objects: created through shared pointers, able to hand out one to themselves.
#include <Tarrow/core/ReferenceCountedObject.h>

#include <gtest/gtest.h>

#include <memory>

using namespace Tarrow;

namespace {

// The constructor is protected, so objects come only from create, which wraps new in a shared_ptr.
// The destructor increments the given counter, which lets the tests see when deletion happens.
class CountedObject : public ReferenceCountedObject {
public:
    static std::shared_ptr<CountedObject> create(int* destroyed) { return std::shared_ptr<CountedObject>(new CountedObject(destroyed)); }
    ~CountedObject() override { ++*m_destroyed; }

protected:
    explicit CountedObject(int* destroyed) : m_destroyed(destroyed) {}

private:
    int* m_destroyed;
};

} // namespace

// sharedThis returns a pointer that shares the owner's control block: two owners while it lives,
// one after it is reset, and no deletion.
TEST(ReferenceCountedObject, selfPointerSharesTheOwnersCounts) {
    int destroyed = 0;
    std::shared_ptr<CountedObject> owner = CountedObject::create(&destroyed);
    std::shared_ptr<CountedObject> self = owner->sharedThis<CountedObject>();
    EXPECT_EQ(self, owner);
    EXPECT_EQ(owner.use_count(), 2);
    self.reset();
    EXPECT_EQ(owner.use_count(), 1);
    EXPECT_EQ(destroyed, 0);
}

// A shared_ptr to the base type keeps the object alive after the derived owner is gone. Releasing
// it destroys the object exactly once and expires the weak pointer.
TEST(ReferenceCountedObject, weakPointerExpiresWithTheLastOwner) {
    int destroyed = 0;
    std::shared_ptr<CountedObject> owner = CountedObject::create(&destroyed);
    std::weak_ptr<CountedObject> cacheEntry = owner;
    std::shared_ptr<ReferenceCountedObject> asBase = owner;
    owner.reset();
    EXPECT_FALSE(cacheEntry.expired());
    asBase.reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(cacheEntry.expired());
    EXPECT_EQ(cacheEntry.lock(), nullptr);
}
