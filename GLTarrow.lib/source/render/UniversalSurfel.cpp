// UniversalSurfel: made from a triangle hit and its material's components, and the closed forms of
// the universal material's scattering.
#include <GLTarrow/render/UniversalSurfel.h>

#include <GLTarrow/render/BumpMap.h>
#include <GLTarrow/render/CPUVertexArray.h>
#include <GLTarrow/render/Surface.h>
#include <GLTarrow/render/SurfaceTriangle.h>
#include <GLTarrow/render/TriangleHit.h>
#include <GLTarrow/render/UniversalBSDF.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <Tarrow/core/Random.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/scalarMath.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarrow {

namespace {

/** Not zero when some channel compares unequal to 0; NaN channels count as zero. */
bool nonZero(const Color3& c) {
    return (c.r != 0.0f && !std::isnan(c.r)) || (c.g != 0.0f && !std::isnan(c.g)) || (c.b != 0.0f && !std::isnan(c.b));
}

bool hasNaN(const Vector3& v) {
    return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z);
}

Color3 rgb(const Color4& c) {
    return Color3(c.r, c.g, c.b);
}

} // namespace

// Smoothness 1 or more gives an infinite exponent, which getImpulses treats as a mirror; negative
// and NaN values count as 0. For example, 0.5 gives x = 0.5 and exponent 257, while 0 gives about
// 1.016.
float UniversalSurfel::smoothnessToExponent(float smoothness) {
    if (smoothness >= 1.0f) {
        return std::numeric_limits<float>::infinity();
    }
    const float s = smoothness > 0.0f ? smoothness : 0.0f;
    const float x = (255.0f * s - 1.0f) / 253.0f;
    return x * x * 1024.0f + 1.0f;
}

Color3 UniversalSurfel::schlick(const Color3& f0, float cosine) {
    // A non-positive or NaN sum of f0 returns f0 unchanged.
    if (!(f0.r + f0.g + f0.b > 0.0f)) {
        return f0;
    }
    const float x = 1.0f - cosine;
    // The (1 − cos)^5 term is held to [0, 0.3]: at cos = 0 and f0 = 0.04 it gives 0.04 + 0.96·0.3
    // = 0.328, and a cosine above 1 gives f0 itself.
    float t = x * x * (x * x) * x;
    if (!(t > 0.0f)) {
        t = 0.0f;
    } else if (t >= 0.3f) {
        t = 0.3f;
    }
    return f0 + (Color3::one() - f0) * t;
}

