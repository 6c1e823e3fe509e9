// The COLLADA and FBX loader: Assimp reads and post-processes the file, and one walk over its scene
// builds the parts, geometry, meshes, materials, skeleton and animations.
#include <GLTarrow/model/ArticulatedModel.h>
#include <GLTarrow/model/AssimpImport.h>

#include <GLTarrow/gpu/Texture.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/math/Matrix3.h>
#include <Tarrow/math/scalarMath.h>
#include <Tarrow/platform/childProcess.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <cstring>
#include <deque>
#include <string>

namespace Tarrow {

namespace {

// Every face a triangle, at most four bone weights per vertex, and the scene checked for bad indices
// before we see it.
constexpr unsigned int POST_PROCESS_STEPS =
    aiProcess_CalcTangentSpace | aiProcess_JoinIdenticalVertices | aiProcess_Triangulate |
    aiProcess_GenSmoothNormals | aiProcess_SplitLargeMeshes | aiProcess_LimitBoneWeights |
    aiProcess_ValidateDataStructure | aiProcess_ImproveCacheLocality | aiProcess_RemoveRedundantMaterials |
    aiProcess_SortByPType | aiProcess_FindDegenerates | aiProcess_FindInvalidData | aiProcess_GenUVCoords |
    aiProcess_FindInstances | aiProcess_OptimizeMeshes | aiProcess_FlipUVs;
static_assert(POST_PROCESS_STEPS == 0xB79ECB);

// The time limit for the child-process check, shared by all imports. It is atomic so that
// setTimeLimit() may run on another thread.
std::atomic<double> s_timeLimit{AssimpImport::DEFAULT_TIME_LIMIT};

/** The one way the file is handed to Assimp, so that the check in a child reads it exactly as the import. */
const aiScene* readWithAssimp(Assimp::Importer& importer, const String& filename) {
    // Together with SortByPType, this removes point and line primitives, so the meshes that come
    // back hold triangles.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    return importer.ReadFile(filename.c_str(), POST_PROCESS_STEPS);
}

/** Files that say 0 ticks per second mean Assimp's default rate. */
constexpr double DEFAULT_TICKS_PER_SECOND = 25.0;

/** A time in seconds as the splines keep it; past the float range it stays at the range's end. */
float secondsAsFloat(double seconds) {
    constexpr double largest = double(std::numeric_limits<float>::max());
    // NaN passes through unchanged. Anything past the float range is held at the range's end, so
    // 1e40 seconds becomes the largest float.
    return std::isnan(seconds) ? std::numeric_limits<float>::quiet_NaN() : float(std::clamp(seconds, -largest, largest));
}

/** Node and mesh names: their stored length (at most 1023), ending early at a NUL. */
String nodeName(const aiString& name) {
    // For example, length 5 over "ab", a NUL and "cd" gives "ab". With no NUL in range, the stored
    // length is used.
    const size_t length = std::min<size_t>(name.length, 1023);
    const char* end = static_cast<const char*>(std::memchr(name.data, '\0', length));
    return String(name.data, end != nullptr ? size_t(end - name.data) : length);
}

CoordinateFrame frameOf(const aiMatrix4x4& m) {
    // The upper-left 3×3 becomes the rotation and the fourth column the translation; the bottom
    // row is never read.
    return CoordinateFrame(Matrix3(m.a1, m.a2, m.a3, m.b1, m.b2, m.b3, m.c1, m.c2, m.c3), Vector3(m.a4, m.b4, m.c4));
}

// Holds the state of one import: the scene, the materials in scene order, the part made for each
// node, the frames moved into vertices and the bone numbering. run() fills all of this in one
// pass.
class Importer {
public:
    Importer(ArticulatedModel& model, const String& filename, bool gpu)
        : m_model(model), m_filename(filename), m_gpu(gpu) {}

