// The adapters between controls and values: logarithmic sliders, negation, percentages, inverted flags.
#include <GLTarrow/gui/LogScaleAdapter.h>
#include <GLTarrow/gui/NegativeAdapter.h>
#include <GLTarrow/gui/NotAdapter.h>
#include <GLTarrow/gui/PercentageAdapter.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace Tarrow {
namespace {

TEST(LogScaleAdapter, givesTheLowValuesMostOfTheTravel) {
    float value = 0.0f;
    // The adapter keeps a pointer to value. Reads and writes through slider go to that variable,
    // which later direct assignments show.
    Pointer<float> slider = LogScaleAdapter<float>::create(&value, 0.0f, 100.0f);
    EXPECT_FLOAT_EQ(slider.getValue(), 0.0f);
    value = 100.0f;
    EXPECT_NEAR(slider.getValue(), 100.0f, 1e-4f);
    // Writing the middle position stores (k^(50/100) − 1)/(k − 1) × 100 with k = 20, which is far
    // below 50.
    slider.setValue(50.0f);
    EXPECT_NEAR(value, 100.0f * (std::sqrt(20.0f) - 1.0f) / 19.0f, 1e-3f) << "k = 20: the middle is about 18.28";
    EXPECT_NEAR(slider.getValue(), 50.0f, 1e-3f) << "and reads back as the middle";

    const struct {
        float min, max, written, stored;
    } passThrough[] = {{5.0f, 5.0f, 3.0f, 3.0f}, {0.0f, 0.0f, -7.5f, -7.5f}};
    for (const auto& c : passThrough) {
        float target = 0.0f;
        Pointer<float> empty = LogScaleAdapter<float>::create(&target, c.min, c.max);
        empty.setValue(c.written);
        EXPECT_EQ(target, c.stored) << "an empty range passes values through";
        EXPECT_EQ(empty.getValue(), c.stored);
    }
}

TEST(LogScaleAdapter, integersTruncateAndClampInsteadOfOverflowing) {
    int value = 1;
    Pointer<int> slider = LogScaleAdapter<int>::create(&value, 1, 5000);
    slider.setValue(2500);
    // For the range 1..5000, k is 4999 × 0.01 = 49.99.
    const double k = 4999 * 0.01;
    // Position 2500 is 2499 steps into a span of 4999. Raising k to that fraction, scaling back
    // and adding the minimum gives about 620.1 before truncation.
    const double expected = (std::pow(k, 2499.0 / 4999.0) - 1.0) / (k - 1.0) * 4999.0 + 1.0;
    EXPECT_EQ(value, int(expected)) << "truncated toward zero";
    slider.setValue(5000);
    // The top of the range maps back to exactly 5000, without rounding.
    EXPECT_EQ(value, 5000);

    // Far outside the range the formula leaves the int range: the result is clamped, not undefined.
    int wide = 0;
    // INT_MAX lies past the top of 0..2000000000, so the formula leaves the int range. The check
    // only needs a positive result.
    Pointer<int> huge = LogScaleAdapter<int>::create(&wide, 0, 2000000000);
    huge.setValue(INT_MAX);
    EXPECT_GT(wide, 0);
    wide = -2000000000;
    EXPECT_EQ(huge.getValue(), 0) << "the log of a negative argument is NaN, which becomes 0";
}

TEST(ValueAdapters, negationPercentageAndNot) {
    float depth = -3.5f;
    // Reading gives the negated target and writing stores the negated value: −3.5 reads as 3.5,
    // and writing 10 stores −10.
    Pointer<float> distance = NegativeAdapter<float>::create(&depth);
    EXPECT_EQ(distance.getValue(), 3.5f);
    distance.setValue(10.0f);
    EXPECT_EQ(depth, -10.0f);

    float fraction = 0.25f;
    // Reading multiplies the fraction by 100 and writing divides by 100: 0.25 reads as 25, and
    // writing 50 stores 0.5.
    Pointer<float> percent = PercentageAdapter<float>::create(&fraction);
    EXPECT_FLOAT_EQ(percent.getValue(), 25.0f);
    percent.setValue(50.0f);
    EXPECT_FLOAT_EQ(fraction, 0.5f);

    bool visible = true;
    // Reading and writing both invert the flag, so writing true stores false.
    Pointer<bool> hidden = NotAdapter::create(&visible);
    EXPECT_FALSE(hidden.getValue());
    hidden.setValue(true);
    EXPECT_FALSE(visible);
    // The copy reads false from visible and inverts it, so it sees the earlier write made through
    // hidden.
    const Pointer<bool> copy = hidden;
    EXPECT_TRUE(copy.getValue()) << "copies reach the same adapter";
}

} // namespace
} // namespace Tarrow
