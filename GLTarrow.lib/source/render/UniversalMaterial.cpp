// Universal materials: the cache, the factories, the shader macros and arguments, CPU coverage.
#include <GLTarrow/render/UniversalMaterial.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/glCleanup.h>
#include <GLTarrow/render/UniversalSurfel.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/debugAssert.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

// The lambertian term takes part when it reflects anything or covers only partly.
bool usesLambertian(const UniversalMaterial::Component4& lambertian) {
    // A lambertian term with zero factors still takes part when its minimum alpha is below 1, so
    // partial coverage reaches the shader.
    return lambertian.factors() != UniversalMaterial::Component4::FACTOR_ZERO || lambertian.min().a != 1.0f;
}

bool isFinite(const Color4& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

// "MAP" when the term has a texture, then "CONSTANT" when there is none or the constant is not one.
template <class ComponentType, class ColorType>
void appendTermDefines(String& defines, const ComponentType& component, const ColorType& one, const char* mapMacro,
                       const char* constantMacro) {
    // For example, a texture with constant one yields only the map macro; a texture with constant
    // 0.5 yields map then constant; no texture yields only the constant macro.
    if (component.texture()) {
        defines += mapMacro;
        if (component.constant() != one) {
            defines += constantMacro;
        }
    } else {
        defines += constantMacro;
    }
}

Table<UniversalMaterial::Specification, std::weak_ptr<UniversalMaterial>>& cacheStorage() {
    // Never destroyed: the exit hook may run after the statics of this file are gone. It only
    // holds weak pointers, so keeping it costs no GPU object.
    static auto* cache = new Table<UniversalMaterial::Specification, std::weak_ptr<UniversalMaterial>>();
    return *cache;
}

// Reaches the table without registering again, since it runs inside the clean-up.
void clearMaterialCache() {
    cacheStorage().clear();
}

} // namespace

Table<UniversalMaterial::Specification, std::weak_ptr<UniversalMaterial>>& UniversalMaterial::materialCache() {
    // Registered on every use: a clean-up (an application closing) takes the registration with it,
    // and materials made afterwards must be emptied by the next one too.
    registerGLCleanup(clearMaterialCache);
    return cacheStorage();
}

std::shared_ptr<UniversalMaterial> UniversalMaterial::create(const String& name, const Specification& specification) {
    auto& cache = materialCache();
    // The cache is keyed by the whole specification. An equal specification whose material is
    // still alive returns that same object.
    if (const std::weak_ptr<UniversalMaterial>* entry = cache.getPointer(specification)) {
        if (std::shared_ptr<UniversalMaterial> material = entry->lock()) {
            return material;
        }
        // The entry whose material has died is removed, and a new material is built in its place.
        cache.remove(specification);
    }

    // Everything that loads textures runs before the cache learns of the material, so a load
    // that throws leaves no entry.
    std::shared_ptr<UniversalMaterial> material(new UniversalMaterial());
    const Component3 transmissive = specification.transmissiveComponent();
    const Component4 glossy = specification.glossyComponent();
    const Component4 lambertian = specification.lambertianComponent();
    material->m_bsdf = UniversalBSDF::create(lambertian, glossy, transmissive, specification.etaTransmit(),
                                             specification.extinctionTransmit(), specification.etaReflect(),
                                             specification.extinctionReflect());
    material->m_depthWriteHintDistance = specification.depthWriteHintDistance();
    material->m_customShaderPrefix = specification.customShaderPrefix();
    material->m_refractionHint = specification.refractionHint();
    material->m_mirrorHint = specification.mirrorHint();
    material->m_emissive = specification.emissiveComponent();
    // A bump map is built only when the specification names a bump texture file.
    if (!specification.bump().texture.filename.empty()) {
        material->m_bump = BumpMap::create(specification.bump());
    }
    material->m_name = name;
    material->m_numLightMapDirections = specification.numLightMaps();
    // The loop stops at three, the index range lightMap() accepts.
    for (int i = 0; i < specification.numLightMaps() && i < 3; ++i) {
        material->m_lightMap[i] = Component3(specification.lightMapConstant(),
                                             MapComponent<Image3>::create(nullptr, specification.lightMap(i)));
    }
    // computeDefines appends to m_macros, once the BSDF, emission, bump map and light maps are all
    // in place.
    material->computeDefines(material->m_macros);

    // The cache keeps only a weak pointer, so the material lives as long as callers hold it, and a
    // later create may rebuild it.
    cache.set(specification, material);
    return material;
}

std::shared_ptr<UniversalMaterial> UniversalMaterial::create(const Specification& specification) {
    // The material is named after the base of the lambertian texture's filename.
    return create(FilePath::base(specification.lambertianSpecification().filename), specification);
}

std::shared_ptr<UniversalMaterial> UniversalMaterial::createDiffuse(const String& filename) {
    Specification specification;
    specification.setLambertian(filename, Color4::one());
    return create(specification);
}

std::shared_ptr<UniversalMaterial> UniversalMaterial::createDiffuse(const Color3& color) {
    Specification specification;
    specification.setLambertian(Color4(color, 1.0f));
    return create(specification);
}

