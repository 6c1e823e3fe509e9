// Gaussian kernels: known weights, normalisation and symmetry.
#include <Tarrow/math/gaussianKernel.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarrow;

TEST(gaussianKernel1D, threeTapsAtUnitDeviation) {
    // Five stale entries of 5 show that the call resizes to the tap count and overwrites.
    Array<float> coefficients = {5, 5, 5, 5, 5};
    // Taps at offsets −1, 0 and 1 weigh exp(−x²/2), that is exp(−1/2), 1 and exp(−1/2), divided by
    // their sum.
    gaussianKernel1D(coefficients, 3, 1.0f);
    ASSERT_EQ(coefficients.size(), 3);
    // exp(-1/2) / (1 + 2 exp(-1/2)) and 1 / (1 + 2 exp(-1/2)).
    const double side = std::exp(-0.5) / (1.0 + 2.0 * std::exp(-0.5));
    EXPECT_NEAR(coefficients[0], side, 1e-6);
    EXPECT_NEAR(coefficients[1], 1.0 - 2.0 * side, 1e-6);
    EXPECT_NEAR(coefficients[2], side, 1e-6);
}

TEST(gaussianKernel1D, weightsSumToOneAreSymmetricAndPeakInTheMiddle) {
    const int sizes[] = {1, 2, 5, 8, 17, 64};
    for (const int n : sizes) {
        Array<float> coefficients;
        // The deviation grows with the tap count, 0.16 per tap, so the kernel shape stays similar
        // across sizes.
        gaussianKernel1D(coefficients, n, float(n) * 0.16f);
        ASSERT_EQ(coefficients.size(), n);
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            sum += coefficients[i];
            EXPECT_FLOAT_EQ(coefficients[i], coefficients[n - 1 - i]) << n << " taps, index " << i;
            // Weights rise up to the middle. For n = 8, indices 1 to 3 increase, and 3 and 4 form
            // the equal central pair.
            if (i > 0 && i <= (n - 1) / 2) {
                EXPECT_GT(coefficients[i], coefficients[i - 1]) << n << " taps, index " << i;
            }
        }
        EXPECT_NEAR(sum, 1.0, 1e-5) << n << " taps";
    }
    Array<float> single;
    gaussianKernel1D(single, 1, 0.16f);
    // A single tap takes all the weight, exactly 1.
    EXPECT_EQ(single[0], 1.0f);
}
