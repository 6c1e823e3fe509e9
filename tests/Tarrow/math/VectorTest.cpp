// Vector2, Vector3, Vector4 and the integer and fixed-point pairs: constants, hashes, the operations
// that carry decisions, and the rounding conversions.
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/Random.h>
#include <Tarrow/core/superFastHash.h>
#include <Tarrow/math/Matrix4.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector2int16.h>
#include <Tarrow/math/Vector2int32.h>
#include <Tarrow/math/Vector2unorm16.h>
#include <Tarrow/math/Vector3.h>
#include <Tarrow/math/Vector4.h>

#include <specialFloats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tarrow;

namespace {

// Checks that t1 and t2 are unit length within 1e-6, perpendicular to n and to each other, and
// that t2 equals n.cross(t1). The last check fixes the handedness: a basis with t2 negated passes
// every dot test but fails it. Callers pass unit-length normals, since n.cross(t1) is only unit
// length when n is.
void expectOrthonormalBasis(const Vector3& n, const Vector3& t1, const Vector3& t2) {
    EXPECT_NEAR(t1.length(), 1.0f, 1e-6f);
    EXPECT_NEAR(t2.length(), 1.0f, 1e-6f);
    EXPECT_NEAR(t1.dot(n), 0.0f, 1e-6f);
    EXPECT_NEAR(t2.dot(n), 0.0f, 1e-6f);
    EXPECT_NEAR(t1.dot(t2), 0.0f, 1e-6f);
    EXPECT_TRUE(t2.fuzzyEq(n.cross(t1)));
}

} // namespace

TEST(Vector, recordsArePackedForTheGpuAndBinaryReaders) {
    // Fixed sizes with no padding are what let the arrays be handed on as flat float or integer
    // runs.
    static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16);
    static_assert(sizeof(Vector2int16) == 4 && sizeof(Vector2int32) == 8 && sizeof(Vector2unorm16) == 4);
    const Vector3 points[2] = {Vector3(1, 2, 3), Vector3(4, 5, 6)};
    // Reading past the first element's three floats reaches the second: floats[3] is points[1].x,
    // so consecutive Vector3s sit back to back with no gap.
    const float* floats = &points[0].x;
    EXPECT_EQ(floats[3], 4.0f);
    EXPECT_EQ(floats[5], 6.0f);
}

TEST(Vector, constantsHoldTheirValues) {
    EXPECT_EQ(Vector2::zero(), Vector2(0, 0));
    EXPECT_EQ(Vector2::inf(), Vector2(infinity, infinity));
    // NaN never compares equal, so the components are tested with std::isnan instead of EXPECT_EQ.
    EXPECT_TRUE(std::isnan(Vector2::nan().x) && std::isnan(Vector2::nan().y));
    EXPECT_EQ(Vector3::one(), Vector3(1, 1, 1));
    EXPECT_EQ(Vector3::unitX(), Vector3(1, 0, 0));
    EXPECT_EQ(Vector3::unitY(), Vector3(0, 1, 0));
    EXPECT_EQ(Vector3::unitZ(), Vector3(0, 0, 1));
    EXPECT_EQ(Vector3::inf(), Vector3(infinity, infinity, infinity));
    EXPECT_TRUE(Vector3::nan().isNaN());
    // 3.4028235e38f is the largest finite float, so maxFinite stays finite while inf() does not.
    EXPECT_EQ(Vector3::maxFinite().y, 3.4028235e38f);
    EXPECT_EQ(Vector3::minFinite().z, -3.4028235e38f);
    EXPECT_TRUE(Vector3::maxFinite().isFinite());
    EXPECT_EQ(Vector4::zero(), Vector4(0, 0, 0, 0));
    EXPECT_TRUE(Vector4::nan().isNaN());
}

TEST(Vector, hashCodesFollowTheBitPatterns) {
    // Fixed expected values: any change to the hash function shows up here.
    EXPECT_EQ(Vector2(1, 2).hashCode(), 0x7F800000u);
    EXPECT_EQ(Vector3(0, 0, 0).hashCode(), 0u);
    EXPECT_EQ(Vector3(1, 2, 3).hashCode(), 0x7F804040u);
    // Bit patterns, not values: -0 and +0 hash apart.
    EXPECT_NE(Vector3(-0.0f, 0, 0).hashCode(), Vector3(0, 0, 0).hashCode());
    EXPECT_NE(Vector2(-0.0f, 0).hashCode(), Vector2(0, 0).hashCode());
    const Vector4 v(1, 2, 3, 4);
    EXPECT_EQ(v.hashCode(), Vector4(1, 2, 3, 4).hashCode());
    // The Vector4 hash is superFastHash over its 16 bytes, which ties it to the packed layout
    // checked above.
    EXPECT_EQ(v.hashCode(), superFastHash(&v, 16));
    // Negating one component at a time flips only that component's sign bit, so each of the four
    // components has to feed the hash.
    for (int i = 0; i < 4; ++i) {
        Vector4 changed = v;
        changed[i] = -changed[i];
        EXPECT_NE(changed.hashCode(), v.hashCode()) << i;
    }
}

