// The 3DS loader: every object becomes a root part with its own geometry and one mesh per
// face-material group; 3DS materials become universal materials with textures found near the file.
#include <GLTarrow/model/ArticulatedModel.h>

#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/Stopwatch.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/formats/Parse3DS.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarrow {

namespace {

// The smoothness of a glossy exponent, as the material setters map exponents.
float smoothnessOfExponent(double exponent) {
    // Maps an exponent into (0, 1). Exponents at or below 1 give 1 × 0.003921569 ≈ 0.0039, and
    // 1025 or more give 254 × 0.003921569 ≈ 0.996. For 129, s = sqrt(128/1024) ≈ 0.354, giving
    // (0.354 × 253 + 1) × 0.003921569 ≈ 0.355.
    const double s = std::sqrt(std::max((exponent - 1.0) / 1024.0, 0.0));
    return float((std::min(std::max(s, 0.0), 1.0) * 253.0 + 1.0) * double(0.003921569f));
}

// The texture a material names: next to the model first, then through the data-file search.
String find3DSTexture(const String& stored, const String& directory) {
    // An empty stored name means no texture; it returns empty without a search or a log line.
    if (stored.empty()) {
        return String();
    }
    String name = stored;
    // A .gif name in any case is swapped for png, so "TREE.GIF" becomes "TREE.png".
    if (endsWith(toUpper(name), ".GIF")) {
        name = name.substr(0, name.size() - 3) + "png";
    }
    // The path as stored is used when it exists; only otherwise is it tried inside the model's
    // directory.
    if (!FileSystem::exists(name) && FileSystem::exists(FilePath::concat(directory, name))) {
        name = FilePath::concat(directory, name);
    }
    const String found = System::findDataFile(name, false);
    if (found.empty()) {
        logPrintf("Could not locate 3DS file texture '%s'\n", stored.c_str());
    }
    // An empty result means the texture was not found, and the caller then sets a plain colour.
    return found;
}

UniversalMaterial::Specification specificationFrom3DSMaterial(const Parse3DS::Material& m, const String& directory,
                                                               const ArticulatedModel::Specification& model) {
    UniversalMaterial::Specification specification;
    // stripMaterials ignores the file's material and gives every mesh the same grey, slightly
    // glossy surface.
    if (model.stripMaterials) {
        specification.setLambertian(Color4(0.7f, 0.7f, 0.7f, 1.0f));
        specification.setGlossy(Color3(0.2f, 0.2f, 0.2f));
        specification.setShininess(smoothnessOfExponent(100.0));
        return specification;
    }
    const float t = m.transparency;
    const float p = m.texture1.percent;
    // The diffuse colour is scaled by the first texture's percent and by opacity. For example,
    // diffuse 0.8, percent 1 and transparency 0.25 give 0.8 × 0.75 = 0.6.
    const Color4 lambertian(p * m.diffuse.r * (1 - t), p * m.diffuse.g * (1 - t), p * m.diffuse.b * (1 - t), 1.0f);
    const String lambertianFile = find3DSTexture(m.texture1.filename, directory);
    if (lambertianFile.empty()) {
        specification.setLambertian(lambertian);
    } else {
        specification.setLambertian(lambertianFile, lambertian);
    }
    // A negative strength times the colour is held at zero before the opacity factor is applied.
    const auto glossy = [&](float channel) { return std::max(0.0f, m.shininessStrength * channel) * (1 - t); };
    specification.setGlossy(Color3(glossy(m.specular.r), glossy(m.specular.g), glossy(m.specular.b)));
    // A shininess that is not a number or far out of range must not reach the integer conversion.
    const double scaled = double(m.shininess) * 512.0;
    // Values are held to [-1, 2048] and truncated. For example, shininess 0.25 gives 128, which
    // maps to about 0.353; NaN or infinity gives 0.
    const double exponent = std::isfinite(scaled) ? std::trunc(std::min(std::max(scaled, -1.0), 2048.0)) : 0.0;
    specification.setShininess(smoothnessOfExponent(exponent));
    // Transparency becomes an equal grey transmission.
    specification.setTransmissive(Color3(t, t, t));
    specification.setEmissive(Color3(0.0f, 0.0f, 0.0f));
    const String bump = find3DSTexture(m.bumpMap.filename, directory);
    // A bump map is added only when its file is found.
    if (!bump.empty()) {
        BumpMap::Settings settings;
        settings.scale = 0.001f;
        settings.bias = 0.0f;
        settings.iterations = 1;
        specification.setBump(bump, settings, -0.02f);
    }
    return specification;
}

} // namespace

