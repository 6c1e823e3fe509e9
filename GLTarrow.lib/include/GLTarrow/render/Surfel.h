// A scattering sample at one point of a surface, for light transport on the CPU: where the point is,
// which way it faces, the media on its two sides, and how it emits, scatters and reflects light.
#pragma once

#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/SmallArray.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Color3.h>
#include <Tarrow/math/Vector3.h>

#include <cstdint>
#include <memory>

namespace Tarrow {

class CoordinateFrame;
class Material;
class Random;
class Surface;

/**
 Directions are unit vectors pointing away from the surface. The base class answers the sampling
 questions numerically from the two scattering operations a material must give (its finite density
 and its impulses); material surfels override what they can answer in closed form. A surfel does not
 change after it is made, except through transformToWorldSpace. Random draws come from the caller's
 generator, so a thread that owns its generator may scatter without locks.
*/
class Surfel : public ReferenceCountedObject {
public:
    /** Which of the two directions light travels along: it only orders the density's arguments. */
    enum PathDirection : int32_t {
        /** From the light: the density of (a, b) is that of light arriving along a, leaving along b. */
        FORWARD = 0,
        /** From the eye: the arguments are exchanged. */
        BACKWARD = 1
    };

    /** Scales scattering by how saturated a colour is; (1, 1) leaves it alone. */
    class ScatteringBoost {
    public:
        float saturated;
        float unsaturated;

        ScatteringBoost() : saturated(1.0f), unsaturated(1.0f) {}
        ScatteringBoost(float saturated, float unsaturated) : saturated(saturated), unsaturated(unsaturated) {}

        /** unsaturated for grey, saturated for a pure primary, linear in (max - min) / max between. */
        float boost(const Color3& color) const;
    };

    /** A scattering in exactly one direction (a mirror or a refraction), with its colour. */
    class Impulse {
    public:
        Vector3 direction;
        Color3 magnitude;

        Impulse() = default;
        Impulse(const Vector3& direction, const Color3& magnitude) : direction(direction), magnitude(magnitude) {}
    };

    using ImpulseArray = SmallArray<Impulse, 3>;

    String name;
    Vector3 position;
    Vector3 prevPosition;
    /** Unit normal of the triangle's plane, on the side that was hit. */
    Vector3 faceNormal;
    /** Unit shading normal (interpolated, bump-mapped), on the side that was hit. */
    Vector3 normal;
    Vector3 tangent;
    Vector3 bitangent;
    /** Index of refraction and extinction on the side normal points into. */
    float etaFront = 1.0f;
    Color3 extinctionFront;
    /** The same on the other side. */
    float etaBack = 1.0f;
    Color3 extinctionBack;
    std::shared_ptr<Material> material;
    /** Null when the triangle's owner is no surface. */
    std::shared_ptr<Surface> surface;
    int primitiveIndex = -1;
    float u = 0.0f;
    float v = 0.0f;

    ~Surfel() override = default;

    /** Radiance the point emits along the direction; none by default. */
    virtual Color3 emittedRadiance(const Vector3& direction) const;

    /** Moves the point and turns its directions; the previous position and the rest stay. */
    virtual void transformToWorldSpace(const CoordinateFrame& frame);

    /** Whether light may pass to the other side; scattering then samples the whole sphere. */
    virtual bool transmissive() const;

    /** Whether the finite density can be anything but zero. */
    virtual bool nonZeroFiniteScattering() const;

    /** The finite density of (a, b) for FORWARD, of (b, a) for BACKWARD. */
    virtual Color3 finiteScatteringDensity(PathDirection direction, const Vector3& a, const Vector3& b,
                                           const ScatteringBoost& boost = ScatteringBoost()) const;

    /** The density of light arriving from wIn leaving along wOut, without the impulses. */
    virtual Color3 finiteScatteringDensity(const Vector3& wIn, const Vector3& wOut,
                                           const ScatteringBoost& boost = ScatteringBoost()) const = 0;

    /** Replaces the list with the impulses for light from w. */
    virtual void getImpulses(PathDirection direction, const Vector3& w, ImpulseArray& impulses,
                             const ScatteringBoost& boost = ScatteringBoost()) const = 0;

    /**
     Chooses a direction for light from w: an impulse with the probability of its average magnitude,
     else a cosine-weighted direction. With russianRoulette the path may be absorbed (weight zero,
     direction NaN); without it only a surfel that scatters nothing absorbs. A weight is what the
     choice carries divided by the chance of making it (surviving included), so that over many
     draws the weights average to the light scattered. probabilityHint is the chosen impulse's
     average magnitude, or a small value for a finite direction.
    */
    virtual void scatter(PathDirection direction, const Vector3& w, bool russianRoulette, Random& random,
                         Color3& weight, Vector3& wOut, float& probabilityHint,
                         const ScatteringBoost& boost = ScatteringBoost()) const;

    /** The fraction of light from w that scatters at all, per channel: impulses plus a 32-sample estimate. */
    virtual Color3 probabilityOfScattering(PathDirection direction, const Vector3& w, Random& random,
                                           const ScatteringBoost& boost = ScatteringBoost()) const;

    /** probabilityOfScattering averaged over ten cosine-weighted directions above the surface. */
    virtual Color3 reflectivity(Random& random, const ScatteringBoost& boost = ScatteringBoost()) const;

protected:
    Surfel() = default;
};

} // namespace Tarrow