UniversalSurfel::UniversalSurfel(const TriangleHit& hit, const std::shared_ptr<UniversalMaterial>& universal) {
    const CPUVertexArray& vertices = *hit.vertexArray;
    const SurfaceTriangle& triangle = *hit.triangle;
    // Barycentric weights: hit.u weights the second corner, hit.v the third, and the first takes
    // the rest.
    const float weights[3] = {1.0f - hit.u - hit.v, hit.u, hit.v};
    const CPUVertexArray::Vertex* corners[3];
    for (int k = 0; k < 3; ++k) {
        corners[k] = &vertices.vertex[int(triangle.index[k])];
    }

    // Face normal follows the winding order; a degenerate triangle gives zero.
    faceNormal = (corners[1]->position - corners[0]->position)
                     .cross(corners[2]->position - corners[0]->position)
                     .directionOrZero();
    Vector3 n = Vector3::zero();
    Vector3 t = Vector3::zero();
    Vector3 b = Vector3::zero();
    Vector2 texCoord = Vector2::zero();
    position = Vector3::zero();
    for (int k = 0; k < 3; ++k) {
        const CPUVertexArray::Vertex& vertex = *corners[k];
        const Vector3 vertexTangent = vertex.tangent.xyz();
        n += vertex.normal * weights[k];
        t += vertexTangent * weights[k];
        // The bitangent comes from normal × tangent, with the sign set by the tangent's w.
        b += vertex.normal.cross(vertexTangent) * (weights[k] * vertex.tangent.w);
        texCoord += vertex.texCoord0 * weights[k];
        position += vertex.position * weights[k];
    }
    // A zero sum gives NaN components here, which turns bump mapping off below.
    n = n / n.length();
    tangent = t / t.length();
    bitangent = b / b.length();
    // Without previous positions the surfel is treated as not moving.
    if (vertices.hasPrevPosition()) {
        prevPosition = Vector3::zero();
        for (int k = 0; k < 3; ++k) {
            prevPosition += vertices.prevPosition[int(triangle.index[k])] * weights[k];
        }
    } else {
        prevPosition = position;
    }

    surface = triangle.surface();
    material = universal;
    const UniversalBSDF& bsdf = *universal->bsdf();
    // On a backside hit both normals are flipped and the eta and extinction values are swapped, so
    // the front values belong to the side the ray came from.
    if (!hit.backside) {
        etaFront = bsdf.etaReflect();
        extinctionFront = bsdf.extinctionReflect();
        etaBack = bsdf.etaTransmit();
        extinctionBack = bsdf.extinctionTransmit();
    } else {
        n = -n;
        faceNormal = -faceNormal;
        etaFront = bsdf.etaTransmit();
        extinctionFront = bsdf.extinctionTransmit();
        etaBack = bsdf.etaReflect();
        extinctionBack = bsdf.extinctionReflect();
    }
    name = universal->name();

    const std::shared_ptr<BumpMap>& bump = universal->bump();
    const std::shared_ptr<Image4> bumpImage =
        (bump != nullptr && bump->normalBumpMap() != nullptr) ? bump->normalBumpMap()->image() : nullptr;
    if (bumpImage == nullptr || bumpImage->width() == 0 || bumpImage->height() == 0 || hasNaN(tangent) ||
        hasNaN(bitangent) || hasNaN(n)) {
        tangentSpaceNormal = Vector3(0.0f, 0.0f, 1.0f);
        normal = n;
    } else {
        // The nearest texel; far-away or NaN coordinates are pinned so the conversions stay defined,
        // and a map that refuses reads outside itself is clamped.
        const auto pixel = [](float coordinate, int size) {
            // Nearest texel: coordinate 0.5 on a 256-wide map gives floor(128.5) = 128; results
            // are clamped to ±16777216 before the int conversion.
            const float x = std::floor(float(size) * coordinate + 0.5f);
            return std::isnan(x) ? 0 : int(std::clamp(x, -16777216.0f, 16777216.0f));
        };
        const WrapMode mode = bumpImage->wrapMode() == WrapMode::ERROR ? WrapMode::CLAMP : bumpImage->wrapMode();
        const Color4 texel = bumpImage->get(pixel(texCoord.x, int(bumpImage->width())),
                                            pixel(texCoord.y, int(bumpImage->height())), mode);
        // Texel values in [0, 1] become [-1, 1], so (0.5, 0.5, 1) gives (0, 0, 1) and leaves the
        // interpolated normal unchanged.
        tangentSpaceNormal = Vector3(2.0f * texel.r - 1.0f, 2.0f * texel.g - 1.0f, 2.0f * texel.b - 1.0f);
        normal = (tangent * tangentSpaceNormal.x + bitangent * tangentSpaceNormal.y + n * tangentSpaceNormal.z)
                     .direction();
    }

    primitiveIndex = hit.primitiveIndex;
    u = hit.u;
    v = hit.v;

    const Color4 lambertianSample = bsdf.lambertian().sample(texCoord);
    lambertian = rgb(lambertianSample);
    coverage = lambertianSample.a;
    emissive = universal->emissive().sample(texCoord);
    const Color4 glossySample = bsdf.glossy().sample(texCoord);
    glossy = rgb(glossySample);
    // The glossy alpha holds smoothness, converted here to a Phong exponent.
    glossyExponent = smoothnessToExponent(glossySample.a);
    transmission = bsdf.transmissive().sample(texCoord);
    // Partial coverage counts as transmission even when the transmissive color is zero.
    hasTransmission = nonZero(transmission) || coverage < 1.0f;
}

Color3 UniversalSurfel::emittedRadiance(const Vector3&) const {
    return emissive;
}

