// Gaussian weights in single precision, summed in index order so the kernel is reproducible.
#include <Tarrow/math/gaussianKernel.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

void gaussianKernel1D(Array<float>& coefficients, int N, float standardDeviation) {
    coefficients.resize(size_t(std::max(N, 0)));
    const float inverseDeviation = 1.0f / standardDeviation;
    float sum = 0.0f;
    for (int i = 0; i < N; ++i) {
        const float x = (float(i) - float(N - 1) * 0.5f) * inverseDeviation;
        coefficients[i] = std::exp(-0.5f * x * x);
        sum += coefficients[i];
    }
    const float inverseSum = 1.0f / sum;
    for (float& coefficient : coefficients) {
        coefficient *= inverseSum;
    }
}

} // namespace Tarrow
