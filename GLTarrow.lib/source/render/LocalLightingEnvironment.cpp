// Lighting environment: reading it from a scene file, writing it back, and binding it for the
// forward-shading shaders.
#include <GLTarrow/render/LocalLightingEnvironment.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/AmbientOcclusion.h>
#include <GLTarrow/render/ShadowMap.h>
#include <GLTarrow/scene/Light.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/math/Sphere.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector2int32.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

/** A plain (unnamed) array gives one map per element; anything else is one map. */
void appendEnvironmentMaps(const Any& value, Array<ScaledTexture>& maps) {
    // An unnamed array or empty container is a list of maps; a named value, such as a constructor
    // form, is one map.
    if ((value.type() == Any::ARRAY || value.type() == Any::EMPTY_CONTAINER) && value.name().empty()) {
        for (int i = 0; i < value.size(); ++i) {
            // Texture::whiteCube() is passed as the default texture of each map.
            maps.append(ScaledTexture(value[i], Texture::whiteCube()));
        }
    } else {
        maps.append(ScaledTexture(value, Texture::whiteCube()));
    }
}

/** Indexed names, formatted the first time an index is needed and kept for the program's life. */
class IndexedNames {
public:
    explicit IndexedNames(const char* pattern) : m_pattern(pattern) {}

    // Fills every missing index up to the one asked for, so asking for 3 first formats 0, 1, 2 and
    // 3.
    const String& operator[](int index) {
        while (m_names.size() <= index) {
            m_names.append(format(m_pattern, m_names.size()));
        }
        return m_names[index];
    }

private:
    // Must hold exactly one %d, which receives the index.
    const char* m_pattern;
    Array<String> m_names;
};

// One cache per name pattern, shared by every environment.
IndexedNames castsShadowsNames("castsShadows%d");
IndexedNames lightDirectionalNames("lightDirectional%d");
IndexedNames lightShapeNames("lightShape%d");
IndexedNames lightMVPNames("lightMVP%d");
IndexedNames shadowMapNames("shadowMap%d");
IndexedNames shadowMapInvSizeNames("shadowMapInvSize%d");
IndexedNames shadowMapBiasNames("shadowMapBias%d");
IndexedNames environmentMapNames("environmentMap%d");
IndexedNames environmentMapScaleNames("environmentMapScale%d");
IndexedNames environmentMapGlossyNames("environmentMapGlossyMIPConstant%d");

// A light counts only when it produces direct light, is enabled, and has some positive channel of
// bulb power.
bool illuminates(const Light& light) {
    if (!light.producesDirectIllumination() || !light.enabled()) {
        return false;
    }
    const Color3 power = light.bulbPower();
    return std::max(power.r, std::max(power.g, power.b)) > 0.0f;
}

/**
 The shape of a light's cone as the forward shader selects its code: 0 none, 1 round, 2 rectangular.
 The cosine is the one the light binds (the w of its attenuation): a half angle of pi or more has none.
*/
int coneShape(const Light& light) {
    // A half angle of 0.5 gives a cosine near 0.88, so the shape is 1 or 2; a half angle of pi or
    // more gives -1 and shape 0.
    const float halfAngle = light.spotHalfAngle();
    const float cosHalfAngle = halfAngle >= 3.1415927f ? -1.0f : std::cos(halfAngle);
    if (cosHalfAngle <= -1.0f) {
        return 0;
    }
    return light.spotSquare() ? 2 : 1;
}

} // namespace

// sourceAny is kept so that toAny can carry the keys it does not write, such as the environment
// maps.
LocalLightingEnvironment::LocalLightingEnvironment(const Any& any) : sourceAny(any) {
    any.verifyName("LocalLightingEnvironment");
    AnyTableReader reader(any);
    reader.getIfPresent("emissiveRadianceScale", emissiveRadianceScale);
    reader.getIfPresent("radianceScale", radianceScale);
    reader.getIfPresent("lightMapRadianceScale", lightMapRadianceScale);
    Any maps;
    // Both keys fill the same array; when both are present only environmentMap is read, because
    // the || skips the second call.
    if (reader.getIfPresent("environmentMap", maps) || reader.getIfPresent("environmentMapArray", maps)) {
        appendEnvironmentMaps(maps, environmentMapArray);
    }
    reader.getIfPresent("ambientOcclusionSettings", ambientOcclusionSettings);
    reader.verifyDone();
}

