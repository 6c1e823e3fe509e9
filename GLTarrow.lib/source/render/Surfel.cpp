// Surfel: the boost, the numerical defaults of the sampling operations, and scatter.
#include <GLTarrow/render/Surfel.h>

#include <GLTarrow/render/Material.h>
#include <GLTarrow/render/Surface.h>
#include <Tarrow/core/Random.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/scalarMath.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarrow {

namespace {

float average(const Color3& c) {
    return (c.r + c.g + c.b) * (1.0f / 3.0f);
}

} // namespace

float Surfel::ScatteringBoost::boost(const Color3& color) const {
    if (saturated == unsaturated) {
        return saturated;
    }
    const float high = std::max(color.r, std::max(color.g, color.b));
    const float low = std::min(color.r, std::min(color.g, color.b));
    const float saturation = high != 0.0f ? (high - low) / high : 0.0f;
    return (saturated - unsaturated) * saturation + unsaturated;
}

Color3 Surfel::emittedRadiance(const Vector3&) const {
    return Color3::zero();
}

void Surfel::transformToWorldSpace(const CoordinateFrame& frame) {
    position = frame.pointToWorldSpace(position);
    faceNormal = frame.rotation * faceNormal;
    normal = frame.rotation * normal;
    tangent = frame.rotation * tangent;
    bitangent = frame.rotation * bitangent;
}

bool Surfel::transmissive() const {
    return true;
}

bool Surfel::nonZeroFiniteScattering() const {
    return true;
}

Color3 Surfel::finiteScatteringDensity(PathDirection direction, const Vector3& a, const Vector3& b,
                                       const ScatteringBoost& boost) const {
    return direction == FORWARD ? finiteScatteringDensity(a, b, boost) : finiteScatteringDensity(b, a, boost);
}

Color3 Surfel::probabilityOfScattering(PathDirection direction, const Vector3& w, Random& random,
                                       const ScatteringBoost& boost) const {
    ImpulseArray impulses;
    getImpulses(direction, w, impulses, ScatteringBoost());
    Color3 result = Color3::zero();
    for (int i = 0; i < impulses.size(); ++i) {
        result += impulses[i].magnitude;
    }
    // A cosine-weighted estimate of the finite part: the sphere has twice the hemisphere's measure.
    const bool sphere = transmissive();
    const float scale = sphere ? piFloat / 16.0f : piFloat / 32.0f;
    for (int i = 0; i < 32; ++i) {
        const Vector3 d = sphere ? Vector3::randomCosineSphere(normal, random) : Vector3::randomCosineHemisphere(normal, random);
        result += finiteScatteringDensity(direction, w, d, boost) * scale;
    }
    return result;
}

Color3 Surfel::reflectivity(Random& random, const ScatteringBoost& boost) const {
    Color3 result = Color3::zero();
    for (int i = 0; i < 10; ++i) {
        result += probabilityOfScattering(BACKWARD, Vector3::randomCosineHemisphere(normal, random), random, boost) * 0.1f;
    }
    return result;
}

void Surfel::scatter(PathDirection direction, const Vector3& w, bool russianRoulette, Random& random, Color3& weight,
                     Vector3& wOut, float& probabilityHint, const ScatteringBoost& boost) const {
    const float probability = average(probabilityOfScattering(direction, w, random, boost));
    probabilityHint = 1.0f;
    const float threshold = russianRoulette ? random.uniform() : 0.0f;
    if (!(probability > threshold)) {
        // Absorbed.
        weight = Color3::zero();
        wOut = Vector3::nan();
        return;
    }
    // Each weight is what its choice carries divided by the chance of making that choice, so that
    // the weights average to the light the surfel scatters. The chance is that of surviving the
    // roulette (the probability, at most 1; always 1 without roulette) times that of the choice
    // among the impulses and the finite part, which share the probability by what each carries.
    const float survival = russianRoulette ? std::min(probability, 1.0f) : 1.0f;

    ImpulseArray impulses;
    getImpulses(direction, w, impulses, boost);
    // The choice among the impulses draws from the caller's generator, uniform in [0, 1] on every platform.
    float r = random.uniform() * probability;
    float totalImpulseProbability = 0.0f;
    for (int i = 0; i < impulses.size(); ++i) {
        const Impulse& impulse = impulses[i];
        const float impulseProbability = average(impulse.magnitude);
        if (!(impulseProbability > 0.0f)) {
            // An impulse that carries nothing is never chosen.
            continue;
        }
        r -= impulseProbability;
        if (r <= 1e-6f) {
            // Chosen with the chance survival * impulseProbability / probability.
            weight = impulse.magnitude * (probability / (survival * impulseProbability));
            wOut = impulse.direction;
            probabilityHint = impulseProbability;
            return;
        }
        totalImpulseProbability += impulseProbability;
    }
    debugAssert(probability >= totalImpulseProbability * 0.9999f,
                "BSDF impulses accounted for more than 100% of scattering probability");

    const bool sphere = transmissive();
    wOut = sphere ? Vector3::randomCosineSphere(normal, random) : Vector3::randomCosineHemisphere(normal, random);
    const Color3 f = finiteScatteringDensity(direction, w, wOut, boost);
    // The cosine-weighted direction has the density |cos| / pi over the hemisphere, half that over
    // the sphere; the finite part is chosen with the chance survival * (probability - impulses) / probability.
    const float finiteProbability = probability - totalImpulseProbability;
    weight = f * (sphere ? 2.0f * piFloat : piFloat) * (probability / (survival * finiteProbability));
    probabilityHint = float(double(average(f)) * 0.001);
}

} // namespace Tarrow
