// Base of every shared engine object: held by shared pointers, able to hand out one to itself.
#pragma once

#include <memory>

namespace Tarrow {

/**
 Shared engine objects derive from this and are made by static create functions that wrap the
 new object in a std::shared_ptr at once; that first shared pointer fills in the object's weak
 reference to itself. Caches hold std::weak_ptr and see the object expire with its last owner.
 Counts change atomically; the object's own state has no lock from this base.
*/
class ReferenceCountedObject : public std::enable_shared_from_this<ReferenceCountedObject> {
public:
    virtual ~ReferenceCountedObject() = default;

    /** A shared pointer to this object as T; valid only while some shared pointer owns it. */
    template <class T>
    std::shared_ptr<T> sharedThis() {
        return std::static_pointer_cast<T>(shared_from_this());
    }

    template <class T>
    std::shared_ptr<const T> sharedThis() const {
        return std::static_pointer_cast<const T>(shared_from_this());
    }

protected:
    ReferenceCountedObject() = default;
    // A copied object is a new object: it gets its own self reference, never the source's.
    ReferenceCountedObject(const ReferenceCountedObject&) = default;
    ReferenceCountedObject& operator=(const ReferenceCountedObject&) = default;
};

} // namespace Tarrow
