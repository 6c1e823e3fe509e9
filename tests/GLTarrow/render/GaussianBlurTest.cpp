// The Gaussian blur's weight text and its reduction macros, which need no GPU.
#include <GLTarrow/render/GaussianBlur.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace Tarrow {
namespace {

struct KernelCase {
    int taps;
    bool unitArea;
    int radius;
    std::vector<double> weights;
    // Single-precision sums over many taps may stray a few units of the last printed digit.
    double tolerance = 1.5e-8;
};

TEST(GaussianBlurTest, kernelTextDeclaresTheOuterHalfOfTheWeights) {
    const KernelCase cases[] = {
        {1, true, 1, {1.0}},
        {3, true, 2, {0.09294108, 0.81411779}},
        {5, true, 3, {0.02192963, 0.22851211, 0.49911642}},
        {3, false, 2, {0.11416171, 1.0}},
        {1, false, 1, {1.0}},
        // A wide kernel, its far taps small against the centre.
        {11, false, 6, {0.01767892, 0.07557387, 0.23392901, 0.52431577, 0.85093861, 1.0}, 6e-8},
    };
    const String head = "float gaussCoef[KERNEL_RADIUS] = float[KERNEL_RADIUS]( ";
    for (const KernelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.taps << " taps, unit area " << c.unitArea);
        const String text = GaussianBlur::kernelText(c.taps, c.unitArea);
        const String define = "#define KERNEL_RADIUS " + std::to_string(c.radius) + "\n";
        ASSERT_EQ(text.substr(0, define.size() + head.size()), define + head) << text;
        ASSERT_TRUE(text.ends_with(");")) << text;

        // Each weight is printed "%10.8f" and may differ from the exact value in its last digit.
        const String list = text.substr(define.size() + head.size(), text.size() - define.size() - head.size() - 2);
        size_t start = 0;
        for (size_t i = 0; i < c.weights.size(); ++i) {
            const size_t end = i + 1 < c.weights.size() ? list.find(", ", start) : list.size();
            ASSERT_NE(end, String::npos) << list;
            const String number = list.substr(start, end - start);
            EXPECT_EQ(number.size(), 10u) << number;
            EXPECT_NEAR(std::strtod(number.c_str(), nullptr), c.weights[i], c.tolerance) << number;
            start = end + 2;
        }
        EXPECT_EQ(text.find('\n', define.size()), String::npos) << "no line break after the array";
    }
    // The two normalisations are cached apart.
    EXPECT_NE(GaussianBlur::kernelText(3, true), GaussianBlur::kernelText(3, false));
    EXPECT_EQ(GaussianBlur::kernelText(5, true), GaussianBlur::kernelText(5, true));
}

TEST(GaussianBlurTest, reductionMacrosAreTheRoundedBaseTwoLogarithm) {
    struct Case {
        int source;
        float dest;
        int log;
    };
    const Case cases[] = {{1280, 1280, 0}, {720, 180, 2}, {1280, 320, 2}, {723, 180, 2}, {64, 32, 1},
                          {100, 30, 2},    {100, 100.5f, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(GaussianBlur::logDownsample(c.source, c.dest), c.log) << c.source << " to " << c.dest;
    }
}

} // namespace
} // namespace Tarrow