    // The child-process check and the real read both fail before anything is added to the model;
    // only run() changes it.
    void read(ColladaOptions::TransmissiveChoice transmissiveChoice) {
        checkInChildProcess();
        // The importer owns the scene; both go when the import ends, however it ends.
        Assimp::Importer importer;
        const aiScene* scene = readWithAssimp(importer, m_filename);
        if (scene == nullptr) {
            fail(String("Assimp cannot read it: ") + importer.GetErrorString());
        }
        run(scene, transmissiveChoice);
    }

    // Materials are built first because materialOf() indexes them while meshes are added. The
    // skeleton needs every mesh and every bone's part in place. Animations come last and touch
    // only the animation table.
    void run(const aiScene* scene, ColladaOptions::TransmissiveChoice transmissiveChoice) {
        if (scene->mMeshes == nullptr || scene->mNumMeshes == 0) {
            throw String(format("ASSIMP found no meshes in %s", m_filename.c_str()));
        }
        m_scene = scene;
        // Material texture names are looked up relative to the model file's directory, made
        // absolute first.
        m_directory = FilePath::parent(FileSystem::resolve(m_filename, FileSystem::currentDirectory()));

        createMaterials(transmissiveChoice);
        if (scene->mRootNode == nullptr) {
            fail("the scene has no root node");
        }
        addNodes();
        if (m_boneCount > 0) {
            addSkeleton();
        }
        addAnimations();
    }

private:
    /**
     Assimp reads the file once in a child process first, where a crash or hang inside it ends only
     the child. The child does nothing else (no GL, nothing of ours); whether Assimp accepted the
     file does not matter there, the read here reports that as usual.
    */
    void checkInChildProcess() const {
        // The limit is read once, so changing it during the check affects only later imports.
        const double limit = s_timeLimit.load();
        // The child repeats the same read that follows it here. The outcome's kind tells whether
        // the child ended on its own, ran out of time, could not start, or ended some other way.
        const platform::ChildOutcome outcome = platform::runInChildProcess(
            [this] {
                try {
                    Assimp::Importer importer;
                    readWithAssimp(importer, m_filename);
                } catch (...) {
                    // An exception out of Assimp is repeated and reported by the read here.
                }
            },
            limit);
        // fail() never returns, so no case falls through to the next.
        switch (outcome.kind) {
        case platform::ChildOutcome::FINISHED:
            return;
        case platform::ChildOutcome::TIMED_OUT:
            fail("the model importer " + outcome.describe(limit) + " on this file");
        case platform::ChildOutcome::NOT_STARTED:
            fail("the model importer " + outcome.describe(limit));
        default:
            fail("the model importer failed on this file (it " + outcome.describe(limit) + ")");
        }
    }

    [[noreturn]] void fail(const String& why) const {
        // Every message names the function and the file, and the String thrown is what callers of
        // the loader catch.
        throw String(format("ArticulatedModel::loadAssimp(): \"%s\": %s", m_filename.c_str(), why.c_str()));
    }

    void createMaterials(ColladaOptions::TransmissiveChoice transmissiveChoice) {
        if (m_scene->mMaterials == nullptr || m_scene->mNumMaterials == 0) {
            return;
        }
        Array<AssimpImport::Material> converted;
        // A running balance: +1 for each fully transmissive material, −1 for each fully opaque
        // one, and nothing for partial ones. For example, transmissions of one, one and zero give
        // 1, so MINIMIZE_TRANSMISSIVES inverts and MAXIMIZE_TRANSMISSIVES does not.
        int fullyTransmissive = 0;
        for (unsigned int i = 0; i < m_scene->mNumMaterials; ++i) {
            converted.append(AssimpImport::convertAssimpMaterial(m_scene->mMaterials, int(i), m_directory, m_gpu));
            const Color3& c = converted.last().transmission;
            if (c == Color3::one()) {
                ++fullyTransmissive;
            } else if (c == Color3::zero()) {
                --fullyTransmissive;
            }
        }
        bool invert = false;
        switch (transmissiveChoice) {
        case ColladaOptions::NORMAL:
            break;
        case ColladaOptions::INVERTED:
            invert = true;
            break;
        case ColladaOptions::MINIMIZE_TRANSMISSIVES:
            invert = fullyTransmissive > 0;
            break;
        case ColladaOptions::MAXIMIZE_TRANSMISSIVES:
            invert = fullyTransmissive <= 0;
            break;
        }
        for (AssimpImport::Material& material : converted) {
            if (invert) {
                const Color3& c = material.transmission;
                // Inverting drops any transmission texture and sets each channel to 1 minus its
                // value, so 0.2 becomes 0.8.
                material.specification.setTransmissive(String(), Color3(1.0f - c.r, 1.0f - c.g, 1.0f - c.b));
            }
            // m_materials keeps scene order, so a mesh's material index picks its entry.
            m_materials.append(UniversalMaterial::create(material.name, material.specification));
        }
    }