void ArticulatedModel::load3DS(const Specification& specification) {
    Stopwatch timer("Stopwatch");
    timer.setEnabled(false);
    BinaryInput input(specification.filename, ENDIAN_LITTLE);
    timer.mark(" open file");
    Parse3DS parser;
    parser.parse(input);
    timer.mark(" parse");
    const String directory = FilePath::parent(specification.filename);

    for (const Parse3DS::Object& object : parser.objectArray) {
        String name = object.name;
        // Duplicate object names get a numbered suffix until the name is unused: a second "Box"
        // becomes "Box_#1" and a third becomes "Box_#2".
        for (int n = 1; part(name) != nullptr; ++n) {
            name = object.name + format("_#%d", n);
        }
        Part* newPart = addPart(name);
        Geometry* geometry = addGeometry(name + "_geom");
        const int vertexCount = object.vertexArray.size();
        geometry->cpuVertexArray.vertex.resize(size_t(vertexCount));

        CoordinateFrame frame = object.keyframeMatrix.toCoordinateFrame();
        // The test is written as not-greater, so a NaN determinant is treated as mirrored too.
        if (!(frame.rotation.determinant() > 0.0f)) {
            // A mirrored keyframe: turn the frame right-handed by flipping its first axis.
            for (int row = 0; row < 3; ++row) {
                frame.rotation[row][0] = -frame.rotation[row][0];
            }
        }
        newPart->cframe = frame;
        // An object with no vertices keeps its part and an empty geometry but gets no mesh.
        if (vertexCount == 0) {
            continue;
        }

        // The file stores positions in scene space; the geometry holds them relative to the part.
        const CoordinateFrame toPart = frame.inverse();
        CPUVertexArray& vertices = geometry->cpuVertexArray;
        vertices.hasTexCoord0 = object.texCoordArray.size() > 0;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (int i = 0; i < vertexCount; ++i) {
            CPUVertexArray::Vertex& vertex = vertices.vertex[i];
            // Positions are taken through the inverse of the part's frame, so the part frame
            // applied to a stored position gives back the file's scene-space point.
            vertex.position = toPart.pointToWorldSpace(object.vertexArray[i]);
            // NaN normals and tangents mark them as absent.
            vertex.normal = Vector3(nan, nan, nan);
            vertex.tangent = Vector4(nan, nan, nan, nan);
            vertex.texCoord0 = vertices.hasTexCoord0 ? object.texCoordArray[i] : Vector2(0.0f, 0.0f);
        }

        // Corner indices and face numbers come from the file: each one is checked before use.
        const int faceCount = object.indexArray.size() / 3;
        const auto refuse = [&](const String& message) {
            // Each refusal throws a ParseError naming the file and the object, which ends the
            // whole load.
            throw ParseError(specification.filename, int64_t(-1), format("Object \"%s\": ", object.name.c_str()) + message);
        };
        for (int32_t index : object.indexArray) {
            if (index >= vertexCount) {
                refuse(format("face corner %d is outside the %d vertices", int(index), vertexCount));
            }
        }
        // Without face-material groups, the object becomes one mesh named "mesh" holding every
        // index.
        if (object.faceMatArray.empty()) {
            Mesh* mesh = addMesh("mesh", newPart, geometry);
            mesh->cpuIndexArray = object.indexArray;
            continue;
        }
        for (const Parse3DS::FaceMat& group : object.faceMatArray) {
            // An empty group makes no mesh.
            if (group.faceIndexArray.empty()) {
                continue;
            }
            std::shared_ptr<UniversalMaterial> material;
            bool twoSided = false;
            if (const int32_t* index = parser.materialNameToIndex.getPointer(group.materialName)) {
                const Parse3DS::Material& m = parser.materialArray[*index];
                material = UniversalMaterial::create(specificationFrom3DSMaterial(m, directory, specification));
                // A material with alpha is drawn two-sided, as is one the file marks so.
                twoSided = m.twoSided || material->hasAlpha();
            } else {
                // An unknown material name still gives a mesh, with a default material and a log
                // line.
                material = UniversalMaterial::create(UniversalMaterial::Specification());
                logPrintf("Referenced unknown material '%s'\n", group.materialName.c_str());
            }
            Mesh* mesh = addMesh(group.materialName, newPart, geometry);
            mesh->material = material;
            mesh->twoSided = twoSided;
            for (int32_t face : group.faceIndexArray) {
                if (face >= faceCount) {
                    refuse(format("material group \"%s\" names face %d of %d", group.materialName.c_str(), int(face), faceCount));
                }
                // Each group entry is a face number, and that face's three corners are copied from
                // the object's index list.
                mesh->cpuIndexArray.append(object.indexArray[3 * face]);
                mesh->cpuIndexArray.append(object.indexArray[3 * face + 1]);
                mesh->cpuIndexArray.append(object.indexArray[3 * face + 2]);
            }
        }
    }
    timer.mark(" convert");
}

} // namespace Tarrow