// Updates the stored source table instead of building a new one, so entries read at load, such as
// the environment maps, are written back unchanged. Without a source it starts from an empty named
// table.
Any LocalLightingEnvironment::toAny() const {
    Any a = sourceAny;
    if (a.isNil()) {
        a = Any(Any::TABLE, "LocalLightingEnvironment");
    }
    a["emissiveRadianceScale"] = emissiveRadianceScale;
    a["radianceScale"] = radianceScale;
    a["lightMapRadianceScale"] = lightMapRadianceScale;
    a["ambientOcclusionSettings"] = ambientOcclusionSettings.toAny();
    return a;
}

int LocalLightingEnvironment::numShadowCastingLights() const {
    int count = 0;
    for (const std::shared_ptr<Light>& light : lightArray) {
        count += light->castsShadows() ? 1 : 0;
    }
    return count;
}

// The index advances only when the light is kept, so the light that fastRemove places at i is
// tested as well.
void LocalLightingEnvironment::removeLightsMissing(const Sphere& region, float intensityCutoff) {
    for (int i = 0; i < lightArray.size();) {
        if (!lightArray[i]->effectSphere(intensityCutoff).intersects(region)) {
            lightArray.fastRemove(i);
        } else {
            ++i;
        }
    }
}

void LocalLightingEnvironment::setShaderArgs(Args& args) const {
    int n = 0;
    // Lights are numbered in array order, counting illuminating lights only, so a disabled light
    // takes no index. Binding stops at Light::NUM_LIGHTS and logs that once per program.
    for (const std::shared_ptr<Light>& light : lightArray) {
        if (!illuminates(*light)) {
            continue;
        }
        if (n >= Light::NUM_LIGHTS) {
            static bool logged = false;
            if (!logged) {
                logged = true;
                logPrintf("LocalLightingEnvironment::setShaderArgs(): more than %d lights; the rest are not "
                          "bound.\n", Light::NUM_LIGHTS);
            }
            break;
        }
        light->setShaderArgs(n, args);
        // Known per light, so the shaders compile only the code that light needs.
        args.setMacro(lightDirectionalNames[n], light->position().w == 0.0f ? 1 : 0);
        args.setMacro(lightShapeNames[n], coneShape(*light));
        // Shadow uniforms are bound only for a usable shadow map; otherwise castsShadows is 0 and
        // those uniforms stay unset.
        if (light->shadowMapUsable()) {
            const ShadowMap& shadowMap = *light->shadowMap();
            const std::shared_ptr<Texture> depth = shadowMap.depthTexture();
            args.setMacro(castsShadowsNames[n], "1");
            args.setUniform(lightMVPNames[n], shadowMap.biasedLightMVP());
            args.setUniform(shadowMapNames[n], depth);
            args.setUniform(shadowMapInvSizeNames[n],
                            Vector2(1.0f / float(depth->width()), 1.0f / float(depth->height())));
            args.setUniform(shadowMapBiasNames[n], shadowMap.bias());
        } else {
            args.setMacro(castsShadowsNames[n], "0");
        }
        ++n;
    }
    // The count of bound lights, never above Light::NUM_LIGHTS.
    args.setMacro("NUM_LIGHTS", n);

    // White means unoccluded: also before the effect's first update, when it has no result yet.
    const std::shared_ptr<Texture> occlusion = ambientOcclusion != nullptr ? ambientOcclusion->texture() : nullptr;
    args.setUniform("aoBuffer", occlusion != nullptr ? occlusion : Texture::white(), true);
    args.setUniform("aoBufferOffset", Vector2int32(0, 0), true);

    args.setMacro("NUM_ENVIRONMENT_MAPS", environmentMapArray.size());
    for (int j = 0; j < environmentMapArray.size(); ++j) {
        const ScaledTexture& map = environmentMapArray[j];
        args.setUniform(environmentMapNames[j], map.texture != nullptr ? map.texture : Texture::whiteCube(), true);
        // A missing weight counts as 1, so the weight array may be shorter than the map array.
        const float weight = j < environmentMapWeightArray.size() ? environmentMapWeightArray[j] : 1.0f;
        args.setUniform(environmentMapScaleNames[j], map.constant * 3.1415927f * weight);
        // The base-2 log of sqrt(3) times the width, or 0 without a texture. A map 256 wide gives
        // log2 of about 443.4, about 8.79.
        const double mipConstant =
            map.texture != nullptr ? std::log(std::sqrt(3.0) * double(map.texture->width())) * 1.442695 : 0.0;
        args.setUniform(environmentMapGlossyNames[j], float(mipConstant));
    }

    args.setUniform("emissiveRadianceScale", emissiveRadianceScale);
    args.setUniform("lightMapRadianceScale", lightMapRadianceScale);
    args.setUniform("radianceScale", radianceScale);
}

} // namespace Tarrow
