// The engine's one material: a BSDF, emission, lightmaps, a bump map and custom terms, with the
// shader macros and arguments that tell the surface shaders which of them are maps or constants.
#pragma once

#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/BumpMap.h>
#include <GLTarrow/render/Component.h>
#include <GLTarrow/render/Material.h>
#include <GLTarrow/render/UniversalBSDF.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/math/Color3.h>
#include <Tarrow/math/Color4.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace Tarrow {

class Any;
class Args;

/**
 Materials made from a Specification are shared through a cache of weak pointers, so equal
 specifications give one material while any holder keeps it. Made and used on the thread that
 owns the OpenGL context (building components loads textures).
*/
class UniversalMaterial : public Material {
public:
    using Component3 = Component<Color3, Image3>;
    using Component4 = Component<Color4, Image4>;

    /** How much effort the renderer may spend on refraction; names are read case-sensitively. */
    class RefractionHintQuality {
    public:
        enum Value : int32_t {
            NONE = 0,
            STATIC_ENV = 25,
            DYNAMIC_FLAT = 50,
            DYNAMIC_FLAT_MULTILAYER = 55,
            DYNAMIC_ENV = 75,
            BEST = 100
        };
        /** Unknown names give NONE. */
        static int fromName(const String& name);
    };

    /** How much effort the renderer may spend on mirror reflection; names are read case-sensitively. */
    class MirrorHintQuality {
    public:
        enum Value : int32_t { NONE = 0, STATIC_ENV = 25, DYNAMIC_PLANAR = 50, DYNAMIC_ENV = 75, BEST = 100 };
        /** Unknown names give NONE. */
        static int fromName(const String& name);
    };

    class Specification;

    /**
     A live material made from an equal specification is returned as it is (keeping its first
     name); otherwise a new one is built and cached. Texture failures propagate and cache nothing.
    */
    static std::shared_ptr<UniversalMaterial> create(const String& name, const Specification& specification);
    /** Named after the base of the lambertian file name. */
    static std::shared_ptr<UniversalMaterial> create(const Specification& specification);
    static std::shared_ptr<UniversalMaterial> createDiffuse(const String& filename);
    static std::shared_ptr<UniversalMaterial> createDiffuse(const Color3& color);

    /**
     Direct construction, not cached: named after the lambertian texture when there is one. The
     lightmaps are 0, 1 or 3 directions (another count fails an assertion).
    */
    static std::shared_ptr<UniversalMaterial> create(const std::shared_ptr<UniversalBSDF>& bsdf,
                                                     const Component3& emissive,
                                                     const std::shared_ptr<BumpMap>& bump,
                                                     const Array<Component3>& lightMaps,
                                                     const std::shared_ptr<MapComponent<Image4>>& customMap,
                                                     const Color4& customConstant,
                                                     const String& customShaderPrefix);

    /** Weak pointers by specification; the GL half's exit hook empties it before the context goes. */
    static Table<Specification, std::weak_ptr<UniversalMaterial>>& materialCache();

    std::shared_ptr<UniversalBSDF> bsdf() const { return m_bsdf; }
    const Component3& emissive() const { return m_emissive; }
    int numLightMapDirections() const { return m_numLightMapDirections; }
    const Component3& lightMap(int index) const;
    const std::shared_ptr<BumpMap>& bump() const { return m_bump; }
    const std::shared_ptr<MapComponent<Image4>>& customMap() const { return m_customMap; }
    /** All channels +infinity when the material has no custom constant. */
    const Color4& customConstant() const { return m_customConstant; }
    const String& customShaderPrefix() const { return m_customShaderPrefix; }
    int refractionHint() const { return m_refractionHint; }
    int mirrorHint() const { return m_mirrorHint; }
    /** NaN when there is no hint. */
    float depthWriteHintDistance() const { return m_depthWriteHintDistance; }
    /** The macro text made at creation. */
    const String& macros() const { return m_macros; }

    /** Alpha-tested coverage: the least lambertian alpha is below one half. */
    bool hasAlpha() const;

    /**
     Appends the "#define" lines that say which terms are maps and which constants, then
     "#define NUM_LIGHTMAP_DIRECTIONS (n)" without a line break, then the custom shader prefix.
     Asks each component for its texture, which converts a CPU-only map once.
    */
    void computeDefines(String& defines) const;

    /** Appends the macros to the launch's preamble and binds the maps and constants they name. */
    void setShaderArgs(Args& args) const;