    /** Breadth first, so that every parent has its part before its children. */
    void addNodes() {
        std::deque<const aiNode*> queue{m_scene->mRootNode};
        while (!queue.empty()) {
            const aiNode* node = queue.front();
            queue.pop_front();
            const String name = nodeName(node->mName);
            // A leaf with no meshes and no name makes no part. Because it has no children, no
            // other node ever needs it as a parent.
            if (node->mNumChildren == 0 && node->mNumMeshes == 0 && name.empty()) {
                continue;
            }
            const bool isRoot = (node == m_scene->mRootNode);
            // An unnamed root becomes "root" and any other unnamed node becomes "part0".
            const String partName = !name.empty() ? name : (isRoot ? String("root") : format("part%d", 0));

            ArticulatedModel::Part* parent = nullptr;
            if (!isRoot) {
                // The parent was dequeued earlier, so its part exists unless the node's parent
                // link disagrees with the lists of children.
                ArticulatedModel::Part* const* found = m_partOfNode.getPointer(node->mParent);
                if (found == nullptr) {
                    fail(format("node \"%s\" is not below the node that lists it", partName.c_str()));
                }
                parent = *found;
            }
            ArticulatedModel::Part* part = m_model.addPart(partName, parent);
            m_partOfNode.set(node, part);
            part->cframe = frameOf(node->mTransformation);

            // A transform that scales or mirrors cannot stay on a part: it moves into the vertices,
            // and so does everything below it.
            CoordinateFrame vertexFrame;
            const CoordinateFrame* parentBaked = isRoot ? nullptr : m_bakedFrame.getPointer(node->mParent);
            // For example, a node that scales by 2 has determinant 8, so its frame moves into its
            // vertices and its part gets the identity. Every node below it then bakes too, with
            // the parent's baked frame composed on the left.
            if (parentBaked != nullptr || !fuzzyEq(part->cframe.rotation.determinant(), 1.0f)) {
                vertexFrame = part->cframe;
                part->cframe = CoordinateFrame();
                if (parentBaked != nullptr) {
                    vertexFrame = *parentBaked * vertexFrame;
                }
                m_bakedFrame.set(node, vertexFrame);
            }

            // Null child pointers are skipped.
            if (node->mChildren != nullptr) {
                for (unsigned int i = 0; i < node->mNumChildren; ++i) {
                    if (node->mChildren[i] != nullptr) {
                        queue.push_back(node->mChildren[i]);
                    }
                }
            }
            if (node->mNumMeshes > 0 && node->mMeshes != nullptr) {
                // vertexFrame stays the identity for nodes that were not baked, and addMeshes()
                // reads that as no transform.
                addMeshes(node, part, vertexFrame);
            }
        }
    }

