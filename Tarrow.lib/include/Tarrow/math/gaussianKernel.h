// Normalised one-dimensional Gaussian weights, from which the Gaussian blur builds its shader.
#pragma once

#include <Tarrow/core/Array.h>

namespace Tarrow {

/**
 Resizes coefficients to N and fills it with exp(-x^2 / 2) at x = (i - (N - 1) / 2) / standardDeviation,
 scaled so that the weights sum to 1. The blur uses standardDeviation = 0.16 N.
*/
void gaussianKernel1D(Array<float>& coefficients, int N, float standardDeviation);

} // namespace Tarrow
