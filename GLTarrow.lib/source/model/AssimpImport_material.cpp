// Assimp materials to universal-material specifications, and the GPU combination of a material's
// base colour with its stacked textures.
#include <GLTarrow/model/AssimpImport.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Shader.h>
#include <GLTarrow/gpu/Texture.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/System.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/Vector2.h>

#include <assimp/material.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace Tarrow {

namespace {

// The values are assimp's own texture types, so each one converts back with aiTextureType(type).
enum TextureType : int {
    DIFFUSE = aiTextureType_DIFFUSE,
    SPECULAR = aiTextureType_SPECULAR,
    EMISSIVE = aiTextureType_EMISSIVE,
    NORMALS = aiTextureType_NORMALS,
    SHININESS = aiTextureType_SHININESS,
    OPACITY = aiTextureType_OPACITY
};

/** Above the last blend operation (signed add, 5): the texture is used as it is. */
constexpr int32_t NO_OPERATION = 6;

// The colour starts at zero and the lookup's status is not read, so a missing key gives black.
// Alpha is dropped.
Color3 materialColor(const aiMaterial* material, const char* key) {
    aiColor4D color(0.0f, 0.0f, 0.0f, 0.0f);
    aiGetMaterialColor(material, key, 0, 0, &color);
    return Color3(float(color.r), float(color.g), float(color.b));
}

// Returns preset when the key is missing or the lookup yields no value.
float materialFloat(const aiMaterial* material, const char* key, float preset) {
    ai_real value = ai_real(preset);
    unsigned int count = 1;
    if (aiGetMaterialFloatArray(material, key, 0, 0, &value, &count) != AI_SUCCESS || count < 1) {
        return preset;
    }
    return float(value);
}

int textureCount(const aiMaterial* material, int type) {
    return int(aiGetMaterialTextureCount(material, aiTextureType(type)));
}

/** The blend operation of texture `index` of the type; `absent` when the material gives none. */
int32_t textureOperation(const aiMaterial* material, int type, int index, int32_t absent) {
    int32_t operation = absent;
    // materialInteger leaves the value untouched on failure, so `absent` is what comes back when
    // no operation is stored.
    AssimpImport::materialInteger(material, "$tex.op", type, index, operation);
    return operation;
}

// Loads as a 2-D texture with default settings and preprocessing. The image format is chosen from
// the file.
std::shared_ptr<Texture> loadTexture(const String& filename) {
    return Texture::fromFile(filename, ImageFormat::AUTO(), Texture::DIM_2D, Texture::Settings::defaults(),
                             Texture::Preprocess::defaults());
}

/**
 Phong exponent to smoothness: (clamp01(sqrt((n - 1) / 1024)) * 253 + 1) / 255 with n the exponent
 truncated, so 100 gives about 0.3124 and 1025 or more gives 254/255.
*/
float smoothnessOfExponent(float exponent) {
    // Truncation of a NaN or of a value past the int range is undefined; neither is an exponent.
    const float bounded = std::isfinite(exponent) ? std::clamp(exponent, -1.0e9f, 1.0e9f) : 0.0f;
    // Example: an exponent of 0 gives n - 1 = -1. The max raises that to 0, so the result is the
    // minimum, 1/255.
    const int n = int(bounded);
    const float root = std::sqrt(std::max(0.0f, float(n - 1) / 1024.0f));
    // 0.003921569 is 1/255, mapping the 1 to 254 range into (0, 1).
    return (std::clamp(root, 0.0f, 1.0f) * 253.0f + 1.0f) * 0.003921569f;
}

} // namespace

// Succeeds only for a property of at least four bytes that is stored as an integer or a raw
// buffer. Its first four bytes are copied into value as they are, and value is left unchanged
// whenever false is returned.
bool AssimpImport::materialInteger(const aiMaterial* material, const char* key, int type, int index,
                                   int32_t& value) {
    const aiMaterialProperty* property = nullptr;
    if (aiGetMaterialProperty(material, key, unsigned(type), unsigned(index), &property) != AI_SUCCESS ||
        property == nullptr || property->mData == nullptr || property->mDataLength < 4) {
        return false;
    }
    // Assimp's own readers store integers with their integer type; hand-made files may use a raw buffer.
    if (property->mType != aiPTI_Integer && property->mType != aiPTI_Buffer) {
        return false;
    }
    std::memcpy(&value, property->mData, 4);
    return true;
}

