// Geometry cleaning: smoothed normals where they are missing, welding of equal corners, rebuilt
// index lists, tangent frames and bounds.
#include <GLTarrow/model/ArticulatedModel.h>

#include <Tarrow/core/AreaMemoryManager.h>
#include <Tarrow/core/SmallArray.h>
#include <Tarrow/core/Stopwatch.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/core/superFastHash.h>
#include <Tarrow/math/scalarMath.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace Tarrow {

namespace {

using Geometry = ArticulatedModel::Geometry;
using Mesh = ArticulatedModel::Mesh;

// Floats compare equal when == says so or both are NaN, and hash through canonical bits (both
// zeros as +0, every NaN as one), so that equal keys always meet in one bucket.
bool sameFloat(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

uint32_t canonicalBits(float value) {
    if (value == 0.0f) {
        return 0u;
    }
    if (std::isnan(value)) {
        return 0x7fc00000u;
    }
    return floatBits(value);
}

struct PositionHash {
    static size_t hashCode(const Vector3& v) {
        return size_t(canonicalBits(v.x) + 37u * canonicalBits(v.y) + 101u * canonicalBits(v.z));
    }
};

struct PositionEquals {
    static bool equals(const Vector3& a, const Vector3& b) {
        return sameFloat(a.x, b.x) && sameFloat(a.y, b.y) && sameFloat(a.z, b.z);
    }
};

// One triangle corner, copied out of the vertex arrays.
struct FaceVertex {
    Vector3 position;
    Vector3 normal;
    Vector4 tangent;
    Vector2 texCoord0;
    Vector2unorm16 texCoord1;
    CPUVertexArray::BoneIndices boneIndices = {0, 0, 0, 0};
    Vector4 boneWeights;
    /** The vertex it was copied from, so computed normals can be written back without welding. */
    int source = 0;
};

// Corners weld when everything but normal and tangent agrees.
struct FaceVertexHash {
    static size_t hashCode(const FaceVertex& v) {
        const uint32_t texCoord1 = uint32_t(v.texCoord1.x) | (uint32_t(v.texCoord1.y) << 16);
        const uint32_t bones = superFastHash(v.boneIndices.data(), sizeof(v.boneIndices));
        const uint32_t weights = canonicalBits(v.boneWeights.x) + 37u * canonicalBits(v.boneWeights.y) +
                                 101u * canonicalBits(v.boneWeights.z) + 241u * canonicalBits(v.boneWeights.w);
        const uint32_t texCoord0 = canonicalBits(v.texCoord0.x) + 37u * canonicalBits(v.texCoord0.y);
        return size_t(texCoord1 ^ bones ^ weights ^ texCoord0 ^ uint32_t(PositionHash::hashCode(v.position)));
    }
};

struct FaceVertexEquals {
    static bool equals(const FaceVertex& a, const FaceVertex& b) {
        return PositionEquals::equals(a.position, b.position) && sameFloat(a.texCoord0.x, b.texCoord0.x) &&
               sameFloat(a.texCoord0.y, b.texCoord0.y) && a.texCoord1.x == b.texCoord1.x &&
               a.texCoord1.y == b.texCoord1.y && a.boneIndices == b.boneIndices &&
               sameFloat(a.boneWeights.x, b.boneWeights.x) && sameFloat(a.boneWeights.y, b.boneWeights.y) &&
               sameFloat(a.boneWeights.z, b.boneWeights.z) && sameFloat(a.boneWeights.w, b.boneWeights.w);
    }
};

struct Face {
    FaceVertex vertex[3];
    Mesh* mesh = nullptr;
    /** e1 x e2: twice the area long. */
    Vector3 weightedNormal;
    Vector3 unitNormal;
};

using AdjacentFaceTable = Table<Vector3, SmallArray<int, 7>, PositionHash, PositionEquals>;

bool countsAsZero(const Vector3& v) {
    const float s = std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z);
    if (std::isnan(s)) {
        return true;
    }
    const float scale = std::isinf(s + 1.0f) ? 1.0f : s + 1.0f;
    return s == 0.0f || s <= 1e-5f * scale;
}

Array<Mesh*> meshesOf(const Geometry* geometry, const Array<Mesh*>& all) {
    Array<Mesh*> meshes;
    for (Mesh* mesh : all) {
        if (mesh->geometry == geometry) {
            meshes.append(mesh);
        }
    }
    return meshes;
}

void buildFaceArray(const Geometry& geometry, const Array<Mesh*>& meshes, Array<Face>& faces,
                    AdjacentFaceTable& adjacentFaces) {
    adjacentFaces.clear();
    size_t triangles = 0;
    for (const Mesh* mesh : meshes) {
        triangles += size_t(mesh->triangleCount());
    }
    faces.resize(triangles, false);

    const CPUVertexArray& vertices = geometry.cpuVertexArray;
    int faceIndex = 0;
    for (Mesh* mesh : meshes) {
        const Array<int32_t>& indices = mesh->cpuIndexArray;
        for (int i = 0; i + 2 < indices.size(); i += 3, ++faceIndex) {
            Face& face = faces[faceIndex];
            face = Face();
            face.mesh = mesh;
            for (int k = 0; k < 3; ++k) {
                const int index = indices[i + k];
                if (index < 0 || index >= vertices.size()) {
                    throw String(format("ArticulatedModel: mesh \"%s\" of geometry \"%s\" refers to vertex %d of %d",
                                        mesh->name.c_str(), geometry.name.c_str(), index, vertices.size()));
                }
                const CPUVertexArray::Vertex& source = vertices.vertex[index];
                FaceVertex& corner = face.vertex[k];
                corner.position = source.position;
                corner.normal = source.normal;
                corner.tangent = source.tangent;
                corner.texCoord0 = source.texCoord0;
                corner.source = index;
                if (vertices.hasTexCoord1) {
                    corner.texCoord1 = vertices.texCoord1[index];
                }
                if (vertices.hasBones) {
                    corner.boneIndices = vertices.boneIndices[index];
                    corner.boneWeights = vertices.boneWeights[index];
                }
                adjacentFaces.getCreate(corner.position).append(faceIndex);
            }
            face.weightedNormal = (face.vertex[1].position - face.vertex[0].position)
                                      .cross(face.vertex[2].position - face.vertex[0].position);
            face.unitNormal = face.weightedNormal.directionOrZero();
        }
    }
}

void computeMissingVertexNormals(Array<Face>& faces, const AdjacentFaceTable& adjacentFaces, float smoothAngle) {
    const float cosine = std::cos(smoothAngle);
    for (Face& face : faces) {
        for (FaceVertex& corner : face.vertex) {
            if (!std::isnan(corner.normal.x)) {
                continue;
            }
            Vector3 sum = Vector3::zero();
            const SmallArray<int, 7>& neighbours = adjacentFaces.get(corner.position);
            if (!countsAsZero(face.unitNormal)) {
                for (int n = 0; n < neighbours.size(); ++n) {
                    const Face& other = faces[neighbours[n]];
                    if (other.unitNormal.dot(face.unitNormal) >= cosine) {
                        sum += other.weightedNormal;
                    }
                }
                if (countsAsZero(sum)) {
                    sum = face.unitNormal;
                }
            } else {
                // A degenerate triangle takes whatever its neighbours agree on.
                for (int n = 0; n < neighbours.size(); ++n) {
                    sum += faces[neighbours[n]].weightedNormal;
                }
                if (countsAsZero(sum)) {
                    sum = Vector3(0, 1, 0);
                }
            }
            corner.normal = sum.directionOrZero();
        }
    }
}

void appendVertex(CPUVertexArray& vertices, const FaceVertex& corner) {
    CPUVertexArray::Vertex vertex;
    vertex.position = corner.position;
    vertex.normal = corner.normal;
    vertex.tangent = corner.tangent;
    vertex.texCoord0 = corner.texCoord0;
    vertices.vertex.append(vertex);
    if (vertices.hasTexCoord1) {
        vertices.texCoord1.append(corner.texCoord1);
    }
    if (vertices.hasBones) {
        vertices.boneIndices.append(corner.boneIndices);
        vertices.boneWeights.append(corner.boneWeights);
    }
}

void mergeVertices(Geometry& geometry, const Array<Face>& faces, float weldAngle, const Array<Mesh*>& meshes) {
    for (Mesh* mesh : meshes) {
        mesh->cpuIndexArray.clear(false);
        mesh->gpuIndexArray = IndexStream();
    }
    CPUVertexArray& vertices = geometry.cpuVertexArray;
    vertices.vertex.clear(false);
    vertices.texCoord1.clear(false);
    vertices.boneIndices.clear(false);
    vertices.boneWeights.clear(false);
    vertices.prevPosition.clear(false);

    Table<FaceVertex, SmallArray<int, 4>, FaceVertexHash, FaceVertexEquals> welded;
    // Nodes from an arena: the whole table goes at once when the call ends.
    welded.clearAndSetMemoryManager(AreaMemoryManager::create(10485760));
    const float cosine = std::cos(weldAngle);
    for (const Face& face : faces) {
        int newIndex[3];
        for (int k = 0; k < 3; ++k) {
            const FaceVertex& corner = face.vertex[k];
            SmallArray<int, 4>& group = welded.getCreate(corner);
            int chosen = -1;
            for (int g = 0; g < group.size() && chosen < 0; ++g) {
                const Vector3& normal = vertices.vertex[group[g]].normal;
                if (normal.dot(corner.normal) >= cosine || countsAsZero(normal) || countsAsZero(corner.normal)) {
                    chosen = group[g];
                }
            }
            if (chosen < 0) {
                chosen = vertices.size();
                appendVertex(vertices, corner);
                group.append(chosen);
            }
            newIndex[k] = chosen;
        }
        // Welding can collapse a triangle; such triangles are dropped.
        if (newIndex[0] != newIndex[1] && newIndex[1] != newIndex[2] && newIndex[0] != newIndex[2]) {
            face.mesh->cpuIndexArray.append(newIndex[0]);
            face.mesh->cpuIndexArray.append(newIndex[1]);
            face.mesh->cpuIndexArray.append(newIndex[2]);
        }
    }
}

// Without welding the computed normals would go with the face records; they are written back to
// the vertices they came from instead (a vertex shared by faces at a hard edge keeps the last).
void writeBackNormals(Geometry& geometry, const Array<Face>& faces) {
    for (const Face& face : faces) {
        for (const FaceVertex& corner : face.vertex) {
            CPUVertexArray::Vertex& vertex = geometry.cpuVertexArray.vertex[corner.source];
            vertex.normal = corner.normal;
        }
    }
}

} // namespace

