// The Mersenne twister's reference sequence, the integer and float ranges, and the distributions.
#include <Tarrow/core/Random.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <thread>
#include <vector>

using namespace Tarrow;

namespace {

/** Hands out the bit patterns it is given, so the range edges can be reached on purpose. */
class ScriptedRandom : public Random {
public:
    // The seed given to the base is never used, because bits() is overridden. It cycles through
    // the vector by index modulo its size, so the fifth call returns the first value again.
    explicit ScriptedRandom(std::vector<uint32_t> values) : Random(1, false), m_values(std::move(values)) {}

    uint32_t bits() override {
        const uint32_t value = m_values[m_next % m_values.size()];
        ++m_next;
        return value;
    }

private:
    std::vector<uint32_t> m_values;
    size_t m_next = 0;
};

} // namespace

// Seed 5489 is the standard mt19937 default, and 4123659995 is the 10000th value the C++ standard
// requires of it.
TEST(Random, seed5489GivesTheReferenceSequence) {
    Random random(5489, false);
    const std::array<uint32_t, 5> expected = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u};
    for (uint32_t value : expected) {
        EXPECT_EQ(random.bits(), value);
    }
    // The 10000th output of the reference generator crosses many refills.
    for (int i = 5; i < 9999; ++i) {
        random.bits();
    }
    EXPECT_EQ(random.bits(), 4123659995u);
}

// The two generators differ only in the second constructor argument yet draw the same values, so
// that flag does not change the sequence. reset restarts it with the same results.
TEST(Random, resetAndEqualSeedsRepeatEveryOperation) {
    Random first(1234, true);
    Random second(1234, false);
    const auto draw = [](Random& random) {
        std::vector<float> values;
        float x, y, z;
        values.push_back(float(random.integer(-5, 5)));
        values.push_back(random.uniform());
        values.push_back(random.uniform(2.0f, 3.0f));
        values.push_back(random.gaussian(1.0f, 2.0f));
        random.sphere(x, y, z);
        values.insert(values.end(), {x, y, z});
        random.cosinePowerHemisphere(3.0f, x, y, z);
        values.insert(values.end(), {x, y, z});
        random.cosineSphere(x, y, z);
        values.insert(values.end(), {x, y, z});
        return values;
    };
    const std::vector<float> firstValues = draw(first);
    EXPECT_EQ(firstValues, draw(second));

    first.reset(1234, false);
    EXPECT_EQ(firstValues, draw(first));
}

TEST(Random, integerCoversTheRangeAndStopsAtHigh) {
    Random random(42, false);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(random.integer(7, 7), 7);
    }

    std::array<int, 256> counts{};
    const int draws = 256 * 400;
    for (int i = 0; i < draws; ++i) {
        const int value = random.integer(0, 255);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 255);
        ++counts[size_t(value)];
    }
    // 400 expected per value; the standard deviation is 20, so 6 sigmas is a loose bound.
    for (int count : counts) {
        EXPECT_NEAR(count, 400, 120);
    }

    // The scale is 1/(2^32 - 1): only the top patterns give high, and never more than high.
    ScriptedRandom edges({0u, 4294967295u, 4294967294u, 4294967295u / 2u});
    // The four scripted values give 0, 255, 255 and 127. For example, (2³²−1)/2 scaled by
    // 1/(2³²−1) is just under 0.5, and times 256 that floors to 127. The two calls on (-3, 3)
    // reuse values 0 and 4294967295, giving both ends.
    EXPECT_EQ(edges.integer(0, 255), 0);
    EXPECT_EQ(edges.integer(0, 255), 255);
    EXPECT_EQ(edges.integer(0, 255), 255);
    EXPECT_EQ(edges.integer(0, 255), 127);
    EXPECT_EQ(edges.integer(-3, 3), -3);
    EXPECT_EQ(edges.integer(-3, 3), 3);
}

