// Shows a fraction as a percentage.
#pragma once

#include <Tarrow/core/Pointer.h>
#include <Tarrow/core/ReferenceCountedObject.h>

#include <memory>

namespace Tarrow {

// T must convert from the literals 100 and 0.01 and support multiplication.
template <class T>
class PercentageAdapter : public ReferenceCountedObject {
public:
    static Pointer<T> create(const Pointer<T>& source) {
        const std::shared_ptr<PercentageAdapter> adapter(new PercentageAdapter(source));
        return Pointer<T>(adapter, &PercentageAdapter::get, &PercentageAdapter::set);
    }

    // A source fraction of 0.25 reads as 25.
    T get() const { return m_source.getValue() * T(100); }
    // For a floating-point T, writing 25 stores 25 * 0.01 = 0.25 in the source, the inverse of
    // get.
    void set(T value) { m_source.setValue(value * T(0.01)); }

private:
    explicit PercentageAdapter(const Pointer<T>& source) : m_source(source) {}
    Pointer<T> m_source;
};

} // namespace Tarrow