void ArticulatedModel::cleanGeometry(const CleanGeometrySettings& settings) {
    for (Geometry* geometry : m_geometryArray) {
        geometry->cleanGeometry(settings, m_meshArray);
    }
}

void ArticulatedModel::Geometry::clearGPUArrays() {
    gpuPositionArray = AttributeArray();
    gpuNormalArray = AttributeArray();
    gpuTexCoord0Array = AttributeArray();
    gpuTangentArray = AttributeArray();
    gpuTexCoord1Array = AttributeArray();
    gpuBoneIndicesArray = AttributeArray();
    gpuBoneWeightsArray = AttributeArray();
}

void ArticulatedModel::Geometry::cleanGeometry(const CleanGeometrySettings& settings, const Array<Mesh*>& allMeshes) {
    Stopwatch timer("Stopwatch");
    timer.setEnabled(false);
    clearGPUArrays();
    const Array<Mesh*> meshes = meshesOf(this, allMeshes);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (CPUVertexArray::Vertex& vertex : cpuVertexArray.vertex) {
        if (settings.forceComputeNormals) {
            vertex.normal = Vector3(nan, nan, nan);
        }
        if (settings.forceComputeTangents) {
            vertex.tangent = Vector4(nan, nan, nan, nan);
        }
    }

    bool needNormals = false;
    bool needTangents = false;
    for (CPUVertexArray::Vertex& vertex : cpuVertexArray.vertex) {
        if (std::isnan(vertex.normal.x)) {
            vertex.tangent.x = nan;
            needNormals = true;
        }
    }
    if (needNormals) {
        needTangents = true;
    } else {
        for (const CPUVertexArray::Vertex& vertex : cpuVertexArray.vertex) {
            if (std::isnan(vertex.tangent.x)) {
                needTangents = true;
                break;
            }
        }
    }
    timer.mark("  determineCleaningNeeds");

    if (needNormals || (settings.forceVertexMerging && settings.allowVertexMerging)) {
        Array<Face> faces;
        AdjacentFaceTable adjacentFaces;
        adjacentFaces.clearAndSetMemoryManager(AreaMemoryManager::create(10485760));
        buildFaceArray(*this, meshes, faces, adjacentFaces);
        timer.mark("  buildFaceArray");
        if (needNormals) {
            computeMissingVertexNormals(faces, adjacentFaces, settings.maxSmoothAngleDegrees);
            timer.mark("  computeMissingVertexNormals");
        }
        if (settings.allowVertexMerging) {
            mergeVertices(*this, faces, settings.maxNormalWeldAngleDegrees, meshes);
            timer.mark("  mergeVertices");
        } else if (needNormals) {
            writeBackNormals(*this, faces);
        }
    }
    timer.mark("  deallocation of adjacentFaceTable");

    if (needTangents) {
        computeMissingTangents(meshes);
        timer.mark("  computeMissingTangents");
    }
    computeBounds(meshes);
}