    // All meshes of one node share one geometry named after the part, each appending its vertices
    // after the previous ones. Each becomes its own Mesh, with indices offset by where its
    // vertices start. For example, meshes of 100 and 50 vertices start at 0 and 100, so index 3 of
    // the second becomes 103.
    void addMeshes(const aiNode* node, ArticulatedModel::Part* part, const CoordinateFrame& frame) {
        ArticulatedModel::Geometry* geometry = m_model.addGeometry(part->name + "_geom");
        CPUVertexArray& vertices = geometry->cpuVertexArray;
        const bool transform = !frame.isIdentity();
        // The geometry has what any of its meshes has; the others' vertices get zero coordinates and
        // tangents marked missing, which cleaning computes.
        vertices.hasTexCoord0 = false;
        vertices.hasTexCoord1 = false;
        vertices.hasTangent = false;
        const float nan = std::numeric_limits<float>::quiet_NaN();

        for (unsigned int k = 0; k < node->mNumMeshes; ++k) {
            const unsigned int meshNumber = node->mMeshes[k];
            if (meshNumber >= m_scene->mNumMeshes || m_scene->mMeshes[meshNumber] == nullptr) {
                fail(format("a node names mesh %u of %u", meshNumber, m_scene->mNumMeshes));
            }
            const aiMesh* mesh = m_scene->mMeshes[meshNumber];
            // A mesh with no faces or no vertices adds nothing, not even an empty Mesh.
            if (mesh->mFaces == nullptr || mesh->mNumFaces == 0 || mesh->mVertices == nullptr ||
                mesh->mNumVertices == 0) {
                continue;
            }
            const int base = vertices.size();
            const int count = int(mesh->mNumVertices);
            vertices.vertex.resize(size_t(base + count));

            const aiVector3D* texCoord0 = mesh->mTextureCoords[0];
            const aiVector3D* texCoord1 = mesh->mTextureCoords[1];
            const bool tangents =
                mesh->mNormals != nullptr && mesh->mTangents != nullptr && mesh->mBitangents != nullptr;
            vertices.hasTexCoord0 = vertices.hasTexCoord0 || texCoord0 != nullptr;
            vertices.hasTexCoord1 = vertices.hasTexCoord1 || texCoord1 != nullptr;
            vertices.hasTangent = vertices.hasTangent || tangents;
            if (texCoord1 != nullptr) {
                // texCoord1 is grown to cover every vertex so far, so earlier meshes without
                // second coordinates get entries before this mesh writes its own.
                vertices.texCoord1.resize(size_t(vertices.size()));
            }

            for (int i = 0; i < count; ++i) {
                CPUVertexArray::Vertex& vertex = vertices.vertex[base + i];
                const aiVector3D& p = mesh->mVertices[i];
                vertex.position = Vector3(p.x, p.y, p.z);
                if (transform) {
                    // Baked positions take the full frame; normals and tangents take only its
                    // rotation.
                    vertex.position = frame.rotation * vertex.position + frame.translation;
                }
                if (mesh->mNormals != nullptr) {
                    const aiVector3D& n = mesh->mNormals[i];
                    vertex.normal = Vector3(n.x, n.y, n.z);
                    if (transform) {
                        vertex.normal = frame.rotation * vertex.normal;
                    }
                }
                if (tangents) {
                    const aiVector3D& t = mesh->mTangents[i];
                    Vector3 tangent(t.x, t.y, t.z);
                    if (transform) {
                        tangent = frame.rotation * tangent;
                    }
                    // Every tangent taken from the file gets w = 1.
                    vertex.tangent = Vector4(tangent.x, tangent.y, tangent.z, 1.0f);
                } else {
                    vertex.tangent = Vector4(nan, nan, nan, nan);
                }
                if (texCoord0 != nullptr) {
                    vertex.texCoord0 = Vector2(texCoord0[i].x, texCoord0[i].y);
                }
                if (texCoord1 != nullptr) {
                    vertices.texCoord1[base + i] = Vector2unorm16(Vector2(texCoord1[i].x, texCoord1[i].y));
                }
            }

            if (mesh->mBones != nullptr && mesh->mNumBones > 0) {
                addBoneWeights(mesh, vertices, base);
            }
            // Every array the geometry carries covers every vertex, also when meshes of one node
            // differ in what they have (a skinned and an unskinned one, say).
            if (vertices.hasBones) {
                vertices.boneIndices.resize(size_t(vertices.size()));
                vertices.boneWeights.resize(size_t(vertices.size()));
            }

            const String meshName = nodeName(mesh->mName);
            ArticulatedModel::Mesh* out =
                m_model.addMesh(!meshName.empty() ? meshName : format("mesh%u", meshNumber), part, geometry);
            for (unsigned int f = 0; f < mesh->mNumFaces; ++f) {
                const aiFace& face = mesh->mFaces[f];
                // A face that is not a triangle, or that has no indices, is skipped rather than
                // failing the load.
                if (face.mNumIndices != 3 || face.mIndices == nullptr) {
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    // Indices are checked against this mesh's own vertex count before being offset
                    // by base into the shared geometry.
                    if (face.mIndices[c] >= mesh->mNumVertices) {
                        fail(format("mesh \"%s\" has an index past its vertices", out->name.c_str()));
                    }
                    out->cpuIndexArray.append(base + int32_t(face.mIndices[c]));
                }
            }
            out->twoSided = false;
            out->primitive = PrimitiveType::TRIANGLES;
            out->material = materialOf(mesh);
        }
        // Second coordinates seen in any mesh are stretched over the vertices of meshes appended
        // after it.
        if (vertices.hasTexCoord1) {
            vertices.texCoord1.resize(size_t(vertices.size()));
        }
    }