// Returns "" when the material has no texture of the type, when the lookup fails, or when the
// resolved file does not exist. An empty stored path comes back as it is.
String AssimpImport::findAssimpTexture(int type, const aiMaterial* material, const String& directory, int index) {
    if (textureCount(material, type) == 0) {
        return String();
    }
    aiString path;
    if (aiGetMaterialTexture(material, aiTextureType(type), unsigned(index), &path) != AI_SUCCESS) {
        return String();
    }
    String filename(path.C_Str());
    if (filename.empty()) {
        return filename;
    }
    // Relative paths are resolved against the model's directory. The existence check then runs
    // under FileSystem::mutex.
    filename = FileSystem::resolve(filename, directory);
    std::lock_guard<TMutex> lock(FileSystem::mutex);
    return FileSystem::exists(filename) ? filename : String();
}

// Stacks the layers on the GPU. Pass 0 combines the base colour with texture0, and each later pass
// combines the next layer with the previous pass's result, using that layer's blend operation.
std::shared_ptr<Texture> AssimpImport::combineColorTexture(const Color3& base, const String& texture0, int type,
                                                           const aiMaterial* material, int count,
                                                           const String& directory) {
    // These persist across calls and across models. Each is created only on the first call that
    // finds it null.
    static std::shared_ptr<Framebuffer> framebuffer;
    static std::shared_ptr<Texture> result;
    static std::shared_ptr<Shader> shader;

    if (framebuffer == nullptr) {
        framebuffer = Framebuffer::create("cc");
    }
    std::shared_ptr<Texture> previous = loadTexture(texture0);
    if (result == nullptr) {
        result = Texture::createEmpty("one", previous->width(), previous->height(), ImageFormat::RGBA8(),
                                      Texture::DIM_2D, Texture::Settings::defaults(), 1);
    }
    if (shader == nullptr) {
        shader = Shader::fromFiles(System::findDataFile("combineColorTexture.pix"));
    }

    RenderDevice* renderDevice = RenderDevice::current();
    for (int k = 0; k < count; ++k) {
        // At pass 0 the layer is texture0, already loaded above.
        std::shared_ptr<Texture> texture = previous;
        if (k > 0) {
            const String filename = findAssimpTexture(type, material, directory, k);
            // A layer whose file cannot be found is skipped, so result carries over unchanged to
            // the next pass.
            if (filename.empty()) {
                continue;
            }
            texture = loadTexture(filename);
        }
        // Each pass renders into a new texture sized like the previously loaded layer. The prior
        // result can then be read as tex1 while the new one is written.
        const std::shared_ptr<Texture> target =
            Texture::createEmpty("three", previous->width(), previous->height(), ImageFormat::RGBA8(),
                                 Texture::DIM_2D, Texture::Settings::defaults(), 1);
        framebuffer->set(GL_COLOR_ATTACHMENT0, target);
        renderDevice->push2D(framebuffer);

        Args args;
        if (k == 0) {
            args.setMacro("COLOR", 1);
            args.setUniform("color", base);
        } else {
            args.setMacro("COLOR", 0);
            args.setUniform("tex1", result);
        }
        // A layer with no stored operation uses operation 0.
        args.setUniform("operation", int(textureOperation(material, type, k, 0)));
        args.setUniform("tex", texture);
        args.setUniform("targetSize", Vector2(float(target->width()), float(target->height())));
        args.setRect(renderDevice->viewport(), -1.0f);
        renderDevice->apply(shader, args);
        renderDevice->popState();
        // The framebuffer outlives every combination; it must not keep the target alive.
        framebuffer->clear();

        // The new texture becomes the input to the next pass, and this layer sets the size of the
        // next target.
        result = target;
        previous = texture;
    }
    return result;
}

