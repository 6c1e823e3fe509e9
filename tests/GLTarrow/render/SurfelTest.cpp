// Surfels of the universal material on the CPU: made from a triangle hit, the density, the mirror
// and refraction impulses with Fresnel and total internal reflection, and scattering with the
// caller's random generator.
#include <GLTarrow/render/UniversalSurfel.h>

#include <GLTarrow/render/BumpMap.h>
#include <GLTarrow/render/CPUVertexArray.h>
#include <GLTarrow/render/MapComponent.h>
#include <GLTarrow/render/SurfaceTriangle.h>
#include <GLTarrow/render/TriangleHit.h>
#include <GLTarrow/render/UniversalBSDF.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <Tarrow/core/Random.h>
#include <Tarrow/image/Image4.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Vector2int32.h>

#include <specialFloats.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Tarrow {
namespace {

constexpr float pi = 3.14159265f;

/** The largest difference of any channel. */
float difference(const Color3& a, const Color3& b) {
    return std::max(std::fabs(a.r - b.r), std::max(std::fabs(a.g - b.g), std::fabs(a.b - b.b)));
}

/** One triangle in the z = 0 plane, wound counter-clockwise seen from +z, with unequal vertex attributes. */
class TriangleFixture {
public:
    CPUVertexArray vertices;
    SurfaceTriangle triangle;

    TriangleFixture() {
        const Vector3 positions[] = {Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0)};
        // Normals of different lengths and tilts: the surfel makes the interpolated one unit.
        const Vector3 normals[] = {Vector3(0, 0, 3), Vector3(0.6f, 0, 0.8f), Vector3(0, 0.6f, 0.8f)};
        const Vector2 texCoords[] = {Vector2(0.1f, 0.2f), Vector2(0.9f, 0.2f), Vector2(0.1f, 0.8f)};
        for (int k = 0; k < 3; ++k) {
            CPUVertexArray::Vertex vertex;
            vertex.position = positions[k];
            vertex.normal = normals[k];
            vertex.tangent = Vector4(1, 0, 0, 1);
            vertex.texCoord0 = texCoords[k];
            vertices.vertex.append(vertex);
        }
        triangle.index[0] = 0;
        triangle.index[1] = 1;
        triangle.index[2] = 2;
    }

    TriangleHit hit(float u, float v, bool backside = false) const {
        TriangleHit h;
        h.vertexArray = &vertices;
        h.triangle = &triangle;
        h.u = u;
        h.v = v;
        h.backside = backside;
        h.primitiveIndex = 7;
        return h;
    }
};

/** A surfel at the origin facing +z with the given terms, made directly. */
UniversalSurfel facingZ(const Color3& lambertian, const Color3& glossy, float exponent,
                        const Color3& transmission = Color3::zero(), float etaFront = 1.0f, float etaBack = 1.5f) {
    UniversalSurfel surfel;
    surfel.normal = Vector3(0, 0, 1);
    surfel.faceNormal = surfel.normal;
    surfel.lambertian = lambertian;
    surfel.glossy = glossy;
    surfel.glossyExponent = exponent;
    surfel.transmission = transmission;
    surfel.hasTransmission = transmission != Color3::zero();
    surfel.etaFront = etaFront;
    surfel.etaBack = etaBack;
    return surfel;
}

TEST(SurfelTest, aSurfelAtAVertexHasThatVertexsAttributes) {
    const TriangleFixture fixture;
    UniversalMaterial::Specification glowing;
    glowing.setLambertian(Color4(0.5f, 0.4f, 0.3f, 1.0f));
    glowing.setEmissive(Color3(0.25f, 0.5f, 2.0f));
    glowing.setEta(1.5f, 1.0f);
    const auto diffuse = UniversalMaterial::create(glowing);
    const struct {
        float u, v;
        int vertex;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}};
    for (const auto& c : cases) {
        const std::shared_ptr<Surfel> sampled = diffuse->sample(fixture.hit(c.u, c.v));
        ASSERT_NE(sampled, nullptr);
        const auto& surfel = static_cast<const UniversalSurfel&>(*sampled);
        const CPUVertexArray::Vertex& vertex = fixture.vertices.vertex[c.vertex];
        EXPECT_EQ(surfel.position, vertex.position) << c.vertex;
        EXPECT_EQ(surfel.prevPosition, vertex.position);
        EXPECT_NEAR((surfel.normal - vertex.normal.direction()).length(), 0.0f, 1e-6f) << c.vertex;
        EXPECT_EQ(surfel.faceNormal, Vector3(0, 0, 1));
        EXPECT_NEAR((surfel.tangent - Vector3(1, 0, 0)).length(), 0.0f, 1e-6f);
        EXPECT_EQ(surfel.lambertian, Color3(0.5f, 0.4f, 0.3f));
        EXPECT_EQ(surfel.emittedRadiance(Vector3(0, 1, 0)), Color3(0.25f, 0.5f, 2.0f));
        EXPECT_EQ(surfel.tangentSpaceNormal, Vector3(0, 0, 1)) << "no bump map";
        EXPECT_EQ(surfel.coverage, 1.0f);
        EXPECT_FALSE(surfel.hasTransmission);
        EXPECT_EQ(surfel.etaFront, 1.0f);
        EXPECT_EQ(surfel.etaBack, 1.5f);
        EXPECT_EQ(surfel.primitiveIndex, 7);
        EXPECT_EQ(surfel.u, c.u);
        EXPECT_EQ(surfel.material, diffuse);
        EXPECT_EQ(surfel.surface, nullptr);
    }
}