    bool coverageLessThan(float alphaThreshold, const Vector2& texCoord) const override;
    /** The BSDF's maps, the emissive map and the bump map; lightmaps and the custom map stay. */
    void setStorage(StoragePlacement placement) override;
    const String& name() const override { return m_name; }

    /** A UniversalSurfel with this material's terms sampled at the hit's texture coordinate. */
    std::shared_ptr<Surfel> sample(const TriangleHit& hit) const override;
    std::shared_ptr<Material> resolve() const override;

protected:
    UniversalMaterial() = default;

private:
    String m_name;
    std::shared_ptr<UniversalBSDF> m_bsdf;
    Component3 m_emissive;
    int m_numLightMapDirections = 0;
    Component3 m_lightMap[3];
    std::shared_ptr<BumpMap> m_bump;
    std::shared_ptr<MapComponent<Image4>> m_customMap;
    Color4 m_customConstant = Color4::inf();
    String m_customShaderPrefix;
    int m_refractionHint = 0;
    int m_mirrorHint = 0;
    float m_depthWriteHintDistance = std::numeric_limits<float>::quiet_NaN();
    String m_macros;
};

/**
 What a universal material is made of: for each term a texture to load (or a texture object)
 and a constant, plus refraction indices, bump map, lightmaps and renderer hints. Read from the
 "UniversalMaterial::Specification" text form of scene and model files and built by the model
 loaders through the setters. The key of the material cache.
*/
class UniversalMaterial::Specification {
public:
    Specification() = default;

    /**
     A file name (the lambertian map), a Color3 (the lambertian constant), or a table named
     "UniversalMaterial::Specification" whose keys are read in any letter case. Throws
     ParseError, and FileNotFound for a file name string that names no file.
    */
    explicit Specification(const Any& any);

    // Setters. Those given a file name reset that term's texture specification first.

    /** sRGB decoding for any file but an ".hdr" one. Keeps a texture object already set. */
    void setLambertian(const String& filename, const Color4& constant = Color4::one());
    void setLambertian(const String& filename, const String& alphaFilename, const Color4& constant);
    void setLambertian(const Color4& constant);
    void setLambertian(const Texture::Specification& specification, const Color4& constant);
    void setLambertian(const std::shared_ptr<Texture>& texture, const Color4& constant = Color4::one());

    /** Loaded as sRGB. */
    void setGlossy(const String& filename, const Color3& constant = Color3::one());
    void setGlossy(const Color3& constant);
    void setGlossy(const std::shared_ptr<Texture>& texture, const Color3& constant = Color3::one());

    /** Smoothness, 1 a mirror. A zero (or NaN) constant also turns the glossy term black. */
    void setShininess(const String& filename, float constant = 1.0f);
    void setShininess(float constant);
    /** Without the black-glossy rule of the other forms. */
    void setShininess(const std::shared_ptr<Texture>& texture, float constant = 1.0f);
    /** A glossy exponent mapped onto smoothness strictly between 0 and 1. */
    void setGlossyExponentShininess(int exponent);

    void setTransmissive(const String& filename, const Color3& constant = Color3::one());
    void setTransmissive(const Color3& constant);
    void setTransmissive(const std::shared_ptr<Texture>& texture, const Color3& constant = Color3::one());

    /** Loaded as sRGB, also when its format is automatic. */
    void setEmissive(const String& filename, const Color3& constant = Color3::one());
    void setEmissive(const Color3& constant);
    void setEmissive(const std::shared_ptr<Texture>& texture, const Color3& constant = Color3::one());

    void setEta(float etaTransmit, float etaReflect);
    void setExtinction(const Color3& extinctionTransmit, const Color3& extinctionReflect);

    /** A height file turned into a normal map whose full height spans zExtentPixels texels. */
    void setBump(const String& filename, const BumpMap::Settings& settings = BumpMap::Settings(),
                 float zExtentPixels = Texture::Preprocess::normalMap().bumpMapPreprocess.zExtentPixels);
    void setBump(const BumpMap::Specification& specification);

    /** One lightmap direction, or none for a null texture. */
    void setLightMaps(const std::shared_ptr<Texture>& texture, const Color3& constant = Color3::one());
    /** The lightmaps of another material: its count and textures, with its first constant. */
    void setLightMaps(const std::shared_ptr<UniversalMaterial>& material);

    void setRefractionHint(int hint) { m_refractionHint = hint; }
    void setMirrorHint(int hint) { m_mirrorHint = hint; }
    void setCustomShaderPrefix(const String& prefix) { m_customShaderPrefix = prefix; }
    void setDepthWriteHintDistance(float distance) { m_depthWriteHintDistance = distance; }