void ArticulatedModel::Geometry::computeMissingTangents(const Array<Mesh*>& allMeshes) {
    Array<CPUVertexArray::Vertex>& vertices = cpuVertexArray.vertex;
    if (!cpuVertexArray.hasTexCoord0) {
        cpuVertexArray.hasTangent = false;
        for (CPUVertexArray::Vertex& vertex : vertices) {
            vertex.tangent = Vector4(0, 0, 0, 0);
        }
        return;
    }
    cpuVertexArray.hasTangent = true;
    Array<Vector3> tan1;
    Array<Vector3> tan2;
    tan1.resize(size_t(vertices.size()));
    tan2.resize(size_t(vertices.size()));
    for (int i = 0; i < vertices.size(); ++i) {
        tan1[i] = Vector3::zero();
        tan2[i] = Vector3::zero();
    }
    for (const Mesh* mesh : meshesOf(this, allMeshes)) {
        const Array<int32_t>& indices = mesh->cpuIndexArray;
        for (int i = 0; i + 2 < indices.size(); i += 3) {
            const int i0 = indices[i];
            const int i1 = indices[i + 1];
            const int i2 = indices[i + 2];
            const Vector3 e1 = vertices[i1].position - vertices[i0].position;
            const Vector3 e2 = vertices[i2].position - vertices[i0].position;
            const Vector2& t0 = vertices[i0].texCoord0;
            const float s1 = vertices[i1].texCoord0.x - t0.x;
            const float t1 = vertices[i1].texCoord0.y - t0.y;
            const float s2 = vertices[i2].texCoord0.x - t0.x;
            const float t2 = vertices[i2].texCoord0.y - t0.y;
            const float r = 1.0f / (s1 * t2 - s2 * t1);
            const Vector3 sdir = (e1 * t2 - e2 * t1) * r;
            const Vector3 tdir = (e2 * s1 - e1 * s2) * r;
            for (int index : {i0, i1, i2}) {
                tan1[index] += sdir;
                tan2[index] += tdir;
            }
        }
    }
    for (int i = 0; i < vertices.size(); ++i) {
        CPUVertexArray::Vertex& vertex = vertices[i];
        if (!std::isnan(vertex.tangent.x)) {
            continue;
        }
        const Vector3& n = vertex.normal;
        const Vector3& t = tan1[i];
        Vector3 direction = (t - n * n.dot(t)).directionOrZero();
        if (countsAsZero(direction)) {
            // Degenerate texture coordinates: any tangent perpendicular to the normal.
            Vector3 first;
            Vector3 second;
            n.direction().tangentBasis(first, second);
            direction = first.directionOrZero();
        }
        const float handedness = (n.cross(t).dot(tan2[i]) >= 0.0f) ? -1.0f : 1.0f;
        vertex.tangent = Vector4(direction, handedness);
    }
}

void ArticulatedModel::Geometry::computeBounds(const Array<Mesh*>& allMeshes) {
    boxBounds = AABox::empty();
    for (Mesh* mesh : meshesOf(this, allMeshes)) {
        AABox box = AABox::empty();
        for (int32_t index : mesh->cpuIndexArray) {
            box.merge(cpuVertexArray.vertex[index].position);
        }
        mesh->boxBounds = box;
        mesh->sphereBounds = box.boundingSphere();
        boxBounds.merge(box);
    }
    sphereBounds = boxBounds.boundingSphere();
}

} // namespace Tarrow
