// The text form of Quat.
#include <Tarrow/math/Matrix3.h>
#include <Tarrow/math/Quat.h>

#include "anyReading.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarrow;
using namespace TarrowTest;

TEST(QuatAny, readsQuatAndMatrixForms) {
    EXPECT_EQ(readFromText<Quat>("Quat(0.5, -0.5, 0.5, 0.5)"), Quat(0.5f, -0.5f, 0.5f, 0.5f));
    EXPECT_EQ(readFromText<Quat>("Quat(1, 2, 3, 4, 5)"), Quat(1, 2, 3, 4));  // extra elements ignored
    // A matrix form, by a name compared without case, goes through the largest-diagonal conversion.
    const float half = std::sqrt(0.5f);
    const Quat fromMatrix = readFromText<Quat>("Matrix3(1, 0, 0, 0, 0, -1, 0, 1, 0)");
    EXPECT_NEAR(fromMatrix.x, -half, 1e-6f);
    EXPECT_NEAR(fromMatrix.w, -half, 1e-6f);
    EXPECT_EQ(readFromText<Quat>("Matrix3::identity()"), Quat());
    // The prefix test ignores case, but the Matrix3 reader's own check does not.
    EXPECT_EQ(readErrorFromText<Quat>("MATRIX3::identity()"), contentsOf("MATRIX3::identity") + "Name must begin with Matrix3");

    EXPECT_EQ(readErrorFromText<Quat>("quat(0, 0, 0, 1)"), contentsOf("quat") + "Name must be Quat");
    EXPECT_EQ(readErrorFromText<Quat>("Quat(0, 0, 1)"), "Index out of bounds: index = 3, array size = 3");
    EXPECT_EQ(readErrorFromText<Quat>("Quat { x = 1 }"), contentsOf("Quat") + "Must have type ARRAY");
}