std::shared_ptr<UniversalMaterial> UniversalMaterial::create(const std::shared_ptr<UniversalBSDF>& bsdf,
                                                             const Component3& emissive,
                                                             const std::shared_ptr<BumpMap>& bump,
                                                             const Array<Component3>& lightmaps,
                                                             const std::shared_ptr<MapComponent<Image4>>& customMap,
                                                             const Color4& customConstant,
                                                             const String& customShaderPrefix) {
    // This overload never consults or fills the cache; each call builds a distinct material.
    alwaysAssert(lightmaps.size() <= 1 || lightmaps.size() == 3,
                 format("Tried to create material with %d directional lightmaps, must have 0, 1, or 3",
                        int(lightmaps.size())));
    std::shared_ptr<UniversalMaterial> material(new UniversalMaterial());
    // The name is set only when the lambertian term has a texture; otherwise m_name is left unset
    // here.
    if (const std::shared_ptr<Texture>& texture = bsdf->lambertian().texture()) {
        material->m_name = texture->name();
    }
    material->m_bsdf = bsdf;
    material->m_emissive = emissive;
    material->m_bump = bump;
    // A count the assertion let through (its hook returned) stores no more than there is room for.
    material->m_numLightMapDirections = int(lightmaps.size()) <= 3 ? int(lightmaps.size()) : 0;
    for (int i = 0; i < material->m_numLightMapDirections; ++i) {
        material->m_lightMap[i] = lightmaps[i];
    }
    material->m_customMap = customMap;
    material->m_customConstant = customConstant;
    material->m_customShaderPrefix = customShaderPrefix;
    material->computeDefines(material->m_macros);
    return material;
}

const UniversalMaterial::Component3& UniversalMaterial::lightMap(int index) const {
    // This guards m_lightMap against an index outside 0 to 2.
    alwaysAssert(index >= 0 && index < 3, "UniversalMaterial::lightMap(): index out of range");
    return m_lightMap[index];
}

std::shared_ptr<Surfel> UniversalMaterial::sample(const TriangleHit& hit) const {
    // sharedThis yields a pointer to const, so the const is cast away for the surfel, which refers
    // back to this material.
    const auto self = std::const_pointer_cast<UniversalMaterial>(sharedThis<UniversalMaterial>());
    return std::make_shared<UniversalSurfel>(hit, self);
}

bool UniversalMaterial::hasAlpha() const {
    // Only a minimum lambertian alpha below one half counts. For example, 0.4 gives true and 0.5
    // gives false.
    return m_bsdf->lambertian().min().a < 0.5f;
}

void UniversalMaterial::computeDefines(String& defines) const {
    const Component4& lambertian = m_bsdf->lambertian();
    if (usesLambertian(lambertian)) {
        appendTermDefines(defines, lambertian, Color4::one(), "#define LAMBERTIANMAP\n", "#define LAMBERTIANCONSTANT\n");
    }
    const Component4& glossy = m_bsdf->glossy();
    if (glossy.factors() != Component4::FACTOR_ZERO) {
        appendTermDefines(defines, glossy, Color4::one(), "#define GLOSSYMAP\n", "#define GLOSSYCONSTANT\n");
    }
    const Component3& transmissive = m_bsdf->transmissive();
    if (transmissive.factors() != Component3::FACTOR_ZERO) {
        appendTermDefines(defines, transmissive, Color3::one(), "#define TRANSMISSIVEMAP\n",
                          "#define TRANSMISSIVECONSTANT\n");
    }
    if (m_bsdf->hasMirror()) {
        defines += "#define MIRROR\n";
    }
    // Emission always names its constant, even a constant of one.
    if (m_emissive.factors() != Component3::FACTOR_ZERO) {
        defines += "#define EMISSIVECONSTANT\n";
        if (m_emissive.texture()) {
            defines += "#define EMISSIVEMAP\n";
        }
    }
    if (m_bump && m_bump->settings().scale != 0.0f) {
        defines += "#define NORMALBUMPMAP\n";
        defines += format("#define PARALLAXSTEPS (%d)\n", m_bump->settings().iterations);
    }
    // A non-finite custom constant, such as NaN, leaves CUSTOMCONSTANT undefined and is never sent
    // as a uniform.
    if (isFinite(m_customConstant)) {
        defines += "#define CUSTOMCONSTANT\n";
    }
    if (m_customMap) {
        defines += "#define CUSTOMMAP\n";
    }
    defines += format("#define NUM_LIGHTMAP_DIRECTIONS (%d)", m_numLightMapDirections);
    defines += m_customShaderPrefix;
}