    // The component builders UniversalMaterial::create uses: a set texture object first, then
    // the file (through the texture cache), else the constant alone.

    Component3 transmissiveComponent() const;
    /** Glossy colour with the shininess term's smoothness in alpha. */
    Component4 glossyComponent() const;
    Component4 lambertianComponent() const;
    Component3 emissiveComponent() const;

    const Texture::Specification& lambertianSpecification() const { return m_lambertianSpecification; }
    const std::shared_ptr<Texture>& lambertianTexture() const { return m_lambertianTexture; }
    const Color4& lambertianConstant() const { return m_lambertianConstant; }
    const Texture::Specification& glossySpecification() const { return m_glossySpecification; }
    const std::shared_ptr<Texture>& glossyTexture() const { return m_glossyTexture; }
    const Color3& glossyConstant() const { return m_glossyConstant; }
    const Texture::Specification& shininessSpecification() const { return m_shininessSpecification; }
    const std::shared_ptr<Texture>& shininessTexture() const { return m_shininessTexture; }
    float shininessConstant() const { return m_shininessConstant; }
    const Texture::Specification& transmissiveSpecification() const { return m_transmissiveSpecification; }
    const std::shared_ptr<Texture>& transmissiveTexture() const { return m_transmissiveTexture; }
    const Color3& transmissiveConstant() const { return m_transmissiveConstant; }
    const Texture::Specification& emissiveSpecification() const { return m_emissiveSpecification; }
    const std::shared_ptr<Texture>& emissiveTexture() const { return m_emissiveTexture; }
    const Color3& emissiveConstant() const { return m_emissiveConstant; }
    float etaTransmit() const { return m_etaTransmit; }
    const Color3& extinctionTransmit() const { return m_extinctionTransmit; }
    float etaReflect() const { return m_etaReflect; }
    const Color3& extinctionReflect() const { return m_extinctionReflect; }
    const String& customShaderPrefix() const { return m_customShaderPrefix; }
    const BumpMap::Specification& bump() const { return m_bump; }
    int refractionHint() const { return m_refractionHint; }
    int mirrorHint() const { return m_mirrorHint; }
    int numLightMaps() const { return m_numLightMaps; }
    const std::shared_ptr<Texture>& lightMap(int index) const;
    const Color3& lightMapConstant() const { return m_lightMapConstant; }
    float depthWriteHintDistance() const { return m_depthWriteHintDistance; }

    /**
     Texture objects compare by identity; two NaN depth-write hints are equal. The lightmap
     constant takes no part: materials differing only in it are shared.
    */
    bool operator==(const Specification& other) const;
    bool operator!=(const Specification& other) const { return !(*this == other); }

    /** Equal specifications hash alike; zeros of either sign and every NaN hash as one value. */
    size_t hashCode() const;

private:
    float m_depthWriteHintDistance = std::numeric_limits<float>::quiet_NaN();
    Texture::Specification m_lambertianSpecification;
    std::shared_ptr<Texture> m_lambertianTexture;
    Color4 m_lambertianConstant = Color4(0.85f, 0.85f, 0.85f, 1.0f);
    Texture::Specification m_glossySpecification;
    std::shared_ptr<Texture> m_glossyTexture;
    Color3 m_glossyConstant;
    Texture::Specification m_shininessSpecification;
    std::shared_ptr<Texture> m_shininessTexture;
    float m_shininessConstant = 0.0f;
    Texture::Specification m_transmissiveSpecification;
    std::shared_ptr<Texture> m_transmissiveTexture;
    Color3 m_transmissiveConstant;
    float m_etaTransmit = 1.0f;
    Color3 m_extinctionTransmit = Color3(1.0f, 1.0f, 1.0f);
    float m_etaReflect = 1.0f;
    Color3 m_extinctionReflect = Color3(1.0f, 1.0f, 1.0f);
    Texture::Specification m_emissiveSpecification;
    std::shared_ptr<Texture> m_emissiveTexture;
    Color3 m_emissiveConstant;
    String m_customShaderPrefix;
    BumpMap::Specification m_bump;
    int m_refractionHint = RefractionHintQuality::DYNAMIC_FLAT;
    int m_mirrorHint = MirrorHintQuality::STATIC_ENV;
    int m_numLightMaps = 0;
    std::shared_ptr<Texture> m_lightMap[3];
    Color3 m_lightMapConstant = Color3(1.0f, 1.0f, 1.0f);
};

} // namespace Tarrow