    std::shared_ptr<UniversalMaterial> materialOf(const aiMesh* mesh) {
        if (m_materials.empty()) {
            // A scene without materials gives each mesh a new near-white diffuse material.
            return UniversalMaterial::createDiffuse(Color3(0.99f));
        }
        if (mesh->mMaterialIndex >= unsigned(m_materials.size())) {
            fail(format("a mesh names material %u of %d", mesh->mMaterialIndex, m_materials.size()));
        }
        return m_materials[int(mesh->mMaterialIndex)];
    }

    // Keeps up to four bone slots per vertex of this mesh and counts the slots in use in used[]. A
    // fifth weight replaces the weakest slot only if it is stronger. For example, slots 0.4, 0.3,
    // 0.2 and 0.1 with a new 0.25 drop the 0.1; the sum becomes 1.15, and the four weights are
    // later divided by it.
    void addBoneWeights(const aiMesh* mesh, CPUVertexArray& vertices, int base) {
        vertices.hasBones = true;
        // Sizing to the whole geometry also covers the vertices of earlier meshes in this node
        // that had no bones.
        vertices.boneIndices.resize(size_t(vertices.size()));
        vertices.boneWeights.resize(size_t(vertices.size()));
        const int count = int(mesh->mNumVertices);
        Array<int32_t> used;
        used.resize(size_t(count));
        std::fill(used.begin(), used.end(), 0);
        bool overflow = false;

        for (unsigned int b = 0; b < mesh->mNumBones; ++b) {
            const aiBone* bone = mesh->mBones[b];
            if (bone == nullptr) {
                // A null bone is skipped without taking a number.
                continue;
            }
            const std::string name(bone->mName.C_Str());
            int32_t number;
            // A bone shared by several meshes keeps the number and inverse bind pose from where it
            // was first met.
            if (const int32_t* known = m_boneNumber.getPointer(name)) {
                number = *known;
            } else {
                const CoordinateFrame inverseBindPose = frameOf(bone->mOffsetMatrix);
                if (!fuzzyEq(inverseBindPose.rotation.determinant(), 1.0f)) {
                    fail("Inverse bind Pose transform of bone includes scale. This is not supported in Tarrow");
                }
                // Numbers count up from 0, so m_inverseBindPose[number] belongs to this bone.
                number = m_boneCount++;
                m_boneNumber.set(name, number);
                m_inverseBindPose.append(inverseBindPose);
            }
            if (bone->mWeights == nullptr) {
                continue;
            }
            for (unsigned int w = 0; w < bone->mNumWeights; ++w) {
                const aiVertexWeight& weight = bone->mWeights[w];
                // A weight naming a vertex past this mesh fails the load instead of writing into
                // another mesh's vertices.
                if (weight.mVertexId >= mesh->mNumVertices) {
                    fail(format("bone \"%s\" weights a vertex the mesh does not have", name.c_str()));
                }
                const int v = int(weight.mVertexId);
                CPUVertexArray::BoneIndices& indices = vertices.boneIndices[base + v];
                Vector4& weights = vertices.boneWeights[base + v];
                int slot = used[v];
                if (slot >= 4) {
                    // More than four: keep the four strongest (renormalised below).
                    overflow = true;
                    slot = 0;
                    for (int s = 1; s < 4; ++s) {
                        if (weights[s] < weights[slot]) {
                            slot = s;
                        }
                    }
                    if (!(weight.mWeight > weights[slot])) {
                        continue;
                    }
                } else {
                    used[v] = slot + 1;
                }
                indices[size_t(slot)] = number;
                weights[slot] = weight.mWeight;
            }
        }
        for (int v = 0; v < count; ++v) {
            // Slots that were never filled get bone 0 and weight 0.
            for (int s = used[v]; s < 4; ++s) {
                vertices.boneIndices[base + v][size_t(s)] = 0;
                vertices.boneWeights[base + v][s] = 0.0f;
            }
        }
        // Weights are renormalised only if some vertex overflowed. Then every vertex of the mesh
        // with four used slots and a positive sum is rescaled to sum to 1.
        if (overflow) {
            for (int v = 0; v < count; ++v) {
                Vector4& weights = vertices.boneWeights[base + v];
                const float sum = weights.x + weights.y + weights.z + weights.w;
                if (used[v] == 4 && sum > 0.0f) {
                    weights = weights * (1.0f / sum);
                }
            }
        }
    }