void UniversalMaterial::setShaderArgs(Args& args) const {
    // For the lambertian and glossy terms, each uniform below is set under the same test as its
    // macro in computeDefines, so the shader gets exactly the uniforms it was told of.
    args.preamble += m_macros;

    const Component4& lambertian = m_bsdf->lambertian();
    if (usesLambertian(lambertian)) {
        const std::shared_ptr<Texture>& texture = lambertian.texture();
        if (texture) {
            args.setUniform("lambertianMap", texture, true);
        }
        if (!texture || lambertian.constant() != Color4::one()) {
            args.setUniform("lambertianConstant", lambertian.constant(), true);
        }
    }
    const Component4& glossy = m_bsdf->glossy();
    if (glossy.factors() != Component4::FACTOR_ZERO) {
        const std::shared_ptr<Texture>& texture = glossy.texture();
        if (texture) {
            args.setUniform("glossyMap", texture, true);
        }
        if (!texture || glossy.constant() != Color4::one()) {
            args.setUniform("glossyConstant", glossy.constant(), true);
        }
    }
    if (isFinite(m_customConstant)) {
        args.setUniform("customConstant", m_customConstant, true);
    }
    if (m_customMap) {
        args.setUniform("customMap", m_customMap->texture(), true);
    }
    if (m_emissive.factors() != Component3::FACTOR_ZERO) {
        args.setUniform("emissiveConstant", m_emissive.constant(), true);
        if (const std::shared_ptr<Texture>& texture = m_emissive.texture()) {
            args.setUniform("emissiveMap", texture, true);
        }
    }
    if (m_bump && m_bump->settings().scale != 0.0f) {
        args.setUniform("normalBumpMap", m_bump->normalBumpMap()->texture(), true);
        // Scale and bias are sent only when parallax steps are requested; NORMALBUMPMAP alone
        // needs just the map.
        if (m_bump->settings().iterations > 0) {
            args.setUniform("bumpMapScale", m_bump->settings().scale, true);
            args.setUniform("bumpMapBias", m_bump->settings().bias, true);
        }
    }
    if (m_numLightMapDirections > 0) {
        const Color3& constant = m_lightMap[0].constant();
        // The three channels of the constant are averaged into one float. For example, (0.3, 0.6,
        // 0.9) is sent as 0.6.
        args.setUniform("lightMapConstant", (constant.r + constant.g + constant.b) * 0.33333334f);
        args.setUniform("lightMap0", m_lightMap[0].texture(), true);
        if (m_numLightMapDirections == 3) {
            // Three directional maps must share one constant, since only the first map's average
            // is sent.
            alwaysAssert((m_lightMap[1].constant() == m_lightMap[0].constant()) &&
                             (m_lightMap[2].constant() == m_lightMap[0].constant()),
                         "All light maps must use the same constant");
            args.setUniform("lightMap1", m_lightMap[1].texture(), true);
            args.setUniform("lightMap2", m_lightMap[2].texture(), true);
        }
    }
}

bool UniversalMaterial::coverageLessThan(float alphaThreshold, const Vector2& texCoord) const {
    const Component4& lambertian = m_bsdf->lambertian();
    // If the threshold is below the smallest alpha the term can have, no texel can fall under it.
    // For example, a minimum of 0.6 with a threshold of 0.5 returns false without reading the
    // image.
    if (alphaThreshold < lambertian.min().a) {
        return false;
    }
    if (!lambertian.map()) {
        // Without a map, a threshold equal to the constant alpha already counts as less coverage;
        // the texel test below needs the threshold to be strictly greater.
        return alphaThreshold >= lambertian.constant().a;
    }
    const std::shared_ptr<Image4>& image = lambertian.map()->image();
    // NaN and far-away coordinates are pinned so that the conversion to int stays defined; the
    // value is truncated toward zero as before.
    const auto texel = [](float coordinate, uint32_t size) {
        // Each coordinate maps to the nearest texel centre. For example, width 256 and u = 0.5
        // give 128.5, which truncates to 128.
        const float x = float(size) * coordinate + 0.5f;
        return std::isnan(x) ? 0 : int(std::clamp(x, -16777216.0f, 16777216.0f));
    };
    const int x = texel(texCoord.x, image->width());
    const int y = texel(texCoord.y, image->height());
    // Map2D::get reads inside directly and asks the wrap mode outside. Coordinates outside [0, 1]
    // are ordinary input, so an image that refuses reads outside itself is clamped instead.
    const WrapMode mode = image->wrapMode() == WrapMode::ERROR ? WrapMode::CLAMP : image->wrapMode();
    // The texel's alpha is scaled by the constant's alpha, as the shader combines map and
    // constant.
    return alphaThreshold > image->get(x, y, mode).a * lambertian.constant().a;
}

void UniversalMaterial::setStorage(StoragePlacement placement) {
    // The BSDF places its own maps; the emissive map and the bump's normal map are handled here.
    m_bsdf->setStorage(placement);
    if (m_emissive.map()) {
        m_emissive.map()->setStorage(placement);
    }
    if (m_bump && m_bump->normalBumpMap()) {
        m_bump->normalBumpMap()->setStorage(placement);
    }
}

std::shared_ptr<Material> UniversalMaterial::resolve() const {
    // A universal material resolves to itself.
    return std::const_pointer_cast<UniversalMaterial>(sharedThis<UniversalMaterial>());
}

} // namespace Tarrow
