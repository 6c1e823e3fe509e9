// Shows a value with its sign flipped (a depth along -z as a positive distance).
#pragma once

#include <Tarrow/core/Pointer.h>
#include <Tarrow/core/ReferenceCountedObject.h>

#include <memory>

namespace Tarrow {

template <class T>
class NegativeAdapter : public ReferenceCountedObject {
public:
    static Pointer<T> create(const Pointer<T>& source) {
        const std::shared_ptr<NegativeAdapter> adapter(new NegativeAdapter(source));
        return Pointer<T>(adapter, &NegativeAdapter::get, &NegativeAdapter::set);
    }

    T get() const { return -m_source.getValue(); }
    void set(T value) { m_source.setValue(-value); }

private:
    explicit NegativeAdapter(const Pointer<T>& source) : m_source(source) {}
    Pointer<T> m_source;
};

} // namespace Tarrow
