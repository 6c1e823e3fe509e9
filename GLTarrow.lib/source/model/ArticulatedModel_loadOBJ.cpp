// The OBJ loader: one part and one geometry, a mesh per (group, material), MTL materials turned
// into universal materials.
#include <GLTarrow/model/ArticulatedModel.h>

#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Stopwatch.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/formats/ParseOBJ.h>
#include <Tarrow/math/Vector2unorm16.h>
#include <Tarrow/platform/memoryPages.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarrow {

namespace {

String resolvedName(const String& name, const String& basePath) {
    return name.empty() ? String() : FileSystem::resolve(name, basePath);
}

bool fileExists(const String& path) { return !path.empty() && FileSystem::exists(path); }

} // namespace

// Converts one parsed MTL material into a universal-material specification. Each texture map is
// used only when its resolved file exists; otherwise the constant MTL colours stand in. The illum
// model decides shininess and transmission, and light map, bump and emission are set last.
UniversalMaterial::Specification ArticulatedModel::mtlToMaterialSpecification(
    const std::shared_ptr<ParseMTL::Material>& m) {
    UniversalMaterial::Specification specification;
    const String kd = resolvedName(m->map_Kd, m->basePath);
    const String alpha = resolvedName(m->map_d, m->basePath);
    // There are four cases. A diffuse map with an alpha map, a diffuse map alone with d as alpha,
    // an alpha map alone tinted by Kd, or constant Kd with d as alpha.
    if (fileExists(kd)) {
        if (fileExists(alpha)) {
            specification.setLambertian(kd, alpha, Color4(1.0f, 1.0f, 1.0f, m->d));
        } else {
            specification.setLambertian(kd, Color4(1.0f, 1.0f, 1.0f, m->d));
        }
    } else if (fileExists(alpha)) {
        specification.setLambertian("", alpha, Color4(m->Kd, m->d));
    } else {
        specification.setLambertian(Color4(m->Kd, m->d));
    }

    const String ks = resolvedName(m->map_Ks, m->basePath);
    if (fileExists(ks)) {
        specification.setGlossy(ks, m->Ks);
    } else {
        // A specular colour on its own is far too bright as a glossy reflectance.
        specification.setGlossy(Color3(std::pow(m->Ks.r, 9.0f), std::pow(m->Ks.g, 9.0f), std::pow(m->Ks.b, 9.0f)));
    }

    // Ns is squared into an exponent of at least 1 and mapped to a smoothness. Ns 32 gives
    // exponent 1024 and s ≈ 0.9995, so shininess ≈ (253·0.9995+1)/255 ≈ 0.996. Ns 0 gives exponent
    // 1, s 0 and shininess 1/255.
    if (m->illum == 2 || m->illum == 10) {
        const float exponent = std::max(m->Ns * m->Ns, 1.0f);
        // Beyond any exponent that means something the smoothness is already 1.
        const double e = std::floor(std::min(double(exponent), 1.0e9) + 0.5);
        double s = std::sqrt((e - 1.0) / 1024.0);
        // A NaN Ns passes through max, min and floor unchanged and lands here as NaN, so it
        // becomes smoothness 0. The clamp keeps s within [0, 1].
        s = std::isnan(s) ? 0.0 : std::min(std::max(s, 0.0), 1.0);
        specification.setShininess(float((253.0 * s + 1.0) / 255.0));
    }
    // This range does not overlap 2 and 10, so the two shininess settings never compete.
    if (m->illum >= 4 && m->illum <= 7) {
        specification.setShininess(1.0f);
    }
    if (m->illum == 4 || m->illum == 6 || m->illum == 7 || m->illum == 9) {
        // Transmission is the complement of Tf, so a Tf of 0.2 in each channel gives 0.8. Ni
        // becomes the first eta, with 1.0 as the second.
        specification.setTransmissive(Color3(1.0f, 1.0f, 1.0f) - m->Tf);
        specification.setEta(m->Ni, 1.0f);
    }

    const String lightMap = resolvedName(m->lightmap, m->basePath);
    if (fileExists(lightMap)) {
        Texture::Specification textureSpecification;
        textureSpecification.filename = lightMap;
        specification.setLightMaps(Texture::create(textureSpecification), Color3(1.0f, 1.0f, 1.0f));
    }

    BumpMap::Settings bump;
    // The MTL gain is scaled down a thousandfold, so a gain of 1 gives a bump scale of 0.001. The
    // bump is set even when map_bump is empty, in which case the resolved name is empty too.
    bump.scale = 0.001f * m->bumpGain;
    bump.bias = m->bumpBias;
    bump.iterations = 1;
    specification.setBump(resolvedName(m->map_bump, m->basePath), bump, -0.02f);

    // Emission takes the map whenever one is named, at unit scale, without the existence check
    // used for the other maps. Otherwise it uses the constant Ke.
    if (!m->map_Ke.empty()) {
        specification.setEmissive(resolvedName(m->map_Ke, m->basePath), Color3(1.0f, 1.0f, 1.0f));
    } else {
        specification.setEmissive(m->Ke);
    }
    return specification;
}

