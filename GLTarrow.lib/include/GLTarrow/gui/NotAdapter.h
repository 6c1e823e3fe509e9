// Shows a flag inverted.
#pragma once

#include <Tarrow/core/Pointer.h>
#include <Tarrow/core/ReferenceCountedObject.h>

#include <memory>

namespace Tarrow {

// Reads and writes both invert, so a value written through the adapter reads back unchanged while
// the source holds its opposite.
class NotAdapter : public ReferenceCountedObject {
public:
    // The adapter is reached only through the returned Pointer, whose reads and writes call get
    // and set.
    static Pointer<bool> create(const Pointer<bool>& source) {
        const std::shared_ptr<NotAdapter> adapter(new NotAdapter(source));
        return Pointer<bool>(adapter, &NotAdapter::get, &NotAdapter::set);
    }

    bool get() const { return !m_source.getValue(); }
    void set(bool value) { m_source.setValue(!value); }

private:
    explicit NotAdapter(const Pointer<bool>& source) : m_source(source) {}
    Pointer<bool> m_source;
};

} // namespace Tarrow