    void addSkeleton() {
        // Bone numbers are turned into parts by name, so each bone's name must also be a node's
        // part name. bones[number] lines up with m_inverseBindPose[number].
        Array<ArticulatedModel::Part*>& bones = m_model.boneArray();
        bones.resize(size_t(m_boneCount));
        for (const auto& entry : m_boneNumber) {
            ArticulatedModel::Part* bone = m_model.part(String(entry.key));
            if (bone == nullptr) {
                fail(format("Bone %s doesn't exist", entry.key.c_str()));
            }
            bones[entry.value] = bone;
        }

        std::shared_ptr<Texture> boneTexture;
        if (m_gpu) {
            // The bone texture is two texels wide per bone and two rows high. It exists only for
            // GPU loads; otherwise every mesh gets a null texture.
            boneTexture = Texture::createEmpty(m_model.name() + "_boneTexture", 2 * m_boneCount, 2,
                                               ImageFormat::RGBA32F(), Texture::DIM_2D, Texture::Settings::buffer(), 1);
        }
        m_model.setBoneTexture(boneTexture);

        // Every mesh of the model gets the same bone texture, including meshes from nodes without
        // bones.
        for (ArticulatedModel::Mesh* mesh : m_model.meshArray()) {
            mesh->boneTexture = boneTexture;
            mesh->contributingJoints.clear();
            const CPUVertexArray& vertices = mesh->geometry->cpuVertexArray;
            if (!vertices.hasBones) {
                // An unskinned mesh follows only its own part.
                mesh->contributingJoints.append(mesh->logicalPart);
                continue;
            }
            Array<bool> contributes;
            contributes.resize(size_t(m_boneCount));
            std::fill(contributes.begin(), contributes.end(), false);
            // A bone contributes when any vertex the mesh's triangles reference gives it a
            // positive weight. Contributors are listed in bone-number order, the order that
            // intersection's boneArray lookup relies on.
            for (int32_t index : mesh->cpuIndexArray) {
                for (int s = 0; s < 4; ++s) {
                    if (vertices.boneWeights[index][s] > 0.0f) {
                        contributes[vertices.boneIndices[index][size_t(s)]] = true;
                    }
                }
            }
            for (int j = 0; j < m_boneCount; ++j) {
                if (contributes[j]) {
                    mesh->contributingJoints.append(bones[j]);
                }
            }
        }
        for (int j = 0; j < m_boneCount; ++j) {
            // bones[j] and m_inverseBindPose[j] share the number j.
            bones[j]->inverseBindPoseTransform = m_inverseBindPose[j];
        }
    }