TEST(Vector, divisionByAScalarUsesTheReciprocal) {
    const Vector2 v(3.0f, 0.0f);
    // With the reciprocal, 1 / 0 is +infinity, so x becomes 3 * inf = inf and y becomes 0 * inf =
    // NaN.
    const Vector2 divided = v / 0.0f;
    EXPECT_EQ(divided.x, infinity);
    EXPECT_TRUE(std::isnan(divided.y));
    Vector2 w(4, 8);
    w /= 2.0f;
    EXPECT_EQ(w, Vector2(2, 4));
}

TEST(Vector3, primaryAxisTiesGoToTheLaterAxis) {
    struct Case {
        Vector3 v;
        int axis;
    };
    // Axes are compared by absolute value, as (-3, 2, 1) giving 0 and (0, -5, 2) giving 1 show. On
    // any tie the later axis wins, so the zero vector, where all three tie, gives 2.
    const Case cases[] = {
        {Vector3(0, 0, 0), 2}, {Vector3(-3, 2, 1), 0}, {Vector3(1, 1, 0), 1}, {Vector3(1, 0, 1), 2},
        {Vector3(1, 1, 1), 2}, {Vector3(0, -5, 2), 1}, {Vector3(0, 1, -4), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.v.primaryAxis(), c.axis) << c.v.x << "," << c.v.y << "," << c.v.z;
    }
}

TEST(Vector3, tangentBasisSwitchesStartAxisAtPointNine) {
    // x exactly the single-precision 0.9: starts from the y axis, so t1 lies in the plane of n and y.
    const Vector3 nearX(0.9f, std::sqrt(1.0f - 0.81f), 0.0f);
    Vector3 t1, t2;
    nearX.tangentBasis(t1, t2);
    expectOrthonormalBasis(nearX, t1, t2);
    // t1.z near 0 with t1.y positive puts t1 in the plane of n and the y axis.
    EXPECT_NEAR(t1.z, 0.0f, 1e-6f);
    EXPECT_GT(t1.y, 0.0f);

    // x = 0.89: starts from the x axis, so t1 lies in the plane of n and x.
    const Vector3 lessX(0.89f, 0.0f, std::sqrt(1.0f - 0.89f * 0.89f));
    lessX.tangentBasis(t1, t2);
    expectOrthonormalBasis(lessX, t1, t2);
    EXPECT_NEAR(t1.y, 0.0f, 1e-6f);
    EXPECT_GT(t1.x, 0.0f);

    // Axis-aligned normals, including a negative one, plus a general direction all need a valid
    // basis.
    for (const Vector3& n : {Vector3::unitX(), Vector3::unitY(), -Vector3::unitZ(), Vector3(1, -2, 3).direction()}) {
        n.tangentBasis(t1, t2);
        expectOrthonormalBasis(n, t1, t2);
    }
}

TEST(Vector3, reflectAboutMirrorsWithAnyNormalLength) {
    // The normal has length 5 and the result still mirrors. The component along n is kept and the
    // perpendicular part is negated, so (1, 1, 0) about y becomes (-1, 1, 0).
    EXPECT_TRUE(Vector3(1, 1, 0).reflectAbout(Vector3(0, 5, 0)).fuzzyEq(Vector3(-1, 1, 0)));
    EXPECT_TRUE(Vector3(0, 2, 0).reflectAbout(Vector3(0, 0.5f, 0)).fuzzyEq(Vector3(0, 2, 0)));
    const Vector3 v(0.3f, -0.7f, 2.0f);
    const Vector3 n(1, 2, -1);
    const Vector3 r = v.reflectAbout(n);
    // Reflection keeps the length and the projection on n, whatever the normal's length.
    EXPECT_NEAR(r.length(), v.length(), 1e-5f);
    EXPECT_NEAR(r.dot(n), v.dot(n), 1e-5f);
}

