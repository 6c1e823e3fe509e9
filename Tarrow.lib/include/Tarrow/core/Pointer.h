// A handle through which a control reads and writes a value it does not own: a variable, a getter
// and setter pair of an object (held plainly or shared), or a pair of free functions.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace Tarrow {

/**
 Value semantics: each Pointer owns one binding, copies clone it, and two Pointers never share a
 binding object. A binding without a setter is read-only: writes are ignored. getValue and setValue
 need a binding; isNull says whether there is one with something behind it.
*/
template <class T>
class Pointer {
public:
    class Interface {
    public:
        virtual ~Interface() = default;
        virtual void set(T value) = 0;
        virtual T get() const = 0;
        virtual Interface* clone() const = 0;
        virtual bool isNull() const = 0;
    };

    /** A variable. */
    class Memory : public Interface {
    public:
        explicit Memory(T* value) : m_value(value) {}
        void set(T value) override { *m_value = std::move(value); }
        T get() const override { return *m_value; }
        Interface* clone() const override { return new Memory(m_value); }
        bool isNull() const override { return m_value == nullptr; }

    private:
        T* m_value;
    };

    /** A getter and an optional setter of an object the binding does not own. */
    template <class Class, class Getter, class Setter>
    class Accessor : public Interface {
    public:
        Accessor(Class* object, Getter getter, Setter setter) : m_object(object), m_getter(getter), m_setter(setter) {}
        void set(T value) override {
            if (m_setter != nullptr) {
                (m_object->*m_setter)(std::move(value));
            }
        }
        T get() const override { return (m_object->*m_getter)(); }
        Interface* clone() const override { return new Accessor(m_object, m_getter, m_setter); }
        bool isNull() const override { return m_object == nullptr; }

    private:
        Class* m_object;
        Getter m_getter;
        Setter m_setter;
    };

    /** The same over a shared object, which the binding keeps alive. */
    template <class Class, class Getter, class Setter>
    class SharedAccessor : public Interface {
    public:
        SharedAccessor(std::shared_ptr<Class> object, Getter getter, Setter setter)
            : m_object(std::move(object)), m_getter(getter), m_setter(setter) {}
        void set(T value) override {
            if (m_setter != nullptr) {
                ((*m_object).*m_setter)(std::move(value));
            }
        }
        T get() const override { return ((*m_object).*m_getter)(); }
        Interface* clone() const override { return new SharedAccessor(m_object, m_getter, m_setter); }
        bool isNull() const override { return m_object == nullptr; }

    private:
        std::shared_ptr<Class> m_object;
        Getter m_getter;
        Setter m_setter;
    };

    /** Free functions; the setter may be null. */
    class FcnAccessor : public Interface {
    public:
        using GetFunction = T (*)();
        using SetFunction = void (*)(T);
        FcnAccessor(GetFunction getter, SetFunction setter) : m_getter(getter), m_setter(setter) {}
        void set(T value) override {
            if (m_setter != nullptr) {
                m_setter(std::move(value));
            }
        }
        T get() const override { return m_getter(); }
        Interface* clone() const override { return new FcnAccessor(m_getter, m_setter); }
        bool isNull() const override { return false; }

    private:
        GetFunction m_getter;
        SetFunction m_setter;
    };

    Pointer() = default;

    Pointer(T* value) : m_interface(new Memory(value)) {}

    /** getter returns T (or a const T&); setter takes T or a const T&, or is nullptr for read-only. */
    template <class Class, class GetterResult, class SetterArgument>
    Pointer(Class* object, GetterResult (Class::*getter)() const, void (Class::*setter)(SetterArgument))
        : m_interface(new Accessor<Class, GetterResult (Class::*)() const, void (Class::*)(SetterArgument)>(object, getter,
                                                                                                      setter)) {}
    template <class Class, class GetterResult>
    Pointer(Class* object, GetterResult (Class::*getter)() const, std::nullptr_t)
        : m_interface(new Accessor<Class, GetterResult (Class::*)() const, void (Class::*)(T)>(object, getter, nullptr)) {}

    template <class Class, class GetterResult, class SetterArgument>
    Pointer(const std::shared_ptr<Class>& object, GetterResult (Class::*getter)() const,
            void (Class::*setter)(SetterArgument))
        : m_interface(new SharedAccessor<Class, GetterResult (Class::*)() const, void (Class::*)(SetterArgument)>(
              object, getter, setter)) {}
    template <class Class, class GetterResult>
    Pointer(const std::shared_ptr<Class>& object, GetterResult (Class::*getter)() const, std::nullptr_t)
        : m_interface(new SharedAccessor<Class, GetterResult (Class::*)() const, void (Class::*)(T)>(object, getter,
                                                                                                 nullptr)) {}

    Pointer(T (*getter)(), void (*setter)(T)) : m_interface(new FcnAccessor(getter, setter)) {}

    Pointer(const Pointer& other) : m_interface(other.m_interface != nullptr ? other.m_interface->clone() : nullptr) {}
    Pointer(Pointer&& other) noexcept : m_interface(other.m_interface) { other.m_interface = nullptr; }
    Pointer& operator=(const Pointer& other) {
        if (this != &other) {
            Interface* copy = other.m_interface != nullptr ? other.m_interface->clone() : nullptr;
            delete m_interface;
            m_interface = copy;
        }
        return *this;
    }
    Pointer& operator=(Pointer&& other) noexcept {
        if (this != &other) {
            delete m_interface;
            m_interface = other.m_interface;
            other.m_interface = nullptr;
        }
        return *this;
    }
    ~Pointer() { delete m_interface; }

    T getValue() const { return m_interface->get(); }
    void setValue(const T& value) { m_interface->set(value); }

    bool isNull() const { return m_interface == nullptr || m_interface->isNull(); }

private:
    Interface* m_interface = nullptr;
};

} // namespace Tarrow
