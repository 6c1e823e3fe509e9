// The surfel of the universal material: lambertian, glossy (Blinn-Phong with Schlick's Fresnel term,
// a perfect mirror at full smoothness), refraction and emission at one point of a triangle.
#pragma once

#include <GLTarrow/render/Surfel.h>

namespace Tarrow {

class TriangleHit;
class UniversalMaterial;

class UniversalSurfel : public Surfel {
public:
    Color3 lambertian;
    /** Reflectance at normal incidence. */
    Color3 glossy;
    /** The Blinn-Phong exponent; +infinity for a perfect mirror. */
    float glossyExponent = 0.0f;
    Color3 transmission;
    /** The normal map's value in tangent space; (0, 0, 1) without bump mapping. */
    Vector3 tangentSpaceNormal = Vector3(0.0f, 0.0f, 1.0f);
    Color3 emissive;
    /** The lambertian alpha. */
    float coverage = 1.0f;
    /** Light passes: some transmission, or coverage below 1. */
    bool hasTransmission = false;

    UniversalSurfel() = default;

    /**
     The surfel of `material` at the hit, with the material's maps sampled at the interpolated
     texture coordinate. The hit's vertex array and triangle must be set and its indices valid.
    */
    UniversalSurfel(const TriangleHit& hit, const std::shared_ptr<UniversalMaterial>& material);

    /** Smoothness in [0, 1] to the Blinn-Phong exponent: 1 gives +infinity, 1/255 and below give 1. */
    static float smoothnessToExponent(float smoothness);

    /** Schlick's approximation of Fresnel reflectance at the cosine, its power term capped at 0.3. */
    static Color3 schlick(const Color3& f0, float cosine);

    Color3 emittedRadiance(const Vector3& direction) const override;
    bool transmissive() const override;
    bool nonZeroFiniteScattering() const override;

    using Surfel::finiteScatteringDensity;
    /** Energy-conserving lambertian plus the normalised glossy lobe; zero below the surface. */
    Color3 finiteScatteringDensity(const Vector3& wIn, const Vector3& wOut,
                                   const ScatteringBoost& boost = ScatteringBoost()) const override;

    /** The mirror impulse of a perfect mirror, then the refraction (none on total internal reflection). */
    void getImpulses(PathDirection direction, const Vector3& w, ImpulseArray& impulses,
                     const ScatteringBoost& boost = ScatteringBoost()) const override;

    /** Exact for a purely lambertian surfel, else the numerical estimate. */
    Color3 probabilityOfScattering(PathDirection direction, const Vector3& w, Random& random,
                                   const ScatteringBoost& boost = ScatteringBoost()) const override;

    Color3 reflectivity(Random& random, const ScatteringBoost& boost = ScatteringBoost()) const override;
};

} // namespace Tarrow