TEST(Vector3, refractionDirectionBendsAndReflectsTotally) {
    const Vector3 normal(0, 1, 0);
    // Equal indices: the normalised vector itself.
    const Vector3 incoming(1, -2, 0.5f);
    // The normal is scaled by 3 and the incoming vector is not unit length, yet with equal indices
    // the result is incoming.direction(), so both inputs are normalised first.
    EXPECT_TRUE(incoming.refractionDirection(normal * 3.0f, 1.3f, 1.3f).fuzzyEq(incoming.direction()));

    // Entering a denser medium at 45 degrees obeys Snell's law and bends towards the normal.
    const Vector3 entering = Vector3(1, -1, 0).direction();
    // Moving against the normal from index 1.0 into 1.5, Snell's law gives sin(out) = sin(45°) /
    // 1.5 ≈ 0.4714. That is the x component, because the tangent plane contains x.
    const Vector3 refracted = entering.refractionDirection(normal, 1.5f, 1.0f);
    const float sinIn = std::sqrt(0.5f);
    EXPECT_NEAR(refracted.x, sinIn / 1.5f, 1e-6f);
    EXPECT_LT(refracted.y, 0.0f);
    EXPECT_NEAR(refracted.length(), 1.0f, 1e-6f);

    // Leaving the denser medium (normal and direction agree): the roles swap.
    const Vector3 leaving = refracted.refractionDirection(-normal, 1.5f, 1.0f);
    EXPECT_TRUE(leaving.fuzzyEq(Vector3(sinIn, -sinIn, 0)));

    // Grazing incidence from the denser side: total internal reflection gives zero.
    const Vector3 grazing = Vector3(1, 0.01f, 0).direction();
    // This direction points along the normal, so it leaves the 1.5 medium. sin(in) ≈ 1 times 1.5
    // exceeds 1, so no refracted ray exists and the result is zero.
    EXPECT_EQ(grazing.refractionDirection(normal, 1.5f, 1.0f), Vector3::zero());
}

namespace {

// Hands out a fixed direction about +z, so the placement into the normal's frame can be checked.
class FixedDirection : public Random {
public:
    float cosineHemisphere(float& x, float& y, float& z) override {
        x = 0.6f;
        y = 0.0f;
        z = 0.8f;
        return z;
    }
    // Local y maps to t2. The negative z places this sample on the far side of the normal.
    float cosineSphere(float& x, float& y, float& z) override {
        x = 0.0f;
        y = 0.6f;
        z = -0.8f;
        return z;
    }
};

} // namespace

TEST(Vector3, randomCosineDirectionsAreBuiltAroundTheNormal) {
    const Vector3 normal = Vector3(1, 2, -2).direction();
    Vector3 t1, t2;
    normal.tangentBasis(t1, t2);
    FixedDirection fixed;
    EXPECT_TRUE(Vector3::randomCosineHemisphere(normal, fixed).fuzzyEq(t1 * 0.6f + normal * 0.8f));
    EXPECT_TRUE(Vector3::randomCosineSphere(normal, fixed).fuzzyEq(t2 * 0.6f - normal * 0.8f));

    // Cosine weighting: the mean cosine to the normal is 2/3; the sphere form goes below half the time.
    Random random(1234, false);
    // For a cosine-weighted hemisphere, the mean of cos is the integral of cos² / π over the
    // hemisphere, which is 2/3. The fixed seed makes the 4000 samples the same on every run.
    double cosineSum = 0.0;
    int below = 0;
    const int count = 4000;
    for (int i = 0; i < count; ++i) {
        const Vector3 h = Vector3::randomCosineHemisphere(normal, random);
        EXPECT_NEAR(h.length(), 1.0f, 1e-5f);
        // A small negative slack allows rounding for samples that lie almost in the tangent plane.
        EXPECT_GE(h.dot(normal), -1e-6f);
        cosineSum += h.dot(normal);
        // The sphere form picks either side of the tangent plane with equal chance, so about half
        // the samples fall below it.
        below += Vector3::randomCosineSphere(normal, random).dot(normal) < 0.0f ? 1 : 0;
    }
    EXPECT_NEAR(cosineSum / count, 2.0 / 3.0, 0.02);
    EXPECT_NEAR(double(below) / count, 0.5, 0.05);
}

TEST(Vector3, finitenessAndNaN) {
    EXPECT_TRUE(Vector3(1, 2, 3).isFinite());
    EXPECT_FALSE(Vector3(1, infinity, 3).isFinite());
    EXPECT_FALSE(Vector3(quietNaN, 0, 0).isFinite());
    EXPECT_TRUE(Vector3(0, 0, quietNaN).isNaN());
    EXPECT_FALSE(Vector3(infinity, 0, 0).isNaN());
}

TEST(Vector3, swizzlesAndConstruction) {
    const Vector3 v(1, 2, 3);
    EXPECT_EQ(v.xz(), Vector2(1, 3));
    EXPECT_EQ(v.zxy(), Vector3(3, 1, 2));
    EXPECT_EQ(Vector3(Vector2(4, 5), 6), Vector3(4, 5, 6));
    EXPECT_EQ(Vector4(Vector2(1, 2), 3, 4).xyz(), v);
    EXPECT_EQ(Vector4(1, 2, 3, 4).xy(), Vector2(1, 2));
    // (1,2,3) × (4,5,6) = (2·6 − 3·5, 3·4 − 1·6, 1·5 − 2·4) = (−3, 6, −3).
    EXPECT_EQ(v.cross(Vector3(4, 5, 6)), Vector3(-3, 6, -3));
    // Normalising the zero vector gives zero rather than NaN.
    EXPECT_EQ(Vector3::zero().direction(), Vector3::zero());
}

