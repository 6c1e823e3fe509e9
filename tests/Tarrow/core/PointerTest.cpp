// Value bindings: the four kinds, copies that own their own binding, read-only bindings, and null tests.
#include <Tarrow/core/Pointer.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Tarrow {
namespace {

// Holds a float with getter and setter by value, and a string with getter and setter by const
// reference, so both accessor signatures are exercised.
class RadiusSettings {
public:
    float radius() const { return m_radius; }
    void setRadius(float r) { m_radius = r; }
    const std::string& name() const { return m_name; }
    void setName(const std::string& n) { m_name = n; }

private:
    float m_radius = 1.5f;
    std::string m_name = "lens";
};

// A global that the function binding writes. It keeps the value 9 for the rest of the process.
int counter = 3;
int readCounter() {
    return counter;
}
void writeCounter(int value) {
    counter = value;
}

// The four kinds are a raw address, an object with member accessors, a shared_ptr with member
// accessors, and a pair of free functions.
TEST(Pointer, everyKindReadsAndWritesItsTarget) {
    float variable = 2.0f;
    Pointer<float> memory(&variable);
    memory.setValue(4.0f);
    EXPECT_EQ(variable, 4.0f);
    EXPECT_EQ(memory.getValue(), 4.0f);

    RadiusSettings plain;
    Pointer<float> accessor(&plain, &RadiusSettings::radius, &RadiusSettings::setRadius);
    accessor.setValue(7.0f);
    EXPECT_EQ(plain.radius(), 7.0f);

    auto shared = std::make_shared<RadiusSettings>();
    Pointer<std::string> byReference(shared, &RadiusSettings::name, &RadiusSettings::setName);
    byReference.setValue("near");
    EXPECT_EQ(shared->name(), "near") << "a setter taking a const reference";
    std::weak_ptr<RadiusSettings> watch = shared;
    shared.reset();
    // After the local shared_ptr is reset, the object is still alive, so the binding itself holds
    // a shared reference to it.
    EXPECT_FALSE(watch.expired()) << "a shared binding keeps its object alive";
    EXPECT_EQ(byReference.getValue(), "near");

    Pointer<int> functions(&readCounter, &writeCounter);
    functions.setValue(9);
    EXPECT_EQ(counter, 9);
    EXPECT_FALSE(functions.isNull());
}

TEST(Pointer, copiesOwnTheirBindingAndReadOnlyBindingsIgnoreWrites) {
    float variable = 1.0f;
    auto copy = std::make_unique<Pointer<float>>(&variable);
    // The heap copy is destroyed before use, which checks that the copy made here does not depend
    // on it.
    Pointer<float> original = *copy;
    copy.reset();
    original.setValue(5.0f);
    EXPECT_EQ(variable, 5.0f) << "the original lives on after its copy is gone";

    RadiusSettings settings;
    // With a null setter, setValue does nothing, and reads still return the default 1.5.
    Pointer<float> readOnly(&settings, &RadiusSettings::radius, nullptr);
    readOnly.setValue(99.0f);
    EXPECT_EQ(readOnly.getValue(), 1.5f);
    EXPECT_EQ(settings.radius(), 1.5f);
}

// A binding is null when it has no target at all, a null address, a null raw object or an empty
// shared_ptr, even if the accessors are valid.
TEST(Pointer, nullMeansNothingToReadOrWrite) {
    EXPECT_TRUE(Pointer<int>().isNull());
    EXPECT_TRUE(Pointer<int>(static_cast<int*>(nullptr)).isNull());
    EXPECT_TRUE(Pointer<float>(static_cast<RadiusSettings*>(nullptr), &RadiusSettings::radius, &RadiusSettings::setRadius).isNull());
    EXPECT_TRUE(Pointer<float>(std::shared_ptr<RadiusSettings>(), &RadiusSettings::radius, &RadiusSettings::setRadius).isNull());
    EXPECT_FALSE(Pointer<float>(std::make_shared<RadiusSettings>(), &RadiusSettings::radius, &RadiusSettings::setRadius).isNull());
}

} // namespace
} // namespace Tarrow
