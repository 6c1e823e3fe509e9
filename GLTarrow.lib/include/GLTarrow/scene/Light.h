// A light in the scene: directional, spot, omni or area, with a bulb power a track may animate,
// quadratic attenuation, a spot cone and, when it casts shadows, its own shadow map.
#pragma once

#include <GLTarrow/scene/Entity.h>
#include <Tarrow/math/Color3.h>
#include <Tarrow/math/Spline.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector4.h>

#include <memory>

namespace Tarrow {

class Args;
class RenderDevice;
class ShadowMap;

/**
 Sits at its frame's translation looking down the frame's -z axis; a directional light shines from
 its +z axis. Lights are created from scene files and bound to shaders by the lighting environment
 by index (at most NUM_LIGHTS of them). Main thread only.
*/
class Light : public Entity {
public:
    enum Type : int32_t { DIRECTIONAL = 0, SPOT = 1, OMNI = 2, AREA = 3 };

    /** The light slots the shaders' uniform names are prepared for. */
    static constexpr int NUM_LIGHTS = 20;

    /** "DIRECTIONAL", "SPOT", "OMNI", "AREA", then null. */
    static const char* const* typeNames();

    /** Reads the entity keys, then the light keys, and rejects unread keys. */
    static std::shared_ptr<Light> create(const String& name, Scene* scene, AnyTableReader& reader);

    Light(const Light&) = default;
    Light& operator=(const Light&) = default;
    ~Light() override = default;

    /** (translation, 1), or (frame z axis, 0) for a directional light. */
    Vector4 position() const;
    /** The stored power; a directional light's positive channels are infinite (it lights at any distance). */
    Color3 bulbPower() const;
    /** The power as read or set, finite for directional lights too (their figures are coloured by it). */
    const Color3& storedBulbPower() const { return m_bulbPower; }
    /** The sphere outside which the attenuated power falls below `cutoff`; infinite for directional lights. */
    Sphere effectSphere(float cutoff = 30.0f / 255.0f) const;

    /** The seven light uniforms with `index` appended to their names; index below NUM_LIGHTS. */
    void setShaderArgs(int index, Args& args) const;

    /**
     Fixed-function lighting for the enabled lights, in eye space of the device's camera. OpenGL has
     eight light units: lights beyond them are left out (logged once).
    */
    static void bindFixedFunction(RenderDevice* rd, const Array<std::shared_ptr<Light>>& lights,
                                  const Color3& ambient);
    static void unbindFixedFunction();

    /** Null when the light casts no shadows, and also when its shadow-map size had a zero side. */
    std::shared_ptr<ShadowMap> shadowMap() const { return m_shadowMap; }
    /** Casts shadows and has a map to cast them into; a caster without a map is shaded unshadowed. */
    bool hasShadowMap() const { return m_castsShadows && m_shadowMap != nullptr; }

    /**
     Whether the shadow pass renders this light's map and shading reads it: it casts shadows, has a
     map with a depth texture, and one map covers its cone (not omni and area lights, nor spots of 90
     degrees or wider). A casting light that fails is logged once and lit without shadows; its flag
     stays as it was read.
    */
    bool shadowMapUsable() const;

    float nearPlaneZLimit() const { return m_nearPlaneZLimit; }
    float farPlaneZLimit() const { return m_farPlaneZLimit; }
    Type type() const { return m_type; }
    float spotHalfAngle() const { return m_spotHalfAngle; }
    bool spotSquare() const { return m_spotSquare; }
    bool castsShadows() const { return m_castsShadows; }
    bool enabled() const { return m_enabled; }
    bool producesIndirectIllumination() const { return m_producesIndirectIllumination; }
    bool producesDirectIllumination() const { return m_producesDirectIllumination; }
    const Vector2& extent() const { return m_extent; }
    const float* attenuation() const { return m_attenuation; }
    const Spline<Color3>& bulbPowerTrack() const { return m_bulbPowerTrack; }

    void setEnabled(bool enabled) { m_enabled = enabled; }
    void setCastsShadows(bool castsShadows) { m_castsShadows = castsShadows; }
    void setBulbPower(const Color3& power) { m_bulbPower = power; }

    /** Places a directional light at infinity in the direction it shines from. */
    void setFrame(const CoordinateFrame& frame) override;

    /** The source table renamed "Light" with only the keys whose values changed written back. */
    Any toAny() const override;

    /** Follows the track, updates the bounds and evaluates the bulb-power track. */
    void onSimulation(double absoluteTime, double deltaTime) override;

protected:
    Light() = default;

    /** Reads the light keys; the name only names the shadow map. */
    void init(const String& name, AnyTableReader& reader);

    Type m_type = DIRECTIONAL;
    /** Radians; pi means no cone. */
    float m_spotHalfAngle = 3.1415927f;
    bool m_spotSquare = false;
    bool m_castsShadows = true;
    bool m_enabled = true;
    std::shared_ptr<ShadowMap> m_shadowMap;
    /** Size of the emitting area in metres. */
    Vector2 m_extent{0.2f, 0.2f};
    Spline<Color3> m_bulbPowerTrack;
    bool m_producesIndirectIllumination = true;
    bool m_producesDirectIllumination = true;
    /** The closest near plane of the shadow projection; negative. */
    float m_nearPlaneZLimit = -0.01f;
    /** The farthest far plane of the shadow projection; below the near limit. */
    float m_farPlaneZLimit = -1000.0f;
    /** Constant, linear and quadratic coefficients. */
    float m_attenuation[3] = {0.0001f, 0.0f, 1.0f};
    Color3 m_bulbPower{1.0f, 1.0f, 1.0f};

private:
    mutable bool m_loggedUnshadowed = false;
};

} // namespace Tarrow
