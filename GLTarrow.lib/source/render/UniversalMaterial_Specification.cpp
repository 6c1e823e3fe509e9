// Material specifications: the text form, the setters, the component builders, equality and hash.
#include <GLTarrow/render/UniversalMaterial.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/consolePrint.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/core/superFastHash.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/math/Color1uint8.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/math/scalarMath.h>

#include <cmath>

namespace Tarrow {

namespace {

// The names under which a component's constant is a colour value rather than a texture.
bool isColorName(const Any& value) {
    // Matches by prefix, so any name that starts with one of these words counts: an array named
    // Color3 or Color4 is read as a colour constant, while any other named array is left to be
    // read as a texture.
    for (const char* prefix : {"Color", "Power", "Radiance", "Biradiance", "Irradiance", "Energy", "Radiosity"}) {
        if (value.nameBeginsWith(prefix)) {
            return true;
        }
    }
    return false;
}

// An empty container counts as an array, so a call written with no arguments still goes down the
// array branches of readComponent.
bool isArray(const Any& value) {
    return value.type() == Any::ARRAY || value.type() == Any::EMPTY_CONTAINER;
}

// One term of the text form: an optional texture part and the constant it is multiplied by.
struct ComponentValue {
    // Set only when a texture part was found; when false, texture stays empty and only constant
    // matters.
    bool hasTexture = false;
    Any texture;
    // Defaults to white with alpha 1, so a texture given with no factor is multiplied by one.
    Color4 constant = Color4::one();
};

// The forms are tried in this order: mul(texture, factor), a plain number, a colour-named array,
// an unnamed table with texture and constant keys, and finally anything else taken whole as the
// texture. For example mul("a.png", 0.5) gives the texture "a.png" and the constant (0.5, 0.5,
// 0.5, 1), while 0.8 alone gives no texture and the constant (0.8, 0.8, 0.8, 1).
ComponentValue readComponent(const Any& value) {
    ComponentValue result;
    if (isArray(value) && value.name() == "mul") {
        // mul takes either the texture alone or the texture and one factor; any other size fails
        // verification.
        value.verifySize(1, 2);
        result.hasTexture = true;
        result.texture = value[0];
        if (value.size() == 2) {
            const Any& factor = value[1];
            // A numeric factor becomes grey with alpha 1, a colour-named array keeps its own alpha
            // through Color4, and anything else is read as a Color3 and given alpha 1.
            if (factor.type() == Any::NUMBER) {
                const float n = float(factor.number());
                result.constant = Color4(n, n, n, 1.0f);
            } else if (isArray(factor) && isColorName(factor)) {
                result.constant = Color4(factor);
            } else {
                result.constant = Color4(Color3(factor), 1.0f);
            }
        }
    } else if (value.type() == Any::NUMBER) {
        const float n = float(value.number());
        result.constant = Color4(n, n, n, 1.0f);
    } else if (isArray(value) && isColorName(value)) {
        result.constant = Color4(value);
    } else if (value.type() == Any::TABLE && value.name().empty()) {
        AnyTableReader reader(value);
        // hasTexture becomes true only when the texture key is present; constant keeps its white
        // default when its key is absent.
        result.hasTexture = reader.getIfPresent("texture", result.texture);
        reader.getIfPresent("constant", result.constant);
        // Fails on any key other than texture and constant.
        reader.verifyDone();
    } else {
        result.hasTexture = true;
        result.texture = value;
    }
    return result;
}

// Bit patterns hashed so that values equal under == hash alike: both zeros as +0, every NaN as one.
uint32_t canonicalBits(float value) {
    // +0 and -0 both compare equal to zero here, so both return 0 and hash alike even though their
    // own bit patterns differ.
    if (value == 0.0f) {
        return 0u;
    }
    // Every NaN shares one pattern, which matches the equality below, where two NaNs count as the
    // same value.
    if (std::isnan(value)) {
        return 0x7fc00000u;
    }
    return floatBits(value);
}

// A weighted sum, so that swapping two channels usually changes the hash; the products wrap in
// 32-bit unsigned arithmetic.
size_t hashOf(const Color3& c) {
    return size_t(canonicalBits(c.r) + 37u * canonicalBits(c.g) + 101u * canonicalBits(c.b));
}

size_t hashOf(const Color4& c) {
    // Alpha gets its own weight and is added to the RGB hash.
    return hashOf(c.rgb()) + size_t(233u * canonicalBits(c.a));
}

size_t hashOf(const String& text) {
    return size_t(superFastHash(text.data(), text.size()));
}

// Hashes the object's address, which matches operator== comparing texture objects by pointer and
// not by contents.
size_t hashOf(const std::shared_ptr<Texture>& texture) {
    return size_t(reinterpret_cast<uintptr_t>(texture.get()));
}

// Shared by the glossy, transmissive and emissive file setters. An empty filename still yields a
// specification, and componentOf reads that as having no texture.
Texture::Specification sRGBSpecification(const String& filename) {
    Texture::Specification specification;
    specification.filename = filename;
    specification.desiredFormat = ImageFormat::SRGB8();
    return specification;
}

} // namespace

// An exact, case-sensitive match against the table. An unknown name and "NONE" both return NONE,
// and no error is raised.
int UniversalMaterial::RefractionHintQuality::fromName(const String& name) {
    static const struct {
        const char* name;
        Value value;
    } table[] = {{"NONE", NONE},
                 {"STATIC_ENV", STATIC_ENV},
                 {"DYNAMIC_FLAT", DYNAMIC_FLAT},
                 {"DYNAMIC_FLAT_MULTILAYER", DYNAMIC_FLAT_MULTILAYER},
                 {"DYNAMIC_ENV", DYNAMIC_ENV},
                 {"BEST", BEST}};
    for (const auto& entry : table) {
        if (name == entry.name) {
            return entry.value;
        }
    }
    return NONE;
}

// Works the same way as RefractionHintQuality::fromName, over the mirror values; DYNAMIC_PLANAR
// appears only in this table.
int UniversalMaterial::MirrorHintQuality::fromName(const String& name) {
    static const struct {
        const char* name;
        Value value;
    } table[] = {{"NONE", NONE},
                 {"STATIC_ENV", STATIC_ENV},
                 {"DYNAMIC_PLANAR", DYNAMIC_PLANAR},
                 {"DYNAMIC_ENV", DYNAMIC_ENV},
                 {"BEST", BEST}};
    for (const auto& entry : table) {
        if (name == entry.name) {
            return entry.value;
        }
    }
    return NONE;
}

// Accepts three forms: a bare string naming a lambertian file with a white constant, a Color3(...)
// value used as a flat lambertian colour, or a table named UniversalMaterial::Specification whose
// entries set fields one at a time, in table order.
UniversalMaterial::Specification::Specification(const Any& any) {
    if (any.type() == Any::STRING) {
        setLambertian(any.resolveStringAsFilename(), Color4::one());
        return;
    }
    // Checked before verifyName, so a colour given directly is accepted even though it does not
    // carry the specification's name.
    if (any.nameBeginsWith("Color3")) {
        setLambertian(Color4(Color3(any), 1.0f));
        return;
    }
    any.verifyName("UniversalMaterial::Specification");

    for (const auto& entry : any.table()) {
        // Keys are lowercased before the comparisons, so "Lambertian" and "LAMBERTIAN" both select
        // the lambertian branch; error messages still quote the key as written.
        const String key = toLower(entry.key);
        const Any& value = entry.value;
        if (key == "lambertian") {
            const ComponentValue term = readComponent(value);
            // A constant alone has its alpha forced to 1 whatever alpha was given; when there is a
            // texture, the constant keeps its alpha.
            if (!term.hasTexture) {
                setLambertian(Color4(term.constant.rgb(), 1.0f));
            } else if (term.texture.type() == Any::STRING) {
                setLambertian(term.texture.resolveStringAsFilename(), term.constant);
            } else {
                m_lambertianSpecification = Texture::Specification(term.texture);
                m_lambertianConstant = term.constant;
            }
        } else if (key == "glossy" || key == "specular") {
            // Both keys set the same field; the deprecated spelling only adds a warning that names
            // the source file and line.
            if (key == "specular") {
                debugPrintf("%s(%d): Warning: 'specular' is deprecated in UniversalMaterial::Specification...use "
                            "'glossy'\n",
                            value.source().filename.c_str(), value.source().line);
            }
            const ComponentValue term = readComponent(value);
            if (!term.hasTexture) {
                // Glossy keeps only the RGB of the term; when the component is built, its alpha is
                // filled from the shininess constant.
                setGlossy(term.constant.rgb());
            } else if (term.texture.type() == Any::STRING) {
                setGlossy(term.texture.resolveStringAsFilename(), term.constant.rgb());
            } else {
                m_glossySpecification = Texture::Specification(term.texture);
                m_glossyConstant = term.constant.rgb();
            }
        } else if (key == "shininess") {
            // A string names a smoothness map with constant 1, glossyExponent(n) converts an
            // exponent, mirror() means full smoothness, and any other value is a texture
            // specification with constant 1.
            if (value.type() == Any::STRING) {
                setShininess(value.resolveStringAsFilename(), 1.0f);
            } else if (isArray(value) && value.nameBeginsWith("glossyExponent")) {
                // glossyExponent takes exactly one argument and mirror takes none; any other size
                // fails verification.
                value.verifySize(1);
                setGlossyExponentShininess(int(value[0]));
            } else if (isArray(value) && value.nameBeginsWith("mirror")) {
                value.verifySize(0);
                setShininess(1.0f);
            } else {
                m_shininessSpecification = Texture::Specification(value);
                m_shininessConstant = 1.0f;
            }
        } else if (key == "transmissive") {
            const ComponentValue term = readComponent(value);
            if (!term.hasTexture) {
                setTransmissive(term.constant.rgb());
            } else if (term.texture.type() == Any::STRING) {
                setTransmissive(term.texture.resolveStringAsFilename(), term.constant.rgb());
            } else {
                m_transmissiveSpecification = Texture::Specification(term.texture);
                m_transmissiveConstant = term.constant.rgb();
            }
        } else if (key == "emissive") {
            const ComponentValue term = readComponent(value);
            if (!term.hasTexture) {
                setEmissive(term.constant.rgb());
            } else if (term.texture.type() == Any::STRING) {
                setEmissive(term.texture.resolveStringAsFilename(), term.constant.rgb());
            } else {
                m_emissiveSpecification = Texture::Specification(term.texture);
                m_emissiveConstant = term.constant.rgb();
            }
        } else if (key == "bump") {
            // The whole value is parsed by BumpMap::Specification and replaces any earlier bump
            // setting.
            setBump(BumpMap::Specification(value));
        } else if (key == "refractionhint") {
            // value.string() requires a string here; an unrecognised name becomes NONE.
            m_refractionHint = RefractionHintQuality::fromName(value.string());
        } else if (key == "mirrorhint") {
            m_mirrorHint = MirrorHintQuality::fromName(value.string());
        } else if (key == "etatransmit") {
            m_etaTransmit = float(value);
        } else if (key == "extinctiontransmit") {
            m_extinctionTransmit = Color3(value);
        } else if (key == "etareflect") {
            m_etaReflect = float(value);
        } else if (key == "extinctionreflect") {
            m_extinctionReflect = Color3(value);
        } else if (key == "customshaderprefix") {
            m_customShaderPrefix = value.string();
        } else if (key == "depthwritehintdistance") {
            m_depthWriteHintDistance = float(value);
        } else {
            // Any other key fails verification, and the message reports the key as it was written.
            value.verify(false, "Illegal key: " + entry.key);
        }
    }
}

// Resets the whole texture specification before filling it, so no setting from an earlier call
// survives. AUTO lets the file decide its format, and sRGB is preferred unless the name ends in
// .hdr in any case: "sky.HDR" lowers to "sky.hdr" and turns the preference off.
void UniversalMaterial::Specification::setLambertian(const String& filename, const Color4& constant) {
    m_lambertianSpecification = Texture::Specification();
    m_lambertianSpecification.desiredFormat = ImageFormat::AUTO();
    m_lambertianSpecification.preferSRGBForAuto = !endsWith(toLower(filename), ".hdr");
    m_lambertianSpecification.filename = filename;
    m_lambertianConstant = constant;
}

// The colour file goes through the single-file setter first so its format rules apply, and only
// then is the alpha file added.
void UniversalMaterial::Specification::setLambertian(const String& filename, const String& alphaFilename,
                                                     const Color4& constant) {
    setLambertian(filename, constant);
    m_lambertianSpecification.alphaFilename = alphaFilename;
}

// The empty filename makes componentOf return this constant with no texture.
void UniversalMaterial::Specification::setLambertian(const Color4& constant) {
    setLambertian(String(), constant);
}

// Leaves any texture object in place, and componentOf prefers a texture object over the
// specification whenever one is set.
void UniversalMaterial::Specification::setLambertian(const Texture::Specification& specification,
                                                     const Color4& constant) {
    m_lambertianConstant = constant;
    m_lambertianSpecification = specification;
}

// The specification is left as it is, but componentOf ignores it while this texture is non-null.
void UniversalMaterial::Specification::setLambertian(const std::shared_ptr<Texture>& texture,
                                                     const Color4& constant) {
    m_lambertianConstant = constant;
    m_lambertianTexture = texture;
}

// Glossy files are loaded as SRGB8, which has no alpha; glossyComponent widens the format when a
// shininess file has to be packed into alpha.
void UniversalMaterial::Specification::setGlossy(const String& filename, const Color3& constant) {
    m_glossySpecification = sRGBSpecification(filename);
    m_glossyConstant = constant;
}

void UniversalMaterial::Specification::setGlossy(const Color3& constant) {
    setGlossy(String(), constant);
}

void UniversalMaterial::Specification::setGlossy(const std::shared_ptr<Texture>& texture, const Color3& constant) {
    m_glossyConstant = constant;
    m_glossyTexture = texture;
}

// As in setLambertian(filename), the whole specification is replaced. The file is read as the
// smoothness that glossyComponent places in the glossy alpha.
void UniversalMaterial::Specification::setShininess(const String& filename, float constant) {
    m_shininessSpecification = Texture::Specification();
    m_shininessSpecification.filename = filename;
    m_shininessConstant = constant;
    // A surface with no smoothness has no glossy lobe to speak of.
    if (constant == 0.0f || std::isnan(constant)) {
        // Zeroes the glossy constant and replaces the glossy specification with one that has no
        // file; a glossy texture object, if one was set, stays.
        setGlossy(Color3::zero());
    }
}

void UniversalMaterial::Specification::setShininess(float constant) {
    setShininess(String(), constant);
}

// Unlike the filename overload, this one does not zero the glossy term even when constant is 0.
void UniversalMaterial::Specification::setShininess(const std::shared_ptr<Texture>& texture, float constant) {
    m_shininessConstant = constant;
    m_shininessTexture = texture;
}

// Maps the exponent to a smoothness in [0, 1] through sqrt((exponent - 1) / 1024), then to a
// shininess level. Example: 257 gives sqrt(256/1024) = 0.5 and a shininess of (0.5·253 + 1)/255 =
// 0.5; 1 gives 0 and so 1/255; 1025 or more gives 1 and so 254/255.
void UniversalMaterial::Specification::setGlossyExponentShininess(int exponent) {
    float smoothness = std::sqrt(float(exponent - 1) / 1024.0f);
    // Written as a negated comparison so that NaN also lands here: an exponent of 0 takes the
    // square root of a negative number, which gives NaN, and that becomes 0.
    if (!(smoothness > 0.0f)) {
        smoothness = 0.0f;
    } else if (smoothness > 1.0f) {
        smoothness = 1.0f;
    }
    // Kept strictly inside (0, 1): 0 would also blacken the glossy term, 1 would make a mirror.
    setShininess((smoothness * 253.0f + 1.0f) * (1.0f / 255.0f));
}

void UniversalMaterial::Specification::setTransmissive(const String& filename, const Color3& constant) {
    m_transmissiveSpecification = sRGBSpecification(filename);
    m_transmissiveConstant = constant;
}

void UniversalMaterial::Specification::setTransmissive(const Color3& constant) {
    setTransmissive(String(), constant);
}

void UniversalMaterial::Specification::setTransmissive(const std::shared_ptr<Texture>& texture,
                                                       const Color3& constant) {
    m_transmissiveConstant = constant;
    m_transmissiveTexture = texture;
}

// preferSRGBForAuto only has an effect if desiredFormat is later switched to AUTO, since
// sRGBSpecification sets SRGB8.
void UniversalMaterial::Specification::setEmissive(const String& filename, const Color3& constant) {
    m_emissiveSpecification = sRGBSpecification(filename);
    m_emissiveSpecification.preferSRGBForAuto = true;
    m_emissiveConstant = constant;
}

void UniversalMaterial::Specification::setEmissive(const Color3& constant) {
    setEmissive(String(), constant);
}

void UniversalMaterial::Specification::setEmissive(const std::shared_ptr<Texture>& texture, const Color3& constant) {
    m_emissiveConstant = constant;
    m_emissiveTexture = texture;
}

void UniversalMaterial::Specification::setEta(float etaTransmit, float etaReflect) {
    m_etaTransmit = etaTransmit;
    m_etaReflect = etaReflect;
}

void UniversalMaterial::Specification::setExtinction(const Color3& extinctionTransmit,
                                                     const Color3& extinctionReflect) {
    m_extinctionTransmit = extinctionTransmit;
    m_extinctionReflect = extinctionReflect;
}

// The file goes through the normal-map preprocess with the given height extent. The texture
// specification is rebuilt, so nothing from an earlier bump survives.
void UniversalMaterial::Specification::setBump(const String& filename, const BumpMap::Settings& settings,
                                               float zExtentPixels) {
    m_bump.texture = Texture::Specification();
    m_bump.texture.filename = filename;
    m_bump.texture.preprocess = Texture::Preprocess::normalMap();
    m_bump.texture.preprocess.bumpMapPreprocess.zExtentPixels = zExtentPixels;
    m_bump.settings = settings;
}

void UniversalMaterial::Specification::setBump(const BumpMap::Specification& specification) {
    m_bump = specification;
}

// All three slots are cleared first so that maps from an earlier multi-direction setting cannot
// linger; a null texture leaves zero light maps.
void UniversalMaterial::Specification::setLightMaps(const std::shared_ptr<Texture>& texture,
                                                    const Color3& constant) {
    m_lightMapConstant = constant;
    for (auto& lightMap : m_lightMap) {
        lightMap.reset();
    }
    m_numLightMaps = texture ? 1 : 0;
    m_lightMap[0] = texture;
}

// Copies the material's count as it is, but textures and the constant from map 0 are copied only
// for counts of 1 or 3. Any other count leaves every slot empty and the constant white.
void UniversalMaterial::Specification::setLightMaps(const std::shared_ptr<UniversalMaterial>& material) {
    m_numLightMaps = material->numLightMapDirections();
    m_lightMapConstant = Color3::one();
    for (auto& lightMap : m_lightMap) {
        lightMap.reset();
    }
    if (m_numLightMaps == 1 || m_numLightMaps == 3) {
        m_lightMapConstant = material->lightMap(0).constant();
        for (int i = 0; i < m_numLightMaps; ++i) {
            m_lightMap[i] = material->lightMap(i).texture();
        }
    }
}

// Any index from 0 to 2 is accepted whether or not that slot is in use; the slot's pointer is
// returned, and the setters leave unused slots null.
const std::shared_ptr<Texture>& UniversalMaterial::Specification::lightMap(int index) const {
    alwaysAssert(index >= 0 && index < 3, "UniversalMaterial::Specification::lightMap(): index out of range");
    return m_lightMap[index];
}

namespace {

// A texture object wins. Otherwise an empty filename gives a constant-only component with a null
// texture, and any other specification goes through Texture::create on every call, since no result
// is kept here.
template <class ComponentType, class ColorType>
ComponentType componentOf(const ColorType& constant, const std::shared_ptr<Texture>& texture,
                          const Texture::Specification& specification) {
    if (texture || specification.filename.empty()) {
        return ComponentType(constant, texture);
    }
    return ComponentType(constant, Texture::create(specification));
}

} // namespace

UniversalMaterial::Component3 UniversalMaterial::Specification::transmissiveComponent() const {
    return componentOf<Component3>(m_transmissiveConstant, m_transmissiveTexture, m_transmissiveSpecification);
}

UniversalMaterial::Component4 UniversalMaterial::Specification::lambertianComponent() const {
    return componentOf<Component4>(m_lambertianConstant, m_lambertianTexture, m_lambertianSpecification);
}

UniversalMaterial::Component3 UniversalMaterial::Specification::emissiveComponent() const {
    return componentOf<Component3>(m_emissiveConstant, m_emissiveTexture, m_emissiveSpecification);
}

// Chooses the texture in this order: both files packed into one (colour from the glossy file,
// alpha from the shininess file), a glossy texture object, the glossy file alone, smoothness alone
// in a generated white map, and otherwise none. In every case the constant carries the glossy
// colour in RGB and the shininess constant in alpha.
UniversalMaterial::Component4 UniversalMaterial::Specification::glossyComponent() const {
    const bool glossyFile = !m_glossySpecification.filename.empty();
    const bool shininessFile = !m_shininessSpecification.filename.empty();
    std::shared_ptr<Texture> texture;
    if (glossyFile && shininessFile) {
        // The smoothness rides in alpha: a format without alpha (SRGB8, which setGlossy chooses)
        // would drop it and leave a mirror everywhere, so its form with alpha is used.
        const ImageFormat* format = m_glossySpecification.desiredFormat;
        if (format == ImageFormat::SRGB8()) {
            format = ImageFormat::SRGBA8();
        } else if (format != ImageFormat::AUTO() && format->withAlpha() != nullptr) {
            format = format->withAlpha();
        }
        texture = Texture::fromColorAndAlphaFiles(m_glossySpecification.filename, m_shininessSpecification.filename,
                                                  format,
                                                  m_glossySpecification.dimension, m_glossySpecification.settings,
                                                  Texture::Preprocess::defaults());
    } else if (m_glossyTexture) {
        // A texture object given by a loader is the glossy map, colour and smoothness together,
        // with or without a file name beside it.
        texture = m_glossyTexture;
    } else if (glossyFile) {
        // The glossy file is loaded as specified; the smoothness then depends on that file's
        // format and on the shininess constant.
        texture = Texture::create(m_glossySpecification);
    } else if (shininessFile || m_shininessTexture) {
        // Smoothness alone: a white map carrying it in alpha, tinted by the glossy constant.
        std::shared_ptr<Image> shininess = m_shininessTexture ? m_shininessTexture->toImage()
                                                              : Image::fromFile(m_shininessSpecification.filename);
        // Reduced to one 8-bit channel so that each pixel reads as a single luminance byte.
        shininess->convertToL8();
        const int width = shininess->width();
        const int height = shininess->height();
        const auto buffer = CPUPixelTransferBuffer::create(width, height, ImageFormat::RGBA8());
        for (int y = 0; y < height; ++y) {
            auto* row = static_cast<Color4uint8*>(buffer->row(y));
            for (int x = 0; x < width; ++x) {
                Color1uint8 luminance;
                shininess->get(Vector2int32(x, y), luminance);
                // Example: a luminance of 128 becomes (255, 255, 255, 128), a white colour that
                // the glossy constant tints, with the smoothness in alpha.
                row[x] = Color4uint8(255, 255, 255, luminance.value);
            }
        }
        // When only a texture object was given, the specification's filename may be empty, and it
        // is still passed as the new texture's name.
        texture = Texture::fromPixelTransferBuffer(m_shininessSpecification.filename, buffer, ImageFormat::RGBA8(),
                                                   m_shininessSpecification.dimension,
                                                   m_shininessSpecification.settings, Texture::Preprocess::defaults());
    }
    return Component4(Color4(m_glossyConstant, m_shininessConstant), texture);
}

namespace {

// Equality where a NaN equals a NaN, so that a specification holding one still equals itself and
// can find its own cache entry. A field that is NaN on both sides is set to zero on both before
// the ordinary comparison; a NaN on one side only stays unequal to anything.

void settleNaN(float& a, float& b) {
    if (std::isnan(a) && std::isnan(b)) {
        a = 0.0f;
        b = 0.0f;
    }
}

void settleNaN(Color3& a, Color3& b) {
    settleNaN(a.r, b.r);
    settleNaN(a.g, b.g);
    settleNaN(a.b, b.b);
}

void settleNaN(Color4& a, Color4& b) {
    settleNaN(a.r, b.r);
    settleNaN(a.g, b.g);
    settleNaN(a.b, b.b);
    settleNaN(a.a, b.a);
}

// The parameters are copies, so settling a NaN never changes the values being compared.
bool sameValue(float a, float b) {
    settleNaN(a, b);
    return a == b;
}

template <class ColorType>
bool sameColor(ColorType a, ColorType b) {
    settleNaN(a, b);
    return a == b;
}

// Every float of a texture specification; the other members are compared as they are.
bool sameTexture(Texture::Specification a, Texture::Specification b) {
    settleNaN(a.settings.maxAnisotropy, b.settings.maxAnisotropy);
    settleNaN(a.settings.mipBias, b.settings.mipBias);
    settleNaN(a.preprocess.modulate, b.preprocess.modulate);
    settleNaN(a.preprocess.gammaAdjust, b.preprocess.gammaAdjust);
    settleNaN(a.preprocess.scaleFactor, b.preprocess.scaleFactor);
    settleNaN(a.preprocess.bumpMapPreprocess.zExtentPixels, b.preprocess.bumpMapPreprocess.zExtentPixels);
    settleNaN(a.visualization.documentGamma, b.visualization.documentGamma);
    settleNaN(a.visualization.min, b.visualization.min);
    settleNaN(a.visualization.max, b.visualization.max);
    // Members other than the floats listed above are compared by Texture::Specification's own ==,
    // with no NaN settling.
    return a == b;
}

// Settles the two float settings on copies, then compares the texture with sameTexture and the
// settings with their ==.
bool sameBump(BumpMap::Specification a, BumpMap::Specification b) {
    settleNaN(a.settings.scale, b.settings.scale);
    settleNaN(a.settings.bias, b.settings.bias);
    return sameTexture(a.texture, b.texture) && a.settings == b.settings;
}

} // namespace

// Texture objects and light maps are compared by pointer, so two objects loaded from the same file
// are unequal; files are compared through their specifications. Evaluation stops at the first
// mismatch.
bool UniversalMaterial::Specification::operator==(const Specification& other) const {
    return sameValue(m_depthWriteHintDistance, other.m_depthWriteHintDistance) &&
           sameTexture(m_lambertianSpecification, other.m_lambertianSpecification) &&
           m_lambertianTexture == other.m_lambertianTexture &&
           sameColor(m_lambertianConstant, other.m_lambertianConstant) &&
           sameTexture(m_glossySpecification, other.m_glossySpecification) &&
           m_glossyTexture == other.m_glossyTexture && sameColor(m_glossyConstant, other.m_glossyConstant) &&
           sameTexture(m_shininessSpecification, other.m_shininessSpecification) &&
           m_shininessTexture == other.m_shininessTexture &&
           sameValue(m_shininessConstant, other.m_shininessConstant) &&
           sameTexture(m_transmissiveSpecification, other.m_transmissiveSpecification) &&
           m_transmissiveTexture == other.m_transmissiveTexture &&
           sameColor(m_transmissiveConstant, other.m_transmissiveConstant) &&
           sameValue(m_etaTransmit, other.m_etaTransmit) &&
           sameColor(m_extinctionTransmit, other.m_extinctionTransmit) &&
           sameValue(m_etaReflect, other.m_etaReflect) &&
           sameColor(m_extinctionReflect, other.m_extinctionReflect) &&
           sameTexture(m_emissiveSpecification, other.m_emissiveSpecification) &&
           m_emissiveTexture == other.m_emissiveTexture &&
           sameColor(m_emissiveConstant, other.m_emissiveConstant) &&
           m_customShaderPrefix == other.m_customShaderPrefix && sameBump(m_bump, other.m_bump) &&
           m_refractionHint == other.m_refractionHint && m_mirrorHint == other.m_mirrorHint &&
           m_numLightMaps == other.m_numLightMaps && m_lightMap[0] == other.m_lightMap[0] &&
           m_lightMap[1] == other.m_lightMap[1] && m_lightMap[2] == other.m_lightMap[2];
}

// Terms are combined with XOR, so their order does not matter. Fields that operator== compares but
// that are not hashed here, such as eta and extinction, may differ between specifications that
// share a hash.
size_t UniversalMaterial::Specification::hashCode() const {
    // Every input also takes part in operator==, and floats hash through their canonical bits.
    size_t hash = hashOf(m_lambertianSpecification.filename) ^ hashOf(m_glossySpecification.filename) ^
                  hashOf(m_shininessSpecification.filename) ^ hashOf(m_transmissiveSpecification.filename) ^
                  hashOf(m_emissiveSpecification.filename) ^ hashOf(m_bump.texture.filename) ^
                  hashOf(m_customShaderPrefix);
    // Texture objects hash by address, which is consistent with the pointer comparison in
    // operator==.
    hash ^= hashOf(m_lambertianTexture) ^ hashOf(m_glossyTexture) ^ hashOf(m_shininessTexture) ^
            hashOf(m_transmissiveTexture) ^ hashOf(m_emissiveTexture);
    hash ^= hashOf(m_lightMap[0]) ^ hashOf(m_lightMap[1]) ^ hashOf(m_lightMap[2]);
    hash ^= hashOf(m_lambertianConstant) ^ hashOf(m_glossyConstant) ^ hashOf(m_transmissiveConstant) ^
            hashOf(m_emissiveConstant);
    hash ^= size_t(canonicalBits(m_shininessConstant)) * 7u;
    hash ^= size_t(canonicalBits(m_depthWriteHintDistance)) * 13u;
    return hash;
}

} // namespace Tarrow
