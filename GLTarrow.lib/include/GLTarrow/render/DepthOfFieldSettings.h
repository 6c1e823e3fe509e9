// A camera's lens for depth of field: a physical thin lens or four artist-placed planes, and the
// signed circle of confusion each gives at a depth.
#pragma once

#include <Tarrow/core/Any.h>

namespace Tarrow {

/** How depth turns into blur. */
class DepthOfFieldModel {
public:
    enum Value : int { NONE = 0, PHYSICAL = 1, ARTIST = 2 };

    DepthOfFieldModel(Value value = NONE) : m_value(value) {}
    operator Value() const { return m_value; }
    /** "NONE", "PHYSICAL" or "ARTIST"; null for a value outside the enumeration. */
    const char* toString() const;
    /** The exact, case-sensitive names; anything else gives NONE. */
    static DepthOfFieldModel fromString(const String& name);

private:
    Value m_value;
};

/**
 All depths are camera-space z values in scene units, negative in front of the camera. The ARTIST
 planes are kept in the order farBlurry < farSharp < nearSharp < nearBlurry, neighbours at least
 planeSeparation apart (where floats lie farther apart than that, one float apart), by the plane
 setters; a table read from a file with planes out of order goes through the same setters, one in
 order is kept as written.
*/
class DepthOfFieldSettings {
public:
    /** The smallest distance the plane setters keep between neighbouring ARTIST planes. */
    static constexpr float planeSeparation = 0.001f;

    DepthOfFieldSettings() = default;

    /**
     A table named "DepthOfFieldSettings" with any of the keys enabled, model, lensRadius,
     focusPlaneZ, nearBlurRadiusFraction, nearBlurryPlaneZ, nearSharpPlaneZ, farSharpPlaneZ,
     farBlurryPlaneZ and farBlurRadiusFraction. Planes in order (those not given at their defaults)
     are kept exactly as written, however close; planes out of order or equal are applied through
     their setters in that order, so such a file gets the order the editor would give (logged).
     A wrong name, type or unknown key throws ParseError; an unknown model name means NONE.
    */
    explicit DepthOfFieldSettings(const Any& any);

    /** All ten keys; the model as its name. */
    Any toAny() const;

    /**
     The signed radius in pixels at depth z. imagePlanePixelsPerMeter is the projection's (negative)
     scale at unit depth and screenSize the viewport's extent along the field-of-view direction.
     PHYSICAL: positive nearer than the focus plane, negative beyond it. ARTIST: negative (or 0) on
     both sides of the sharp region.
    */
    float circleOfConfusionRadiusPixels(float z, float imagePlanePixelsPerMeter, float screenSize) const;

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    DepthOfFieldModel model() const { return m_model; }
    void setModel(DepthOfFieldModel model) { m_model = model; }

    /** Thin-lens radius in scene units (PHYSICAL). */
    float lensRadius() const { return m_lensRadius; }
    void setLensRadius(float radius) { m_lensRadius = radius; }

    /** z of the plane in perfect focus (PHYSICAL). */
    float focusPlaneZ() const { return m_focusPlaneZ; }
    void setFocusPlaneZ(float z) { m_focusPlaneZ = z; }

    /** Blur radius at and before the near blurry plane, as a fraction of the screen (ARTIST). */
    float nearBlurRadiusFraction() const { return m_nearBlurRadiusFraction; }
    void setNearBlurRadiusFraction(float fraction) { m_nearBlurRadiusFraction = fraction; }

    /** Blur radius at and beyond the far blurry plane, as a fraction of the screen (ARTIST). */
    float farBlurRadiusFraction() const { return m_farBlurRadiusFraction; }
    void setFarBlurRadiusFraction(float fraction) { m_farBlurRadiusFraction = fraction; }

    float nearBlurryPlaneZ() const { return m_nearBlurryPlaneZ; }
    float nearSharpPlaneZ() const { return m_nearSharpPlaneZ; }
    float farSharpPlaneZ() const { return m_farSharpPlaneZ; }
    float farBlurryPlaneZ() const { return m_farBlurryPlaneZ; }

    /** Each stores its plane and pushes the planes beyond it along so the order holds. */
    void setNearBlurryPlaneZ(float z);
    void setNearSharpPlaneZ(float z);
    void setFarSharpPlaneZ(float z);
    void setFarBlurryPlaneZ(float z);

    bool operator==(const DepthOfFieldSettings& other) const = default;

private:
    bool m_enabled = true;
    float m_lensRadius = 0.01f;
    float m_focusPlaneZ = -10.0f;
    DepthOfFieldModel m_model = DepthOfFieldModel::NONE;
    float m_nearBlurRadiusFraction = 0.015f;
    float m_nearBlurryPlaneZ = -0.25f;
    float m_nearSharpPlaneZ = -1.0f;
    float m_farSharpPlaneZ = -40.0f;
    float m_farBlurryPlaneZ = -100.0f;
    float m_farBlurRadiusFraction = 0.005f;
};

} // namespace Tarrow