TEST(Random, uniformReachesOneOnlyAtTheTop) {
    ScriptedRandom edges({0u, 4294967295u, 4294967169u, 2147483648u});
    EXPECT_EQ(edges.uniform(), 0.0f);
    // With the scale 1/(2³²−1), the top pattern gives exactly 1.0.
    EXPECT_EQ(edges.uniform(), 1.0f);
    // 4294967169 is 126 below the top, a gap of about 2.9e-8. That is under the float spacing of
    // 2⁻²⁴ just below 1, so the result rounds to 1.
    EXPECT_EQ(edges.uniform(), 1.0f); // rounds up in single precision
    EXPECT_EQ(edges.uniform(), 0.5f);
    // The fifth draw wraps back to the pattern 0, which gives the low end, 10.
    EXPECT_EQ(edges.uniform(10.0f, 20.0f), 10.0f);

    Random random(7, false);
    for (int i = 0; i < 10000; ++i) {
        const float value = random.uniform(-2.0f, 6.0f);
        ASSERT_GE(value, -2.0f);
        ASSERT_LE(value, 6.0f);
    }
}

// With an argument of 2, the measured deviation is 4, so the spread is the square of the second
// argument.
TEST(Random, gaussianSpreadIsSquared) {
    Random random(99, false);
    const int draws = 200000;
    double sum = 0;
    double sumOfSquares = 0;
    for (int i = 0; i < draws; ++i) {
        const double value = random.gaussian(3.0f, 2.0f);
        sum += value;
        sumOfSquares += value * value;
    }
    const double mean = sum / draws;
    // The population standard deviation, computed as sqrt(E[x²] − mean²).
    const double deviation = std::sqrt(sumOfSquares / draws - mean * mean);
    EXPECT_NEAR(mean, 3.0, 0.1);
    EXPECT_NEAR(deviation, 4.0, 0.1);
}

// Each direction must have unit length within 1e-5, and the hemisphere variants must have z ≥ 0.
// About half of the cosineSphere draws should point below the plane.
TEST(Random, directionsAreUnitVectorsOnTheirSide) {
    Random random(2024, false);
    double cosineHemisphereZ = 0;
    double sphereZ = 0;
    int negativeCosineSphere = 0;
    const int draws = 20000;
    for (int i = 0; i < draws; ++i) {
        float x, y, z;
        random.sphere(x, y, z);
        ASSERT_NEAR(x * x + y * y + z * z, 1.0f, 1e-5f);
        sphereZ += z;

        random.hemisphere(x, y, z);
        ASSERT_NEAR(x * x + y * y + z * z, 1.0f, 1e-5f);
        ASSERT_GE(z, 0.0f);

        random.cosineHemisphere(x, y, z);
        ASSERT_NEAR(x * x + y * y + z * z, 1.0f, 1e-5f);
        ASSERT_GE(z, 0.0f);
        cosineHemisphereZ += z;

        random.cosineSphere(x, y, z);
        ASSERT_NEAR(x * x + y * y + z * z, 1.0f, 1e-5f);
        negativeCosineSphere += z < 0 ? 1 : 0;

        random.cosinePowerHemisphere(10.0f, x, y, z);
        ASSERT_NEAR(x * x + y * y + z * z, 1.0f, 1e-5f);
        ASSERT_GE(z, 0.0f);
    }
    // Mean z: 0 for the sphere, 2/3 for density cos(theta) on the hemisphere.
    EXPECT_NEAR(sphereZ / draws, 0.0, 0.03);
    EXPECT_NEAR(cosineHemisphereZ / draws, 2.0 / 3.0, 0.01);
    EXPECT_NEAR(double(negativeCosineSphere) / draws, 0.5, 0.03);

    // cosineHemisphere's z is the square root of its first uniform draw.
    Random a(5, false);
    Random b(5, false);
    float x, y, z;
    a.cosineHemisphere(x, y, z);
    EXPECT_FLOAT_EQ(z, std::sqrt(b.uniform()));
}

// Four threads draw 50000 values each from one generator constructed with true. The test then
// checks that reseeding still yields the reference first value.
TEST(Random, sharedGeneratorRefillsSafely) {
    Random shared(11, true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 50000; ++i) {
                shared.bits();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Still a working generator afterwards: reseeding restarts the reference sequence.
    shared.reset(5489, true);
    EXPECT_EQ(shared.bits(), 3499211612u);
}