bool UniversalSurfel::transmissive() const {
    return hasTransmission;
}

bool UniversalSurfel::nonZeroFiniteScattering() const {
    // An infinite exponent is excluded because mirror glossy is sent through getImpulses, not as a
    // finite density.
    return (std::isfinite(glossyExponent) && nonZero(glossy)) || nonZero(lambertian);
}

Color3 UniversalSurfel::finiteScatteringDensity(const Vector3& wIn, const Vector3& wOut,
                                                const ScatteringBoost& boost) const {
    const float cosIn = normal.dot(wIn);
    // Both directions must lie on the normal's side; NaN dot products fail too, since the tests
    // are written as negations.
    if (!(cosIn >= 0.0f) || !(normal.dot(wOut) >= 0.0f)) {
        return Color3::zero();
    }
    Color3 fresnel = Color3::zero();
    Color3 glossyLobe = Color3::zero();
    if (glossyExponent != 0.0f && !std::isnan(glossyExponent) && nonZero(glossy)) {
        fresnel = schlick(glossy, std::fabs(cosIn));
        if (std::isfinite(glossyExponent)) {
            // The exponent is capped at 8000, and (n + 8)/(8π) normalizes the lobe.
            const float exponent = std::min(glossyExponent, 8000.0f);
            const Vector3 h = (wIn + wOut).direction();
            glossyLobe = fresnel * (std::pow(std::max(normal.dot(h), 0.0f), exponent) * (exponent + 8.0f) *
                                    (1.0f / (8.0f * piFloat)));
        }
    }
    // Lambertian is reduced by the Fresnel share: glossy 0.04 seen head-on leaves
    // 0.96·lambertian/π before the boost.
    return (Color3::one() - fresnel) * lambertian * ((1.0f / piFloat) * boost.boost(lambertian)) + glossyLobe;
}

void UniversalSurfel::getImpulses(PathDirection, const Vector3& w, ImpulseArray& impulses,
                                  const ScatteringBoost&) const {
    impulses.clear();
    // The cosine is kept at 0.001 or more, so grazing or back-facing directions still give a
    // bounded Fresnel value.
    const float cosine = std::max(normal.dot(w), 0.001f);
    Color3 fresnel = Color3::zero();
    const bool mirror = nonZero(glossy) && glossyExponent == std::numeric_limits<float>::infinity();
    if (mirror) {
        fresnel = schlick(glossy, cosine);
        impulses.append(Impulse(w.reflectAbout(normal), fresnel));
    }
    if (!nonZero(transmission)) {
        return;
    }
    const float edge = 1.0f - cosine;
    // Without a mirror lobe the pass-through weight is 1 − (1 − cos)^5, unclamped: at cos = 0.5 it
    // is 1 − 0.03125 = 0.96875.
    const Color3 through = mirror ? Color3::one() - fresnel : Color3::one() * (1.0f - edge * edge * edge * edge * edge);
    // etaBack and etaFront are passed so the refracted direction leaves through the far side of
    // the surface.
    const Vector3 refracted = (-w).refractionDirection(normal, etaBack, etaFront);
    // Total internal reflection leaves no refracted direction.
    if (!fuzzyEq(std::fabs(refracted.x) + std::fabs(refracted.y) + std::fabs(refracted.z), 0.0f)) {
        impulses.append(Impulse(refracted, through * transmission));
    }
}

Color3 UniversalSurfel::probabilityOfScattering(PathDirection direction, const Vector3& w, Random& random,
                                                const ScatteringBoost& boost) const {
    // Glossy or transmissive surfels defer to the base class; purely lambertian ones return their
    // boosted albedo directly.
    if (nonZero(glossy) || nonZero(transmission)) {
        return Surfel::probabilityOfScattering(direction, w, random, boost);
    }
    return lambertian * boost.boost(lambertian);
}

Color3 UniversalSurfel::reflectivity(Random&, const ScatteringBoost& boost) const {
    // Only the lambertian part is boosted; glossy is added as it stands.
    return lambertian * boost.boost(lambertian) + glossy;
}

} // namespace Tarrow