    // Repeat, and any behaviour not listed, becomes cyclic.
    static SplineExtrapolationMode extrapolationOf(aiAnimBehaviour behaviour) {
        switch (behaviour) {
        case aiAnimBehaviour_DEFAULT:
        case aiAnimBehaviour_CONSTANT:
            return SplineExtrapolationMode::CLAMP;
        case aiAnimBehaviour_LINEAR:
            return SplineExtrapolationMode::LINEAR;
        default:
            return SplineExtrapolationMode::CYCLIC;
        }
    }

    void addAnimations() {
        // A scene without an animation list adds no animations, and null animations are skipped.
        if (m_scene->mAnimations == nullptr) {
            return;
        }
        for (unsigned int a = 0; a < m_scene->mNumAnimations; ++a) {
            const aiAnimation* animation = m_scene->mAnimations[a];
            if (animation == nullptr) {
                continue;
            }
            const double ticksPerSecond =
                animation->mTicksPerSecond > 0.0 ? animation->mTicksPerSecond : DEFAULT_TICKS_PER_SECOND;
            // Animations with the same name share one entry, and a later one's duration replaces
            // an earlier one's.
            ArticulatedModel::Animation& out = m_model.animationTable().getCreate(String(animation->mName.C_Str()));
            // For example, 50 ticks in a file that gives 0 ticks per second last 50 / 25 = 2
            // seconds.
            out.duration = animation->mDuration / ticksPerSecond;
            if (animation->mChannels == nullptr) {
                continue;
            }
            for (unsigned int c = 0; c < animation->mNumChannels; ++c) {
                const aiNodeAnim* channel = animation->mChannels[c];
                // A channel without positions or without rotations has nothing to pair keys with.
                if (channel == nullptr || channel->mPositionKeys == nullptr || channel->mNumPositionKeys == 0 ||
                    channel->mRotationKeys == nullptr || channel->mNumRotationKeys == 0) {
                    continue;
                }
                addChannel(*channel, ticksPerSecond, out);
            }
        }
    }