TEST(Vector4, rowTimesMatrixSumsDownTheColumns) {
    const Matrix4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const Vector4 v(1, 0, 2, -1);
    // result i = sum over j of v[j] * m[j][i]
    EXPECT_EQ(v * m, Vector4(1 + 18 - 13, 2 + 20 - 14, 3 + 22 - 15, 4 + 24 - 16));
    // The column form differs: it is the row form of the transpose.
    EXPECT_EQ(m.transpose() * v, v * m);
}

TEST(Vector2int32, roundsHalfUpAndClampsWithLowWinning) {
    // Half values round up: −0.5 goes to 0 and −1.5 to −1, not away from zero.
    EXPECT_EQ(Vector2int32(Vector2(-0.5f, 1.5f)), Vector2int32(0, 2));
    EXPECT_EQ(Vector2int32(Vector2(-1.5f, 2.49f)), Vector2int32(-1, 2));
    const Vector2int32 low(0, 10);
    const Vector2int32 high(5, 5);
    EXPECT_EQ(Vector2int32(-3, 7).clamp(low, Vector2int32(5, 20)), Vector2int32(0, 10));
    EXPECT_EQ(Vector2int32(9, 12).clamp(low, Vector2int32(5, 20)), Vector2int32(5, 12));
    // low > high: low wins.
    EXPECT_EQ(Vector2int32(3, 7).clamp(low, high), Vector2int32(3, 10));
}

TEST(Vector2int16, roundsThenWrapsToSixteenBits) {
    EXPECT_EQ(Vector2int16(Vector2(1.5f, 2.4f)), Vector2int16(2, 2));
    // 40000 wraps modulo 65536 to 40000 − 65536 = −25536, and −0.5 rounds up to 0.
    EXPECT_EQ(Vector2int16(Vector2(40000.0f, -0.5f)), Vector2int16(-25536, 0));
    EXPECT_EQ(Vector2int16(Vector2(-32768.0f, 32767.4f)), Vector2int16(-32768, 32767));
    // 65539 wraps to 3, one full turn of 16 bits.
    EXPECT_EQ(Vector2int16(Vector2(65536.0f + 3.0f, 0.0f)).x, 3);
}

TEST(Vector2unorm16, clampsAndScalesToFixedPoint) {
    // 0.5 · 65535 = 32767.5 rounds half up to 32768. NaN becomes 0.
    EXPECT_EQ(Vector2unorm16(Vector2(0.5f, quietNaN)), Vector2unorm16::fromBits(32768, 0));
    EXPECT_EQ(Vector2unorm16(Vector2(-1.0f, 2.0f)), Vector2unorm16::fromBits(0, 65535));
    EXPECT_EQ(Vector2unorm16(Vector2(1.0f, infinity)), Vector2unorm16::fromBits(65535, 65535));
    // Bits are divided by 65535, so the top value maps back to exactly 1.
    EXPECT_EQ(Vector2unorm16::fromBits(65535, 0).toVector2(), Vector2(1, 0));
}

TEST(Vector, binaryFormsFollowTheStreamByteOrder) {
    // 1.0f is 3F800000, -2.0f is C0000000, 0.5f is 3F000000.
    const uint8_t big[] = {0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00,
                           0xC0, 0x00, 0x00, 0x00};
    BinaryInput bigInput(big, sizeof(big), ENDIAN_BIG);
    Vector3 v3;
    // Reads run in order from one stream: the Vector3 takes 12 bytes and the Vector2 the next 8,
    // which uses up all 20.
    v3.deserialize(bigInput);
    EXPECT_EQ(v3, Vector3(1, -2, 0.5f));
    Vector2 v2;
    v2.deserialize(bigInput);
    EXPECT_EQ(v2, Vector2(1, -2));
    EXPECT_FALSE(bigInput.hasMore());

    // The same three floats with each four-byte group reversed, read as little-endian.
    const uint8_t little[] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F};
    BinaryInput littleInput(little, sizeof(little), ENDIAN_LITTLE);
    v3.deserialize(littleInput);
    EXPECT_EQ(v3, Vector3(1, -2, 0.5f));
    EXPECT_EQ(littleInput.position(), 12);

    // NaN payloads pass through bit for bit.
    const uint8_t nan[] = {0x7F, 0xC0, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00};
    BinaryInput nanInput(nan, sizeof(nan), ENDIAN_BIG);
    v2.deserialize(nanInput);
    // A NaN never equals itself, so the bits are compared. They are the first four bytes taken in
    // big-endian order.
    EXPECT_EQ(floatBits(v2.x), 0x7FC01234u);
}