AssimpImport::Material AssimpImport::convertAssimpMaterial(const aiMaterial* const* materials, int index,
                                                           const String& directory, bool gpu) {
    const aiMaterial* material = materials[index];
    Material out;

    aiString name;
    // Without a stored name the material is named by its index, so index 3 gives
    // "AssimpMaterial3".
    if (aiGetMaterialString(material, "?mat.name", 0, 0, &name) == AI_SUCCESS) {
        out.name = String(name.C_Str());
    } else {
        out.name = format("AssimpMaterial%d", index);
    }
    UniversalMaterial::Specification& specification = out.specification;

    // The texture of the type, or "" (always "" without a GPU to load it on).
    const auto texture = [&](int type) { return gpu ? findAssimpTexture(type, material, directory, 0) : String(); };
    // One texture without a blend operation is used as it is; anything else is combined first.
    const auto usedAsIs = [&](int type) {
        // When no operation is stored, the default 6 is above 5. A lone texture without an
        // operation is therefore used as is.
        return textureCount(material, type) == 1 && textureOperation(material, type, 0, NO_OPERATION) > 5;
    };

    const Color3 diffuse = materialColor(material, "$clr.diffuse");
    String filename = texture(DIFFUSE);
    if (filename.empty()) {
        specification.setLambertian(Color4(diffuse, 1.0f));
    } else if (textureCount(material, DIFFUSE) == 1 &&
               uint32_t(textureOperation(material, DIFFUSE, 0, NO_OPERATION)) > 5u) {
        specification.setLambertian(filename, Color4(diffuse, 1.0f));
    } else {
        // The combined texture already contains the base colour, so the colour factor is one.
        specification.setLambertian(combineColorTexture(diffuse, filename, DIFFUSE, material,
                                                        textureCount(material, DIFFUSE), directory),
                                    Color4::one());
    }

    const Color3 emissive = materialColor(material, "$clr.emissive");
    filename = texture(EMISSIVE);
    if (filename.empty()) {
        specification.setEmissive(emissive);
    } else if (usedAsIs(EMISSIVE)) {
        specification.setEmissive(filename, emissive);
    } else {
        specification.setEmissive(
            combineColorTexture(emissive, filename, EMISSIVE, material, textureCount(material, EMISSIVE), directory),
            Color3::one());
    }

    const float shininess = materialFloat(material, "$mat.shininess", 0.0f);
    int32_t shadingModel = 0;
    materialInteger(material, "$mat.shadingm", 0, 0, shadingModel);
    // Glossy terms are set only for Phong or Blinn shading, or for a shininess that is non-zero
    // and not NaN.
    if (shadingModel == aiShadingMode_Phong || shadingModel == aiShadingMode_Blinn ||
        (shininess != 0.0f && !std::isnan(shininess))) {
        const Color3 glossy =
            materialColor(material, "$clr.specular") * materialFloat(material, "$mat.shinpercent", 1.0f);
        filename = texture(SPECULAR);
        if (filename.empty()) {
            specification.setGlossy(glossy);
        } else if (usedAsIs(SPECULAR)) {
            specification.setGlossy(filename, glossy);
        } else {
            specification.setGlossy(combineColorTexture(glossy, filename, SPECULAR, material,
                                                        textureCount(material, SPECULAR), directory),
                                    Color3::one());
        }

        filename = texture(SHININESS);
        if (filename.empty()) {
            // Without a texture, the Phong exponent is turned into a smoothness in (0, 1).
            specification.setShininess(smoothnessOfExponent(shininess));
        } else if (usedAsIs(SHININESS)) {
            // With a texture, the raw shininess value is passed along with it.
            specification.setShininess(filename, shininess);
        } else {
            specification.setShininess(combineColorTexture(Color3::one(), filename, SHININESS, material,
                                                           textureCount(material, SHININESS), directory),
                                       shininess);
        }
    }

    // A material without an opacity is opaque as far as its transparent colour goes.
    float opacity = materialFloat(material, "$mat.opacity", 1.0f);
    if (!std::isfinite(opacity)) {
        opacity = 1.0f;
    }
    // Example: a transparent colour of (1, 1, 1) with opacity 0.5 gives a transmission of (0.5,
    // 0.5, 0.5).
    out.transmission = materialColor(material, "$clr.transparent") * opacity;
    filename = texture(OPACITY);
    if (filename.empty()) {
        specification.setTransmissive(out.transmission);
    } else if (usedAsIs(OPACITY)) {
        specification.setTransmissive(filename, out.transmission);
    } else {
        specification.setTransmissive(combineColorTexture(out.transmission, filename, OPACITY, material,
                                                          textureCount(material, OPACITY), directory),
                                      Color3::one());
    }

    filename = texture(NORMALS);
    if (!filename.empty()) {
        // The normal texture is used as a bump map with fixed settings. None of these values are
        // read from the material.
        BumpMap::Settings settings;
        settings.scale = 0.001f;
        settings.bias = 0.0f;
        settings.iterations = 1;
        specification.setBump(filename, settings, -0.02f);
    }
    return out;
}

} // namespace Tarrow
