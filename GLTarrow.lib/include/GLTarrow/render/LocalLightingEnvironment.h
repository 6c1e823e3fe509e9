// Everything shading needs to know about light near the surfaces it draws: the lights, the
// environment maps standing for distant light, ambient occlusion and three radiance scales.
#pragma once

#include <GLTarrow/gpu/ScaledTexture.h>
#include <GLTarrow/render/AmbientOcclusionSettings.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/Array.h>

#include <memory>

namespace Tarrow {

class AmbientOcclusion;
class Args;
class Light;
class Sphere;

/**
 A value copied freely: copies share the lights, textures and the ambient-occlusion object, and
 their arrays are their own, so dropping a light from a copy leaves the original alone. Every scene
 holds one; each frame the application copies it, points the copy at the frame's ambient occlusion
 and hands the copy to the forward pass. Main thread only.
*/
class LocalLightingEnvironment {
public:
    /** The value it was read from; toAny starts from it. */
    Any sourceAny;
    /** In the order the scene inserted them; never read from a file (lights are scene entities). */
    Array<std::shared_ptr<Light>> lightArray;
    /** The frame's ambient-occlusion result; never read from a file. */
    std::shared_ptr<AmbientOcclusion> ambientOcclusion;
    AmbientOcclusionSettings ambientOcclusionSettings;
    float radianceScale = 1.0f;
    float lightMapRadianceScale = 1.0f;
    /** Usually cube maps, each with its radiance constant. */
    Array<ScaledTexture> environmentMapArray;
    /** Entry j multiplies map j's scale; missing entries count as 1. */
    Array<float> environmentMapWeightArray;
    float emissiveRadianceScale = 1.0f;

    LocalLightingEnvironment() = default;

    /**
     A table named "LocalLightingEnvironment" with the three scales, "environmentMap" or (only when
     that is absent) "environmentMapArray", and "ambientOcclusionSettings". A plain array under either
     map key gives one map per element; any other value gives one map. A map that names no texture
     gets the white cube. Unknown keys and both map keys together throw ParseError.
    */
    explicit LocalLightingEnvironment(const Any& any);

    /** The source table (or a new one) with the three scales and the occlusion settings written in. */
    Any toAny() const;

    /** Lights whose castsShadows is set, enabled or not, with a shadow map or not. */
    int numShadowCastingLights() const;

    /** Drops the lights whose effect sphere, at the given intensity cutoff, misses `region`. */
    void removeLightsMissing(const Sphere& region, float intensityCutoff);

    /**
     What forward-shading shaders read: for each light that is enabled, produces direct light and
     has some power, in order and numbered from 0, its seven uniforms and the macro "castsShadows<n>"
     (with "lightMVP<n>", "shadowMap<n>", "shadowMapInvSize<n>" and "shadowMapBias<n>" when 1); the
     macro "NUM_LIGHTS"; "aoBuffer" and "aoBufferOffset"; "NUM_ENVIRONMENT_MAPS" with each map,
     its scale and glossy MIP constant; and the three radiance scales. Lights beyond the shaders'
     Light::NUM_LIGHTS slots are left out (logged once).
    */
    void setShaderArgs(Args& args) const;
};

} // namespace Tarrow