    // Builds a position spline and a rotation spline from the channel's keys, gives both the
    // animation's extrapolation and final interval, then samples both at the merged key times into
    // the node's pose spline. Only mPreState picks the extrapolation.
    static void addChannel(const aiNodeAnim& channel, double ticksPerSecond, ArticulatedModel::Animation& animation) {
        PhysicsFrameSpline& spline = animation.poseSpline.getCreate(String(channel.mNodeName.C_Str()));
        const SplineExtrapolationMode extrapolation = extrapolationOf(channel.mPreState);

        PhysicsFrameSpline positions;
        for (unsigned int i = 0; i < channel.mNumPositionKeys; ++i) {
            const aiVectorKey& key = channel.mPositionKeys[i];
            positions.append(secondsAsFloat(key.mTime / ticksPerSecond),
                             PhysicsFrame(Quat(), Vector3(key.mValue.x, key.mValue.y, key.mValue.z)));
        }
        PhysicsFrameSpline rotations;
        for (unsigned int i = 0; i < channel.mNumRotationKeys; ++i) {
            const aiQuatKey& key = channel.mRotationKeys[i];
            rotations.append(secondsAsFloat(key.mTime / ticksPerSecond),
                             PhysicsFrame(Quat(key.mValue.x, key.mValue.y, key.mValue.z, key.mValue.w), Vector3()));
        }
        for (PhysicsFrameSpline* s : {&positions, &rotations}) {
            s->extrapolationMode = extrapolation;
            // finalInterval is the duration left after the last key: a duration of 2 s with keys
            // from 0 to 1.5 s gives 0.5.
            s->finalInterval = secondsAsFloat(animation.duration - double(s->time.last() - s->time[0]));
        }

        // One key wherever either list has one; times that agree within the tolerance count once.
        Array<float> times;
        const Array<float>& p = positions.time;
        const Array<float>& q = rotations.time;
        // For example, positions at 0, 1 and 2 with rotations at 0 and 1.5 give the times 0, 1,
        // 1.5 and 2.
        int i = 0;
        int j = 0;
        // The caller skips channels without both kinds of keys, so index 0 exists in both lists.
        if (q[0] <= p[0]) {
            times.append(q[j++]);
        } else {
            times.append(p[i++]);
        }
        while (i < p.size() && j < q.size()) {
            // A head that matches the last kept time is dropped. Otherwise the earlier head is
            // kept, and the rotation's on a tie.
            if (fuzzyEq(p[i], times.last())) {
                ++i;
            } else if (fuzzyEq(q[j], times.last())) {
                ++j;
            } else if (q[j] <= p[i]) {
                times.append(q[j++]);
            } else {
                times.append(p[i++]);
            }
        }
        // Whatever is left of either list is appended, skipping near-duplicates of the last kept
        // time.
        for (; i < p.size(); ++i) {
            if (!fuzzyEq(p[i], times.last())) {
                times.append(p[i]);
            }
        }
        for (; j < q.size(); ++j) {
            if (!fuzzyEq(q[j], times.last())) {
                times.append(q[j]);
            }
        }

        for (float t : times) {
            // Each key pairs the rotation spline's rotation with the position spline's translation
            // at that time. Both are evaluated with the extrapolation and final interval set
            // above.
            spline.append(t, PhysicsFrame(rotations.evaluate(t).rotation, positions.evaluate(t).translation));
        }
        spline.extrapolationMode = extrapolation;
        spline.finalInterval = secondsAsFloat(animation.duration - double(spline.time.last() - spline.time[0]));
    }

    ArticulatedModel& m_model;
    const String m_filename;
    const bool m_gpu;
    // Set by run() and valid only while the import runs, since the Assimp importer or the caller
    // owns the scene.
    const aiScene* m_scene = nullptr;
    String m_directory;
    Array<std::shared_ptr<UniversalMaterial>> m_materials;
    // Lets a child find its parent's part; it is filled in breadth-first order.
    Table<const aiNode*, ArticulatedModel::Part*> m_partOfNode;
    // Holds only nodes whose frames went into their vertices, each with the frame composed from
    // the topmost baked ancestor down.
    Table<const aiNode*, CoordinateFrame> m_bakedFrame;
    // A bone's number is the order in which its name is first met over all meshes.
    Table<std::string, int32_t> m_boneNumber;
    // Indexed by bone number.
    Array<CoordinateFrame> m_inverseBindPose;
    int32_t m_boneCount = 0;
};

} // namespace

void AssimpImport::load(ArticulatedModel& model, const String& filename,
                        ColladaOptions::TransmissiveChoice transmissiveChoice, bool gpu) {
    // A fresh Importer for each load, so no state carries from one import to the next.
    Importer(model, filename, gpu).read(transmissiveChoice);
}

void AssimpImport::importScene(ArticulatedModel& model, const aiScene* scene, const String& filename,
                               ColladaOptions::TransmissiveChoice transmissiveChoice, bool gpu) {
    // Converts a scene the caller already holds: there is no child-process check and no reading
    // here, and the caller keeps the scene.
    Importer(model, filename, gpu).run(scene, transmissiveChoice);
}

void AssimpImport::setTimeLimit(double seconds) {
    // Infinity is how to set no limit; zero, negatives and NaN are refused.
    alwaysAssert(seconds > 0.0, "AssimpImport::setTimeLimit: the limit must be positive (infinity for none)");
    s_timeLimit.store(seconds);
}

double AssimpImport::timeLimit() {
    return s_timeLimit.load();
}

void ArticulatedModel::loadAssimp(const Specification& specification) {
    AssimpImport::load(*this, specification.filename, specification.colladaOptions.transmissiveChoice);
}

} // namespace Tarrow