TEST(SurfelTest, movingToWorldSpaceRotatesEveryDirectionAndMovesOnlyThePosition) {
    // A quarter turn about z: x goes to y, y to -x, z stays.
    UniversalSurfel surfel;
    surfel.position = Vector3(1, 2, 3);
    surfel.faceNormal = Vector3(1, 0, 0);
    surfel.normal = Vector3(0, 1, 0);
    surfel.tangent = Vector3(0, 0, 1);
    surfel.bitangent = Vector3(-1, 0, 0);
    surfel.transformToWorldSpace(CoordinateFrame(Matrix3::fromAxisAngle(Vector3(0, 0, 1), pi / 2), Vector3(10, 0, 0)));
    const struct {
        const char* name;
        Vector3 actual, expected;
    } cases[] = {{"position", surfel.position, Vector3(8, 1, 3)},
                 {"faceNormal", surfel.faceNormal, Vector3(0, 1, 0)},
                 {"normal", surfel.normal, Vector3(-1, 0, 0)},
                 {"tangent", surfel.tangent, Vector3(0, 0, 1)},
                 {"bitangent", surfel.bitangent, Vector3(0, -1, 0)}};
    for (const auto& c : cases) {
        EXPECT_LT((c.actual - c.expected).length(), 1e-5f) << c.name;
    }
}

