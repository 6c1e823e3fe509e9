// Expectations on vectors: axis by axis, so a failure names the axis that is off.
#pragma once

#include <Tarrow/math/Vector3.h>

#include <gtest/gtest.h>

namespace TarrowTest {

inline void expectNear(const Tarrow::Vector3& actual, const Tarrow::Vector3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

} // namespace TarrowTest
