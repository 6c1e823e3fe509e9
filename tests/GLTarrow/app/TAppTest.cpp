// Frame pacing of the application loop as pure arithmetic, and debug shapes without an application.
#include <GLTarrow/app/TApp.h>
#include <GLTarrow/draw/BoxShape.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Tarrow {
namespace {

TEST(TAppPacing, SimulationStepFollowsItsSentinelOrValue) {
    struct Case {
        float simTimeStep;
        float target;
        double rdt;
        float scale;
        double expected;
    };
    const Case cases[] = {
        {TApp::SIM_STEP_MATCHES_TARGET, 1.0f / 60.0f, 0.050, 1.0f, double(1.0f / 60.0f)},
        {TApp::SIM_STEP_MATCHES_TARGET, 1.0f / 60.0f, 0.001, 1.0f, double(1.0f / 60.0f)},
        {TApp::SIM_STEP_IS_REAL_TIME, 1.0f / 60.0f, 0.037, 1.0f, 0.037},
        {0.01f, 1.0f / 60.0f, 0.5, 2.0f, double(0.01f) * 2.0},
        {TApp::SIM_STEP_MATCHES_TARGET, 0.1f, 0.2, 0.5f, double(0.1f) * 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(TApp::simulationStep(c.simTimeStep, c.target, c.rdt, c.scale), c.expected)
            << "step " << c.simTimeStep << " rdt " << c.rdt;
    }
}

TEST(TAppPacing, WaitClampsAtZeroAndSubtractsLearnedOversleep) {
    // A frame whose work took longer than the target does not wait.
    EXPECT_EQ(TApp::desiredWait(1.0 / 60.0, 0.040), 0.0);
    EXPECT_NEAR(TApp::desiredWait(0.020, 0.005), 0.015, 1e-12);
    EXPECT_EQ(TApp::waitRequest(0.0, 0.0), 0.0);
    // Asks for 97 % of what is left once the learned oversleep is taken off.
    EXPECT_NEAR(TApp::waitRequest(0.010, 0.002), 0.008 * 0.97, 1e-12);
    // An oversleep larger than the wait asks for nothing.
    EXPECT_EQ(TApp::waitRequest(0.003, 0.005), 0.0);
}

TEST(TAppPacing, OversleepEstimateJumpsOnLargeChangesAndEasesOnSmallOnes) {
    EXPECT_EQ(TApp::smoothOverWait(0.0, 0.0), 0.0) << "0 / 0 keeps the estimate";
    EXPECT_EQ(TApp::smoothOverWait(0.0, 0.002), 0.002) << "from nothing the estimate jumps";
    EXPECT_EQ(TApp::smoothOverWait(0.001, 0.003), 0.003);
    EXPECT_NEAR(TApp::smoothOverWait(0.010, 0.011), 0.010 + 0.1 * 0.001, 1e-12);
    EXPECT_NEAR(TApp::smoothOverWait(0.010, 0.009), 0.010 - 0.1 * 0.001, 1e-12);
    // Half the old value away is a large change; 0.4 of it exactly is not.
    EXPECT_EQ(TApp::smoothOverWait(0.010, 0.005), 0.005);
    EXPECT_NEAR(TApp::smoothOverWait(0.010, 0.0061), 0.010 - 0.1 * 0.0039, 1e-12);
    // 0.5 and 0.3 differ by 0.4 of 0.5 to the last bit (an exact difference halved).
    EXPECT_NEAR(TApp::smoothOverWait(0.5, 0.3), 0.5 - 0.1 * 0.2, 1e-12);
}

TEST(TAppPacing, StepsPerFrameBelowOneRunTheBlockOnce) {
    EXPECT_EQ(TApp::eventBlockCount(-3), 1);
    EXPECT_EQ(TApp::eventBlockCount(0), 1);
    EXPECT_EQ(TApp::eventBlockCount(1), 1);
    EXPECT_EQ(TApp::eventBlockCount(4), 4);
}

TEST(TAppDebugShapes, WithoutAnApplicationNothingIsKept) {
    ASSERT_EQ(TApp::current(), nullptr);
    EXPECT_EQ(debugDraw(BoxShape::create(Box(Vector3(0, 0, 0), Vector3(1, 1, 1))), 5.0f), 0);
    EXPECT_EQ(debugDraw(BoxShape::create(Box(Vector3(0, 0, 0), Vector3(1, 1, 1))), 5.0f), 0);
}

TEST(TAppDebugShapes, BoxBoundsReachItsCorners) {
    const BoxShape shape(Box(Vector3(0, 0, 0), Vector3(2, 4, 4)));
    EXPECT_EQ(shape.type(), Shape::BOX);
    EXPECT_EQ(shape.center(), Vector3(1, 2, 2));
    EXPECT_FLOAT_EQ(shape.boundingSphere().radius, 3.0f) << "half the diagonal of 2 x 4 x 4";
    EXPECT_FLOAT_EQ(shape.volume(), 32.0f);
}

} // namespace
} // namespace Tarrow