TEST(SurfelTest, theBackSideFlipsTheNormalsAndSwapsTheMedia) {
    const TriangleFixture fixture;
    UniversalMaterial::Specification specification;
    specification.setLambertian(Color4(0, 0, 0, 1));
    specification.setTransmissive(Color3(0.9f, 0.9f, 0.9f));
    specification.setEta(1.5f, 1.25f);
    specification.setExtinction(Color3(0.25f, 0.5f, 0.75f), Color3(2, 3, 4));
    const auto glass = UniversalMaterial::create(specification);
    const auto front = std::static_pointer_cast<UniversalSurfel>(glass->sample(fixture.hit(0.25f, 0.25f)));
    const auto back = std::static_pointer_cast<UniversalSurfel>(glass->sample(fixture.hit(0.25f, 0.25f, true)));
    EXPECT_EQ(back->normal, -front->normal);
    EXPECT_EQ(back->faceNormal, Vector3(0, 0, -1));
    EXPECT_EQ(front->etaFront, 1.25f);
    EXPECT_EQ(front->etaBack, 1.5f);
    EXPECT_EQ(back->etaFront, 1.5f);
    EXPECT_EQ(back->etaBack, 1.25f);
    EXPECT_EQ(front->extinctionFront, Color3(2, 3, 4));
    EXPECT_EQ(front->extinctionBack, Color3(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(back->extinctionFront, Color3(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(back->extinctionBack, Color3(2, 3, 4));
    EXPECT_TRUE(back->hasTransmission && back->transmissive());
    // Inside the point lies between the three vertices.
    EXPECT_NEAR((front->position - Vector3(0.5f, 0.5f, 0)).length(), 0.0f, 1e-6f);
}

TEST(SurfelTest, smoothnessMapsToTheGlossyExponent) {
    EXPECT_EQ(UniversalSurfel::smoothnessToExponent(1.0f), infinity);
    EXPECT_EQ(UniversalSurfel::smoothnessToExponent(1.0f / 255.0f), 1.0f);
    EXPECT_NEAR(UniversalSurfel::smoothnessToExponent(254.0f / 255.0f), 1025.0f, 1e-2f);
    EXPECT_NEAR(UniversalSurfel::smoothnessToExponent(0.0f), 1.0f + 1024.0f / (253.0f * 253.0f), 1e-6f);
    EXPECT_EQ(UniversalSurfel::smoothnessToExponent(-3.0f), UniversalSurfel::smoothnessToExponent(0.0f));
}

TEST(SurfelTest, theLambertianDensityIsAlbedoOverPiAboveTheSurfaceOnly) {
    const UniversalSurfel surfel = facingZ(Color3(0.6f, 0.3f, 0.9f), Color3::zero(), 0.0f);
    const Vector3 above = Vector3(0.3f, 0.2f, 0.9f).direction();
    const Vector3 otherAbove = Vector3(-0.5f, 0.1f, 0.4f).direction();
    const Vector3 below = Vector3(0.3f, 0.2f, -0.1f).direction();
    const Color3 expected = Color3(0.6f, 0.3f, 0.9f) / pi;
    EXPECT_NEAR(difference(surfel.finiteScatteringDensity(above, otherAbove), expected), 0.0f, 1e-6f);
    EXPECT_EQ(surfel.finiteScatteringDensity(below, above), Color3::zero());
    EXPECT_EQ(surfel.finiteScatteringDensity(above, below), Color3::zero());
    // Grazing directions, in the plane itself, still count as above it.
    const Vector3 grazing(1, 0, 0);
    EXPECT_NEAR(difference(surfel.finiteScatteringDensity(grazing, above), expected), 0.0f, 1e-6f);
    EXPECT_NEAR(difference(surfel.finiteScatteringDensity(above, grazing), expected), 0.0f, 1e-6f);
    // The directed form exchanges the arguments for paths from the eye.
    EXPECT_EQ(surfel.finiteScatteringDensity(Surfel::BACKWARD, below, above), Color3::zero());
    EXPECT_TRUE(surfel.nonZeroFiniteScattering());
    Random random(3);
    EXPECT_EQ(surfel.probabilityOfScattering(Surfel::FORWARD, above, random), Color3(0.6f, 0.3f, 0.9f));
    EXPECT_EQ(surfel.reflectivity(random), Color3(0.6f, 0.3f, 0.9f));
}

TEST(SurfelTest, aPerfectMirrorHasOneImpulseAndNoFiniteGlossyLobe) {
    const UniversalSurfel mirror = facingZ(Color3::zero(), Color3(0.9f, 0.9f, 0.9f), infinity);
    const Vector3 w = Vector3(1, 0, 1).direction();
    Surfel::ImpulseArray impulses;
    mirror.getImpulses(Surfel::BACKWARD, w, impulses);
    ASSERT_EQ(impulses.size(), 1);
    EXPECT_NEAR((impulses[0].direction - Vector3(-1, 0, 1).direction()).length(), 0.0f, 1e-6f);
    // Schlick at 45 degrees: 0.9 + 0.1 (1 - cos 45)^5.
    const float x = 1.0f - std::sqrt(0.5f);
    EXPECT_NEAR(impulses[0].magnitude.r, 0.9f + 0.1f * x * x * x * x * x, 1e-6f);
    EXPECT_EQ(mirror.finiteScatteringDensity(w, Vector3(-1, 0, 1).direction()), Color3::zero());
    EXPECT_FALSE(mirror.nonZeroFiniteScattering());
    EXPECT_TRUE(facingZ(Color3(0.1f, 0, 0), Color3(0.9f, 0.9f, 0.9f), infinity).nonZeroFiniteScattering());
    EXPECT_TRUE(facingZ(Color3::zero(), Color3(0.9f, 0.9f, 0.9f), 100.0f).nonZeroFiniteScattering());
}

TEST(SurfelTest, refractionFollowsSnellsLawUntilTotalInternalReflection) {
    // Light inside glass (front side eta 1.5) leaving into air: the critical angle is asin(1 / 1.5).
    const UniversalSurfel inside = facingZ(Color3::zero(), Color3::zero(), 0.0f, Color3(1, 1, 1), 1.5f, 1.0f);
    const float critical = std::asin(1.0f / 1.5f);
    const struct {
        float angle;
        bool refracted;
    } cases[] = {{0.3f, true}, {critical - 0.02f, true}, {critical + 0.02f, false}, {1.4f, false}};
    for (const auto& c : cases) {
        const Vector3 w(std::sin(c.angle), 0, std::cos(c.angle));
        Surfel::ImpulseArray impulses;
        inside.getImpulses(Surfel::BACKWARD, w, impulses);
        ASSERT_EQ(impulses.size(), c.refracted ? 1 : 0) << c.angle;
        if (c.refracted) {
            const Vector3& d = impulses[0].direction;
            // Through the surface, bent away from the normal: sin(out) = 1.5 sin(in).
            EXPECT_LT(d.z, 0.0f);
            EXPECT_NEAR(-d.x, 1.5f * std::sin(c.angle), 1e-4f) << c.angle;
            EXPECT_GT(impulses[0].magnitude.r, 0.0f);
        }
    }
    // A glass mirror past the critical angle keeps only its reflection.
    const UniversalSurfel glass = facingZ(Color3::zero(), Color3(0.04f, 0.04f, 0.04f), infinity, Color3(1, 1, 1), 1.5f, 1.0f);
    Surfel::ImpulseArray impulses;
    glass.getImpulses(Surfel::BACKWARD, Vector3(std::sin(1.2f), 0, std::cos(1.2f)), impulses);
    ASSERT_EQ(impulses.size(), 1);
    EXPECT_GT(impulses[0].direction.z, 0.0f);
}

TEST(SurfelTest, scatterChoosesImpulsesWithTheCallersGenerator) {
    // A white mirror reflects everything: every scatter takes the impulse, whatever the generator's range.
    const UniversalSurfel mirror = facingZ(Color3::zero(), Color3(1, 1, 1), infinity);
    Random random(11);
    const Vector3 w = Vector3(0.5f, 0.2f, 1).direction();
    for (int i = 0; i < 50; ++i) {
        Color3 weight;
        Vector3 out;
        float hint = 0.0f;
        mirror.scatter(Surfel::BACKWARD, w, false, random, weight, out, hint);
        ASSERT_NEAR((out - w.reflectAbout(Vector3(0, 0, 1))).length(), 0.0f, 1e-5f) << i;
        EXPECT_NEAR(weight.g, 1.0f, 1e-5f);
        EXPECT_NEAR(hint, 1.0f, 1e-5f);
    }

    // Half mirror, half lambertian: both kinds of direction come out, the mirror about as often as it carries.
    const UniversalSurfel mixed = facingZ(Color3(0.5f, 0.5f, 0.5f), Color3(0.5f, 0.5f, 0.5f), infinity);
    int mirrored = 0;
    const int draws = 400;
    for (int i = 0; i < draws; ++i) {
        Color3 weight;
        Vector3 out;
        float hint = 0.0f;
        mixed.scatter(Surfel::BACKWARD, Vector3(0, 0, 1), false, random, weight, out, hint);
        ASSERT_GE(out.z, 0.0f);
        mirrored += out.fuzzyEq(Vector3(0, 0, 1)) ? 1 : 0;
    }
    EXPECT_GT(mirrored, draws / 4);
    EXPECT_LT(mirrored, draws * 3 / 4);
}

TEST(SurfelTest, nothingToScatterGivesZeroWeightAndNoDirection) {
    const UniversalSurfel black = facingZ(Color3::zero(), Color3::zero(), 0.0f);
    Random random(5);
    for (const bool russianRoulette : {false, true}) {
        Color3 weight(1, 1, 1);
        Vector3 out;
        float hint = 0.0f;
        black.scatter(Surfel::BACKWARD, Vector3(0, 0, 1), russianRoulette, random, weight, out, hint);
        EXPECT_EQ(weight, Color3::zero());
        EXPECT_TRUE(std::isnan(out.x) && std::isnan(out.y) && std::isnan(out.z));
    }
    // Without russian roulette a surfel that scatters anything never absorbs.
    const UniversalSurfel grey = facingZ(Color3(0.2f, 0.2f, 0.2f), Color3::zero(), 0.0f);
    for (int i = 0; i < 50; ++i) {
        Color3 weight;
        Vector3 out;
        float hint = 0.0f;
        grey.scatter(Surfel::BACKWARD, Vector3(0, 0, 1), false, random, weight, out, hint);
        ASSERT_GE(out.z, 0.0f);
        EXPECT_NEAR(weight.r, 0.2f, 1e-5f);
        // A finite direction hints a thousandth of the density there.
        EXPECT_NEAR(hint, 0.2f / pi * 0.001f, 1e-9f);
    }
}

TEST(SurfelTest, boostScalesBySaturation) {
    const Surfel::ScatteringBoost neutral;
    const Surfel::ScatteringBoost boost(2.0f, 1.0f);
    EXPECT_EQ(neutral.boost(Color3(1, 0, 0)), 1.0f);
    EXPECT_EQ(boost.boost(Color3(0.4f, 0.4f, 0.4f)), 1.0f);
    EXPECT_EQ(boost.boost(Color3(1, 0, 0)), 2.0f);
    // Whichever channel is the highest or the lowest.
    for (const Color3& halfSaturated : {Color3(1, 0.5f, 0.5f), Color3(0.5f, 1, 0.5f), Color3(0.5f, 0.5f, 1),
                                        Color3(0.5f, 1, 1), Color3(1, 0.5f, 1), Color3(1, 1, 0.5f)}) {
        EXPECT_EQ(boost.boost(halfSaturated), 1.5f)
            << halfSaturated.r << ", " << halfSaturated.g << ", " << halfSaturated.b;
    }
    EXPECT_EQ(boost.boost(Color3::zero()), 1.0f);
}

TEST(SurfelTest, componentsSampleTheirMapsBilinearly) {
    const auto image = Image4::create(2, 1, WrapMode::ERROR);
    image->set(0, 0, Color4(0, 0, 0, 1));
    image->set(1, 0, Color4(1, 0.5f, 0, 1));
    const auto map = MapComponent<Image4>::create(image, nullptr);
    const UniversalMaterial::Component4 plain(Color4::one(), map);
    const UniversalMaterial::Component4 tinted(Color4(0.5f, 1, 1, 1), map);
    const UniversalMaterial::Component4 constant(Color4(0.2f, 0.3f, 0.4f, 1), std::shared_ptr<Texture>());
    // Texel centres lie at s = 1/4 and 3/4; halfway between them the two mix equally.
    EXPECT_EQ(plain.sample(Vector2(0.25f, 0.5f)), Color4(0, 0, 0, 1));
    EXPECT_NEAR(plain.sample(Vector2(0.5f, 0.5f)).r, 0.5f, 1e-6f);
    EXPECT_NEAR(tinted.sample(Vector2(0.75f, 0.5f)).r, 0.5f, 1e-6f);
    EXPECT_NEAR(tinted.sample(Vector2(0.75f, 0.5f)).g, 0.5f, 1e-6f);
    EXPECT_EQ(constant.sample(Vector2(0.9f, 0.1f)), Color4(0.2f, 0.3f, 0.4f, 1));
    // Coordinates outside [0, 1] and NaN are clamped, not refused.
    EXPECT_EQ(plain.sample(Vector2(7.0f, -3.0f)), Color4(1, 0.5f, 0, 1));
    EXPECT_EQ(plain.sample(Vector2(std::nanf(""), 0.5f)).a, 1.0f);
}

/**
 A surfel that leaves sampling to the base class: a constant density albedo / pi above the surface
 (never through it) and the impulses it is given.
*/
class ConstantDensitySurfel : public Surfel {
public:
    /**
     With `throughToo` the surfel is transmissive and, unless `oneSided`, its density is the same on
     both sides; otherwise the density is zero below the surface.
    */
    ConstantDensitySurfel(const Color3& albedo, std::vector<Impulse> impulses, bool throughToo = false,
                          bool oneSided = false)
        : m_albedo(albedo), m_impulses(std::move(impulses)), m_throughToo(throughToo),
          m_bothSides(throughToo && !oneSided) {
        normal = Vector3(0, 0, 1);
        faceNormal = normal;
    }

    using Surfel::finiteScatteringDensity;

    bool transmissive() const override { return m_throughToo; }

    Color3 finiteScatteringDensity(const Vector3& wIn, const Vector3& wOut, const ScatteringBoost&) const override {
        return (m_bothSides || (normal.dot(wIn) >= 0.0f && normal.dot(wOut) >= 0.0f)) ? m_albedo / pi
                                                                                         : Color3::zero();
    }

    void getImpulses(PathDirection, const Vector3&, ImpulseArray& impulses, const ScatteringBoost&) const override {
        impulses.clear();
        for (const Impulse& impulse : m_impulses) {
            impulses.append(impulse);
        }
    }

private:
    Color3 m_albedo;
    std::vector<Impulse> m_impulses;
    bool m_throughToo;
    bool m_bothSides;
};

/** Three impulses: as many as the impulse list holds without growing. */
std::vector<Surfel::Impulse> threeImpulses() {
    return {Surfel::Impulse(Vector3(1, 0, 0), Color3(0.1f, 0.0f, 0.0f)),
            Surfel::Impulse(Vector3(0, 1, 0), Color3(0.0f, 0.1f, 0.0f)),
            Surfel::Impulse(Vector3(0, 0, -1), Color3(0.0f, 0.0f, 0.1f))};
}

TEST(SurfelTest, theBaseEstimatesAddTheImpulsesToTheFiniteScattering) {
    // Every cosine-weighted sample of a constant density counts albedo / 32: the estimate is exact.
    const ConstantDensitySurfel surfel(Color3(0.2f, 0.3f, 0.4f), threeImpulses());
    Random random(9);
    const Color3 expected(0.3f, 0.4f, 0.5f);
    EXPECT_LT(difference(surfel.probabilityOfScattering(Surfel::FORWARD, Vector3(0, 0.6f, 0.8f), random), expected), 1e-5f);
    EXPECT_LT(difference(surfel.reflectivity(random), expected), 1e-5f);

    // Through a transmissive surfel the estimate covers the sphere: the same density on both sides
    // scatters twice the albedo, from either side.
    const ConstantDensitySurfel through(Color3(0.2f, 0.3f, 0.4f), threeImpulses(), true);
    const Color3 twice = Color3(0.4f, 0.6f, 0.8f) + Color3(0.1f, 0.1f, 0.1f);
    for (const Vector3& w : {Vector3(0, 0.6f, 0.8f), Vector3(0.6f, 0, -0.8f)}) {
        EXPECT_LT(difference(through.probabilityOfScattering(Surfel::BACKWARD, w, random), twice), 1e-5f) << w.z;
    }

    // A transmissive surfel that scatters only above its plane: the directions drawn over the sphere
    // fall below it half the time, so on average the estimate is the albedo, not twice it.
    const ConstantDensitySurfel aboveOnly(Color3(0.2f, 0.3f, 0.4f), threeImpulses(), true, true);
    const Vector3 w(0, 0.6f, 0.8f);
    const int rounds = 400;
    Color3 sum = Color3::zero();
    for (int i = 0; i < rounds; ++i) {
        sum += aboveOnly.probabilityOfScattering(Surfel::BACKWARD, w, random) / float(rounds);
    }
    EXPECT_LT(difference(sum, Color3(0.3f, 0.4f, 0.5f)), 0.03f) << sum.r << ", " << sum.g << ", " << sum.b;
}

/** What many scatters carry on average: per impulse (by its direction) and through the finite part. */
struct ScatterAverages {
    std::vector<Color3> impulses;
    Color3 finite;
    /** Draws that went below the surface's plane without taking an impulse. */
    int finiteBelow = 0;
    int absorbed = 0;
};

ScatterAverages averageScatter(const Surfel& surfel, const Vector3& w, bool russianRoulette, int draws,
                               uint32_t seed) {
    Surfel::ImpulseArray impulses;
    surfel.getImpulses(Surfel::BACKWARD, w, impulses);
    ScatterAverages result;
    result.impulses.assign(size_t(impulses.size()), Color3::zero());
    Random random(seed, false);
    for (int i = 0; i < draws; ++i) {
        Color3 weight;
        Vector3 out;
        float hint = 0.0f;
        surfel.scatter(Surfel::BACKWARD, w, russianRoulette, random, weight, out, hint);
        if (std::isnan(out.x)) {
            EXPECT_EQ(weight, Color3::zero());
            ++result.absorbed;
            continue;
        }
        int taken = -1;
        for (int k = 0; k < impulses.size(); ++k) {
            if ((out - impulses[k].direction).length() < 1e-6f) {
                taken = k;
            }
        }
        if (taken >= 0) {
            result.impulses[size_t(taken)] += weight / float(draws);
        } else {
            result.finite += weight / float(draws);
            result.finiteBelow += out.dot(surfel.normal) < 0.0f ? 1 : 0;
        }
    }
    return result;
}

TEST(SurfelTest, scatteringCarriesOnAverageWhatEachImpulseAndTheFinitePartHold) {
    // Averaged over many draws, each impulse's weights (zero where it was not chosen) come to its
    // magnitude, and the finite directions' to the integral of the density times the cosine.
    // Seen from the eye, Fresnel follows the scattered direction: the lambertian part of glass keeps
    // 1 - F(cos) of its albedo at each cosine, averaged with the cosine weight 2 cos d(cos).
    double keptByGlass = 0.0;
    for (int i = 0; i < 1000; ++i) {
        const double c = (i + 0.5) / 1000.0;
        const double t = std::min(std::pow(1.0 - c, 5.0), 0.3);
        keptByGlass += (1.0 - (0.04 + 0.96 * t)) * 2.0 * c / 1000.0;
    }
    const struct {
        const char* name;
        std::shared_ptr<Surfel> surfel;
        Vector3 w;
        Color3 finite;
        bool finiteBelow;
    } cases[] = {
        // A head-on mirror that reflects a tenth: nothing finite, the impulse carries 0.1.
        {"dark mirror", std::make_shared<UniversalSurfel>(facingZ(Color3::zero(), Color3(0.1f, 0.1f, 0.1f), infinity)),
         Vector3(0, 0, 1), Color3::zero(), false},
        {"three impulses over a density", std::make_shared<ConstantDensitySurfel>(Color3(0.5f, 0.5f, 0.5f), threeImpulses()),
         Vector3(0, 0, 1), Color3(0.5f, 0.5f, 0.5f), false},
        // Glass: mirror and refraction impulses and a lambertian part, sampled over the sphere; the
        // density is zero below the surface, so the finite part keeps (1 - Fresnel) of the albedo.
        {"glass over paint",
         std::make_shared<UniversalSurfel>(facingZ(Color3(0.3f, 0.6f, 0.3f), Color3(0.04f, 0.04f, 0.04f), infinity,
                                                   Color3(0.9f, 0.5f, 0.9f))),
         Vector3(0.6f, 0, 0.8f), Color3(0.3f, 0.6f, 0.3f) * float(keptByGlass), true},
        // The same density on both sides of a transmissive surfel: twice the albedo, half of it below.
        {"density on both sides", std::make_shared<ConstantDensitySurfel>(Color3(0.2f, 0.3f, 0.1f), threeImpulses(), true),
         Vector3(0, 0.6f, 0.8f), Color3(0.4f, 0.6f, 0.2f), true},
    };
    const int draws = 10000;
    for (const auto& c : cases) {
        Surfel::ImpulseArray impulses;
        c.surfel->getImpulses(Surfel::BACKWARD, c.w, impulses);
        for (const bool russianRoulette : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (russianRoulette ? ", with roulette" : ", without roulette"));
            const ScatterAverages average = averageScatter(*c.surfel, c.w, russianRoulette, draws, 17);
            for (int k = 0; k < impulses.size(); ++k) {
                const Color3& expected = impulses[k].magnitude;
                EXPECT_LT(difference(average.impulses[size_t(k)], expected), 0.02f + 0.04f * expected.max())
                    << "impulse " << k << ": (" << average.impulses[size_t(k)].r << ", " << average.impulses[size_t(k)].g
                    << ", " << average.impulses[size_t(k)].b << ") for (" << expected.r << ", " << expected.g << ", "
                    << expected.b << ")";
            }
            EXPECT_LT(difference(average.finite, c.finite), 0.02f + 0.04f * c.finite.max())
                << "finite (" << average.finite.r << ", " << average.finite.g << ", " << average.finite.b << ")";
            EXPECT_EQ(average.finiteBelow > draws / 20, c.finiteBelow) << average.finiteBelow;
            if (!russianRoulette) {
                EXPECT_EQ(average.absorbed, 0);
            }
        }
    }
}

TEST(SurfelTest, clearGlassPastTheCriticalAngleHasNothingToScatterAndAbsorbs) {
    // Inside glass, no lambertian and no mirror: past the critical angle the only impulse is gone,
    // P is zero and every draw is absorbed; before it every draw refracts.
    const UniversalSurfel glass = facingZ(Color3::zero(), Color3::zero(), 0.0f, Color3(1.0f, 0.5f, 0.25f), 1.5f, 1.0f);
    Random random(23, false);
    const struct {
        float angle;
        bool refracted;
    } cases[] = {{0.3f, true}, {1.0f, false}};
    for (const auto& c : cases) {
        const Vector3 w(std::sin(c.angle), 0, std::cos(c.angle));
        Surfel::ImpulseArray impulses;
        glass.getImpulses(Surfel::BACKWARD, w, impulses);
        const Color3 probability = glass.probabilityOfScattering(Surfel::BACKWARD, w, random);
        EXPECT_EQ(probability.r + probability.g + probability.b > 0.0f, c.refracted) << c.angle;
        for (const bool russianRoulette : {false, true}) {
            for (int i = 0; i < 20; ++i) {
                Color3 weight;
                Vector3 out;
                float hint = 0.0f;
                glass.scatter(Surfel::BACKWARD, w, russianRoulette, random, weight, out, hint);
                if (!c.refracted) {
                    ASSERT_EQ(weight, Color3::zero()) << russianRoulette;
                    ASSERT_TRUE(std::isnan(out.x)) << russianRoulette;
                } else if (!russianRoulette) {
                    ASSERT_EQ(impulses.size(), 1);
                    EXPECT_LT((out - impulses[0].direction).length(), 1e-6f);
                    EXPECT_LT(difference(weight, impulses[0].magnitude), 1e-5f);
                }
            }
        }
    }
}

TEST(SurfelTest, theDirectedDensityExchangesItsArgumentsForPathsFromTheEye) {
    // Fresnel follows the incoming direction only, so a glossy surfel's density is not symmetric.
    const UniversalSurfel glossy = facingZ(Color3(0.5f, 0.5f, 0.5f), Color3(0.1f, 0.1f, 0.1f), 10.0f);
    const Vector3 grazing = Vector3(0.98f, 0, 0.2f).direction();
    const Vector3 steep = Vector3(-0.1f, 0, 1).direction();
    const Color3 forward = glossy.finiteScatteringDensity(grazing, steep);
    const Color3 backward = glossy.finiteScatteringDensity(steep, grazing);
    ASSERT_GT(difference(forward, backward), 1e-3f);
    EXPECT_EQ(glossy.finiteScatteringDensity(Surfel::FORWARD, grazing, steep), forward);
    EXPECT_EQ(glossy.finiteScatteringDensity(Surfel::BACKWARD, grazing, steep), backward);
}

TEST(SurfelTest, theDensityAddsTheGlossyLobeToTheLambertianThatFresnelLeaves) {
    // Head-on: Fresnel is the glossy colour itself and the half vector is the normal, so the lobe
    // is glossy (e + 8) / (8 pi) and the lambertian term keeps 1 - glossy of its albedo.
    const UniversalSurfel surfel = facingZ(Color3(0.5f, 0.25f, 0.5f), Color3(0.1f, 0.1f, 0.2f), 10.0f);
    const Vector3 up(0, 0, 1);
    const Color3 expected = (Color3(0.9f, 0.9f, 0.8f) * Color3(0.5f, 0.25f, 0.5f) + Color3(0.1f, 0.1f, 0.2f) * (18.0f / 8.0f)) / pi;
    EXPECT_LT(difference(surfel.finiteScatteringDensity(up, up), expected), 1e-5f);

    // An exponent of 0 or NaN is no glossy layer at all: the lambertian keeps its whole albedo.
    for (const float exponent : {0.0f, std::nanf("")}) {
        const UniversalSurfel flat = facingZ(Color3(0.5f, 0.25f, 0.5f), Color3(0.1f, 0.1f, 0.2f), exponent);
        EXPECT_LT(difference(flat.finiteScatteringDensity(up, up), Color3(0.5f, 0.25f, 0.5f) / pi), 1e-6f) << exponent;
    }
}

TEST(SurfelTest, anyOneChannelMakesATermNonZeroAndNaNChannelsCountAsZero) {
    const struct {
        Color3 lambertian;
        Color3 glossy;
        bool scatters;
    } cases[] = {
        {Color3(0.3f, 0, 0), Color3::zero(), true},
        {Color3(0, 0.3f, 0), Color3::zero(), true},
        {Color3(0, 0, 0.3f), Color3::zero(), true},
        {Color3::zero(), Color3(0, 0, 0.3f), true},
        {Color3::zero(), Color3(0, 0.3f, 0), true},
        {Color3(std::nanf(""), 0, 0), Color3(0, std::nanf(""), 0), false},
        {Color3(0, 0, std::nanf("")), Color3::zero(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(facingZ(c.lambertian, c.glossy, 10.0f).nonZeroFiniteScattering(), c.scatters)
            << c.lambertian.r << " " << c.lambertian.g << " " << c.lambertian.b << " / " << c.glossy.g << " " << c.glossy.b;
    }
}

TEST(SurfelTest, lightPassingThroughLosesTheFresnelEdgeOfItsAngle) {
    // Without a mirror the refracted light keeps 1 - (1 - cos)^5 of the transmission.
    const UniversalSurfel glass = facingZ(Color3::zero(), Color3::zero(), 0.0f, Color3(1.0f, 0.5f, 0.25f));
    const float angle = 1.2f;
    Surfel::ImpulseArray impulses;
    glass.getImpulses(Surfel::BACKWARD, Vector3(std::sin(angle), 0, std::cos(angle)), impulses);
    ASSERT_EQ(impulses.size(), 1);
    const float edge = 1.0f - std::cos(angle);
    const float kept = 1.0f - edge * edge * edge * edge * edge;
    EXPECT_LT(difference(impulses[0].magnitude, Color3(1.0f, 0.5f, 0.25f) * kept), 1e-5f);
}

TEST(SurfelTest, schlicksPowerTermIsCappedAtThreeTenthsAndNeverNegative) {
    const auto power = [](float cosine) {
        const float x = 1.0f - cosine;
        return x * x * x * x * x;
    };
    const struct {
        Color3 f0;
        float cosine;
        Color3 expected;
    } cases[] = {
        {Color3(0.04f, 0.04f, 0.04f), 1.0f, Color3(0.04f, 0.04f, 0.04f)},
        {Color3(0.04f, 0.04f, 0.04f), 0.8f, Color3(0.04f, 0.04f, 0.04f) + Color3(0.96f, 0.96f, 0.96f) * power(0.8f)},
        // (1 - c)^5 reaches 0.3 at c = 0.214: just above it the power counts in full, below it is capped.
        {Color3(0.04f, 0.04f, 0.04f), 0.22f, Color3(0.04f, 0.04f, 0.04f) + Color3(0.96f, 0.96f, 0.96f) * power(0.22f)},
        {Color3(0.04f, 0.04f, 0.04f), 0.21f, Color3(0.04f, 0.04f, 0.04f) + Color3(0.96f, 0.96f, 0.96f) * 0.3f},
        {Color3(0.04f, 0.04f, 0.04f), 0.0f, Color3(0.04f, 0.04f, 0.04f) + Color3(0.96f, 0.96f, 0.96f) * 0.3f},
        // A cosine above one would make the power negative: it counts as zero.
        {Color3(0.04f, 0.04f, 0.04f), 1.5f, Color3(0.04f, 0.04f, 0.04f)},
        {Color3(0.5f, 0.0f, 0.25f), 0.25f, Color3(0.5f + 0.5f * power(0.25f), power(0.25f), 0.25f + 0.75f * power(0.25f))},
        // Black reflects nothing at any angle.
        {Color3::zero(), 0.0f, Color3::zero()},
    };
    for (const auto& c : cases) {
        EXPECT_LT(difference(UniversalSurfel::schlick(c.f0, c.cosine), c.expected), 1e-6f)
            << "F0 (" << c.f0.r << ", " << c.f0.g << ", " << c.f0.b << ") at " << c.cosine;
    }
}

TEST(SurfelTest, reflectivityAddsTheGlossyColourToTheBoostedLambertian) {
    UniversalSurfel surfel = facingZ(Color3(0.6f, 0.2f, 0.2f), Color3(0.1f, 0.2f, 0.3f), 40.0f);
    Random random(29, false);
    // Saturation (0.6 - 0.2) / 0.6 = 2/3: the boost (2, 1) gives 1 + 2/3.
    const Color3 expected = Color3(0.6f, 0.2f, 0.2f) * (5.0f / 3.0f) + Color3(0.1f, 0.2f, 0.3f);
    EXPECT_LT(difference(surfel.reflectivity(random, Surfel::ScatteringBoost(2, 1)), expected), 1e-5f);
    EXPECT_LT(difference(surfel.reflectivity(random), Color3(0.7f, 0.4f, 0.5f)), 1e-6f);
}

TEST(SurfelTest, aPartlyCoveredSurfelLetsLightThroughAndScattersOverTheSphere) {
    const TriangleFixture fixture;
    const auto material = UniversalMaterial::create(
        UniversalBSDF::create(UniversalMaterial::Component4(Color4(0.5f, 0.5f, 0.5f, 0.4f), std::shared_ptr<Texture>()),
                              UniversalMaterial::Component4(), UniversalBSDF::Component3(), 1.0f, Color3::zero(), 1.0f,
                              Color3::zero()),
        UniversalBSDF::Component3(), nullptr, {}, nullptr, Color4::inf(), "");
    const auto surfel = std::static_pointer_cast<UniversalSurfel>(material->sample(fixture.hit(0.2f, 0.3f)));
    EXPECT_EQ(surfel->coverage, 0.4f);
    EXPECT_EQ(surfel->transmission, Color3::zero());
    EXPECT_TRUE(surfel->hasTransmission && surfel->transmissive());
    const ScatterAverages average = averageScatter(*surfel, surfel->normal, false, 4000, 31);
    EXPECT_GT(average.finiteBelow, 1000) << "half the sphere lies below the surface";
    // The density is zero below, so the weights still average to the albedo.
    EXPECT_LT(difference(average.finite, Color3(0.5f, 0.5f, 0.5f)), 0.03f);
}

TEST(SurfelTest, aMovingTrianglesSurfelKnowsWhereItsPointWasAtThePreviousFrame) {
    const TriangleFixture fixture;
    const CoordinateFrame now(Matrix3::fromAxisAngle(Vector3(0, 1, 0), 0.5f), Vector3(10, 2, -3));
    const CoordinateFrame before(Matrix3::fromAxisAngle(Vector3(0, 1, 0), 0.4f), Vector3(9, 2.5f, -3));
    CPUVertexArray moved;
    moved.transformAndAppend(fixture.vertices, now, before);
    TriangleHit hit = fixture.hit(0.25f, 0.5f);
    hit.vertexArray = &moved;
    const auto surfel = UniversalMaterial::createDiffuse(Color3(0.5f, 0.5f, 0.5f))->sample(hit);
    // The fixture's point at (0.25, 0.5) is (0.5, 1, 0).
    EXPECT_LT((surfel->position - now.pointToWorldSpace(Vector3(0.5f, 1, 0))).length(), 1e-5f);
    EXPECT_LT((surfel->prevPosition - before.pointToWorldSpace(Vector3(0.5f, 1, 0))).length(), 1e-5f);
}

TEST(SurfelTest, theBumpMapTiltsTheNormalInTheTangentFrame) {
    // A one-texel normal map leaning towards the bitangent (+y here): (0, 0.6, 0.8).
    TriangleFixture fixture;
    for (CPUVertexArray::Vertex& vertex : fixture.vertices.vertex) {
        vertex.normal = Vector3(0, 0, 1);
    }
    const auto image = Image4::create(1, 1, WrapMode::ERROR);
    image->set(0, 0, Color4(0.5f, 0.8f, 0.9f, 1.0f));
    const auto bump = BumpMap::create(MapComponent<Image4>::create(image, nullptr), BumpMap::Settings());
    const std::shared_ptr<Texture> none;
    const auto bsdf = UniversalBSDF::create(UniversalMaterial::Component4(Color4(0.5f, 0.5f, 0.5f, 1), none),
                                            UniversalMaterial::Component4(Color4(0, 0, 0, 0), none),
                                            UniversalBSDF::Component3(Color3::zero(), none), 1.0f, Color3::zero(),
                                            1.0f, Color3::zero());
    const auto bumpy = UniversalMaterial::create(bsdf, UniversalBSDF::Component3(Color3::zero(), none), bump, {},
                                                 nullptr, Color4::zero(), "");
    for (const bool backside : {false, true}) {
        const auto surfel = std::static_pointer_cast<UniversalSurfel>(bumpy->sample(fixture.hit(0.25f, 0.25f, backside)));
        ASSERT_NE(surfel, nullptr);
        EXPECT_LT((surfel->tangentSpaceNormal - Vector3(0, 0.6f, 0.8f)).length(), 1e-5f);
        const Vector3 expected = backside ? Vector3(0, 0.6f, -0.8f) : Vector3(0, 0.6f, 0.8f);
        EXPECT_LT((surfel->normal - expected).length(), 1e-5f) << backside;
    }

    // On a map wider than high (and higher than wide) the column comes from the width and the row
    // from the height: each texel leans by its own column and row.
    const struct {
        int width, height;
        float u, v;
        Vector3 expected;
    } reads[] = {
        // Vertex 2 at (0.1, 0.8): column floor(2 * 0.1 + 0.5) = 0, row floor(5 * 0.8 + 0.5) = 4.
        {2, 5, 0, 1, Vector3(0, 0.4f, 0.9f)},
        // Vertex 1 at (0.9, 0.2): column floor(5 * 0.9 + 0.5) = 5, clamped to 4; row floor(2 * 0.2 + 0.5) = 0.
        {5, 2, 1, 0, Vector3(0.4f, 0, 0.9f)},
    };
    for (const auto& r : reads) {
        const auto leaning = Image4::create(r.width, r.height, WrapMode::ERROR);
        for (int y = 0; y < r.height; ++y) {
            for (int x = 0; x < r.width; ++x) {
                leaning->set(x, y, Color4((0.1f * float(x) + 1) / 2, (0.1f * float(y) + 1) / 2, 0.95f, 1));
            }
        }
        const auto material = UniversalMaterial::create(
            bsdf, UniversalBSDF::Component3(Color3::zero(), none),
            BumpMap::create(MapComponent<Image4>::create(leaning, nullptr), BumpMap::Settings()), {}, nullptr,
            Color4::zero(), "");
        const auto read = std::static_pointer_cast<UniversalSurfel>(material->sample(fixture.hit(r.u, r.v)));
        EXPECT_LT((read->tangentSpaceNormal - r.expected).length(), 1e-5f) << r.width << " x " << r.height;
    }

    // A map without texels has nothing to read.
    for (const Vector2int32 size : {Vector2int32(2, 0), Vector2int32(0, 2)}) {
        const auto empty = UniversalMaterial::create(
            bsdf, UniversalBSDF::Component3(Color3::zero(), none),
            BumpMap::create(MapComponent<Image4>::create(Image4::create(size.x, size.y), nullptr), BumpMap::Settings()),
            {}, nullptr, Color4::zero(), "");
        const auto flat = std::static_pointer_cast<UniversalSurfel>(empty->sample(fixture.hit(0.25f, 0.25f)));
        EXPECT_EQ(flat->tangentSpaceNormal, Vector3(0, 0, 1)) << size.x << " x " << size.y;
    }

    // Without tangents there is no tangent frame: the map is left alone.
    for (CPUVertexArray::Vertex& vertex : fixture.vertices.vertex) {
        vertex.tangent = Vector4(0, 0, 0, 1);
    }
    const auto untangented = std::static_pointer_cast<UniversalSurfel>(bumpy->sample(fixture.hit(0.25f, 0.25f)));
    EXPECT_EQ(untangented->tangentSpaceNormal, Vector3(0, 0, 1));
    EXPECT_LT((untangented->normal - Vector3(0, 0, 1)).length(), 1e-6f);
}

} // namespace
} // namespace Tarrow