// Parses the file and optionally strips or merges materials. Every face corner is then flattened
// into one vertex array shared by all meshes, and each mesh gets fan-triangulated indices into it.
void ArticulatedModel::loadOBJ(const Specification& specification) {
    Stopwatch timer("Stopwatch");
    timer.setEnabled(false);
    BinaryInput input(specification.filename, ENDIAN_LITTLE);
    timer.mark(" open file");

    ParseOBJ obj;
    obj.parse(input, specification.objOptions, "<AUTO>");
    timer.mark(" parse");
    // Both texture-coordinate arrays are read through the same corner texCoord index, so a second
    // set must run parallel to the first.
    const bool hasTexCoord1 = obj.texCoord1Array.size() > 0;
    alwaysAssert(!hasTexCoord1 || obj.texCoord1Array.size() == obj.texCoord0Array.size(),
                 "Mismatching #s of texCoord0 and texCoord1");

    // Every mesh hangs off this single part and geometry; meshes differ only in their index arrays
    // and materials.
    Part* part = addPart("root");
    Geometry* geometry = addGeometry("root");

    // Stripping happens before merging. All meshes then share one material object, so an ALWAYS
    // merge gathers them all under one key.
    if (specification.stripMaterials) {
        // Every mesh stays where it is and shows the unnamed default material.
        const std::shared_ptr<ParseMTL::Material> plain = ParseMTL::Material::create();
        for (auto& group : obj.groupTable) {
            for (auto& mesh : group.value->meshTable) {
                mesh.value->material = plain;
            }
        }
    }

    // Faces of every mesh that shares a material object are pooled into one new mesh across all
    // groups. The group table is then rebuilt from these pooled meshes.
    if (specification.meshMergeCriterion == ALWAYS) {
        Table<std::shared_ptr<ParseMTL::Material>, std::shared_ptr<ParseOBJ::Mesh>> merged;
        for (auto& group : obj.groupTable) {
            for (auto& mesh : group.value->meshTable) {
                // The first time a material is seen, getCreate yields an empty entry, and it is
                // filled here.
                std::shared_ptr<ParseOBJ::Mesh>& target = merged.getCreate(mesh.value->material);
                if (target == nullptr) {
                    target = ParseOBJ::Mesh::create(mesh.value->material);
                }
                for (const ParseOBJ::Face& face : mesh.value->faceArray) {
                    target->faceArray.append(face);
                }
            }
        }
        obj.groupTable.clear();
        // Materials of one name (a library read twice, two libraries alike) share the group of that
        // name, each keeping its own mesh.
        for (auto& entry : merged) {
            std::shared_ptr<ParseOBJ::Group>& group = obj.groupTable.getCreate(entry.key->name);
            if (group == nullptr) {
                group = ParseOBJ::Group::create(entry.key->name);
            }
            group->meshTable.set(entry.key, entry.value);
        }
    }

    CPUVertexArray& vertices = geometry->cpuVertexArray;
    // NaN normals and tangents mark corners for which the file gave no value.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One vertex per corner: the arrays are sized once, so that nothing grows and compaction has
    // nothing to give back.
    size_t cornerCount = 0;
    // Counts corners over every face of every mesh; a quad contributes 4.
    for (auto& group : obj.groupTable) {
        for (auto& entry : group.value->meshTable) {
            for (const ParseOBJ::Face& face : entry.value->faceArray) {
                cornerCount += size_t(face.size());
            }
        }
    }
    // Every corner's vertex is written below: the arrays are not cleared first, and the vertex
    // block, filled from end to end, is offered large pages.
    vertices.vertex.resizeForOverwrite(cornerCount);
    platform::adviseFilledSoon(vertices.vertex.data(), cornerCount * sizeof(CPUVertexArray::Vertex));
    if (hasTexCoord1) {
        vertices.texCoord1.resizeForOverwrite(cornerCount);
    }
    // Running corner index into the shared vertex array. It continues across meshes, so each
    // mesh's indices address its own contiguous range.
    int next = 0;
    bool anyTexCoord = false;
    for (auto& group : obj.groupTable) {
        for (auto& entry : group.value->meshTable) {
            ParseOBJ::Mesh& parsed = *entry.value;
            Mesh* mesh = addMesh(group.value->name + "/" + parsed.material->name, part, geometry);
            mesh->material = specification.stripMaterials
                                 ? UniversalMaterial::create(UniversalMaterial::Specification())
                                 : UniversalMaterial::create(parsed.material->name, mtlToMaterialSpecification(parsed.material));
            size_t triangles = 0;
            for (const ParseOBJ::Face& face : parsed.faceArray) {
                // A face of n corners gives n−2 triangles, so a pentagon gives 3. The max keeps
                // faces with fewer than three corners from subtracting.
                triangles += size_t(std::max(face.size() - 2, 0));
            }
            mesh->cpuIndexArray.resize(triangles * 3, false);
            int32_t* index = mesh->cpuIndexArray.data();
            for (const ParseOBJ::Face& face : parsed.faceArray) {
                const int first = next;
                for (int c = 0; c < face.size(); ++c) {
                    // The parser checked every index against the arrays it refers to.
                    const ParseOBJ::Index& corner = face[c];
                    CPUVertexArray::Vertex& vertex = vertices.vertex[next];
                    vertex.position = obj.vertexArray[corner.vertex];
                    vertex.normal = corner.normal >= 0 ? obj.normalArray[corner.normal] : Vector3(nan, nan, nan);
                    vertex.tangent = Vector4(nan, nan, nan, nan);
                    if (corner.texCoord >= 0) {
                        const Vector2& t = obj.texCoord0Array[corner.texCoord];
                        // V is flipped, so an OBJ v of 0.25 becomes 0.75.
                        vertex.texCoord0 = Vector2(t.x, 1.0f - t.y);
                        anyTexCoord = true;
                    } else {
                        vertex.texCoord0 = Vector2(0.0f, 0.0f);
                    }
                    if (hasTexCoord1) {
                        // Corners without coordinates get zero, so the array stays one entry per vertex.
                        const Vector2 t1 = corner.texCoord >= 0 ? obj.texCoord1Array[corner.texCoord] : Vector2(0.0f, 1.0f);
                        vertices.texCoord1[next] = Vector2unorm16(Vector2(t1.x, 1.0f - t1.y));
                    }
                    ++next;
                }
                // Fan around the face's first corner: a quad at first = f yields (f, f+1, f+2) and
                // (f, f+2, f+3).
                for (int k = 1; k + 1 < face.size(); ++k) {
                    *index++ = first;
                    *index++ = first + k;
                    *index++ = first + k + 1;
                }
            }
            // Once a mesh's faces have become vertices and indices, the parsed copies are dropped.
            parsed.faceArray.clear();
        }
    }
    // A second coordinate set is kept only if some corner actually referenced texture coordinates.
    // Otherwise every entry would hold the default.
    vertices.hasTexCoord1 = hasTexCoord1 && anyTexCoord;
    if (!vertices.hasTexCoord1) {
        vertices.texCoord1.clear();
    }

    // A mesh is drawn two-sided when its lambertian alpha can fall below 1 or when any channel
    // transmits light.
    for (Mesh* mesh : m_meshArray) {
        const std::shared_ptr<UniversalBSDF> bsdf = mesh->material->bsdf();
        const Color3 transmissive = bsdf->transmissive().max();
        mesh->twoSided = bsdf->lambertian().max().a < 1.0f ||
                         std::max({transmissive.r, transmissive.g, transmissive.b}) > 0.0f;
    }
    timer.mark(" convert");
}

} // namespace Tarrow
