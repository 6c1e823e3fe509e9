// Geometry cleaning: smoothed normals where they are missing, welding of equal corners, rebuilt
// index lists, tangent frames and bounds.
#include <GLTarrow/model/ArticulatedModel.h>

#include <Tarrow/core/Stopwatch.h>
#include <Tarrow/core/superFastHash.h>
#include <Tarrow/math/scalarMath.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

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

bool samePosition(const Vector3& a, const Vector3& b) {
    return sameFloat(a.x, b.x) && sameFloat(a.y, b.y) && sameFloat(a.z, b.z);
}

uint64_t mixHash(uint64_t h) {
    h ^= h >> 31;
    h *= 0x7fb5d329728ea185ull;
    h ^= h >> 27;
    h *= 0x81dadef4bc2dd44dull;
    return h ^ (h >> 33);
}

uint64_t positionHash(const Vector3& v) {
    return mixHash((uint64_t(canonicalBits(v.x)) << 32 | canonicalBits(v.y)) ^
                   (uint64_t(canonicalBits(v.z)) * 0x9e3779b97f4a7c15ull));
}

float sumOfMagnitudes(const Vector3& v) {
    return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z);
}

/** For unit vectors (or the zero vector): whether v is nothing, or too short to be a direction. */
bool countsAsZero(const Vector3& v) {
    const float s = sumOfMagnitudes(v);
    if (std::isnan(s)) {
        return true;
    }
    const float scale = std::isinf(s + 1.0f) ? 1.0f : s + 1.0f;
    return s == 0.0f || s <= 1e-5f * scale;
}

/**
 Whether a sum of vectors whose magnitudes add up to `magnitude` cancelled to nothing. Relative to
 what was added, so that the faces of tiny models (millimetres in metres) do not count as zero.
*/
bool cancelled(const Vector3& sum, float magnitude) {
    const float s = sumOfMagnitudes(sum);
    if (std::isnan(s)) {
        return true;
    }
    return s == 0.0f || (!std::isinf(s) && s <= 1e-5f * magnitude);
}

/**
 v at unit length when it is at least `floor` long, else zero. Vectors of ordinary length go through
 directionOrZero; shorter ones are scaled up first, so that tiny geometry keeps its directions.
*/
Vector3 directionAbove(const Vector3& v, float floor) {
    const float length = v.length();
    if (!(length >= floor) || length == 0.0f) {
        return Vector3::zero();
    }
    if (length >= 1e-7f) {
        return v.directionOrZero();
    }
    const float largest = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    return (v * (1.0f / largest)).direction();
}

/** Refuses an index that names none of the geometry's vertices: cleaning reads and writes through them. */
void checkIndex(int32_t index, const Mesh& mesh, const Geometry& geometry) {
    if (index < 0 || index >= geometry.cpuVertexArray.size()) {
        throw String(format("ArticulatedModel: mesh \"%s\" of geometry \"%s\" refers to vertex %d of %d",
                            mesh.name.c_str(), geometry.name.c_str(), index, geometry.cpuVertexArray.size()));
    }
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

// Runs body(begin, end) over slices of [0, count) on the machine's cores, the first slice on the
// caller; counts too small to pay for a thread run on the caller alone. The bodies write disjoint
// ranges, so the result does not depend on how the range is cut.
template <class Body>
void parallelFor(size_t count, const Body& body) {
    constexpr size_t minimumSlice = size_t(1) << 15;
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t slices = std::min(cores, count / minimumSlice);
    if (slices <= 1) {
        body(size_t(0), count);
        return;
    }
    const size_t sliceSize = (count + slices - 1) / slices;
    std::vector<std::thread> threads;
    threads.reserve(slices - 1);
    size_t begin = sliceSize;
    for (; begin < count; begin += sliceSize) {
        const size_t end = std::min(count, begin + sliceSize);
        try {
            threads.emplace_back([&body, begin, end] { body(begin, end); });
        } catch (const std::system_error&) {
            // No thread to be had: the caller does the rest.
            break;
        }
    }
    body(size_t(0), std::min(count, sliceSize));
    for (; begin < count; begin += sliceSize) {
        body(begin, std::min(count, begin + sliceSize));
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

/**
 Numbers the classes of equal items 0, 1, 2, ... in the order of their first item, in one pass over
 an open-addressed table of first items: classOf[i] for every i < count. hashOf(i) and equal(i, j)
 define the classes. Returns the number of classes.
*/
template <class Hash, class Equal>
int classify(int count, const Hash& hashOf, const Equal& equal, Array<int>& classOf) {
    classOf.resize(size_t(count), false);
    size_t slots = 16;
    while (slots < size_t(count) * 2) {
        slots *= 2;
    }
    const size_t mask = slots - 1;
    Array<int> first;
    first.resize(slots, false);
    std::memset(first.data(), 0xff, slots * sizeof(int));
    int classes = 0;
    for (int i = 0; i < count; ++i) {
        size_t slot = size_t(hashOf(i)) & mask;
        while (true) {
            const int other = first[slot];
            if (other < 0) {
                first[slot] = i;
                classOf[i] = classes++;
                break;
            }
            if (equal(i, other)) {
                classOf[i] = classOf[other];
                break;
            }
            slot = (slot + 1) & mask;
        }
    }
    return classes;
}

/**
 The working data of one geometry's cleaning, in flat arrays shared by the steps: the corners of
 every triangle (three per face, faces in mesh order), the faces' normals, the vertices' position
 classes with the faces around each, and the computed corner normals.
*/
class Cleaner {
public:
    Cleaner(Geometry& geometry, const Array<Mesh*>& meshes) : m_geometry(geometry), m_meshes(meshes) {}

    /** Copies the corners, checking every index; the face normals. */
    void gatherFaces();
    /** Numbers the vertices' positions: equal positions, one class. */
    void classifyPositions();
    /** For each position class, the faces with a corner there (a face once per such corner). */
    void buildAdjacency();
    void computeMissingVertexNormals(float smoothAngle);
    void smoothCornersAt(int position, float cosine);
    /** Welds corners into the new vertex array and rebuilds the meshes' index lists. */
    void mergeVertices(float weldAngle);
    /** Without welding: the computed normals go back to the vertices they came from. */
    void writeBackNormals();

private:
    const Vector3& cornerNormal(size_t corner) const {
        return m_computedNormals ? m_cornerNormal[corner] : m_geometry.cpuVertexArray.vertex[m_cornerVertex[corner]].normal;
    }

    /** Classes of corners that may weld: equal in everything but normal and tangent. */
    int classifyWeldKeys(Array<int>& keyOf) const;

    Geometry& m_geometry;
    const Array<Mesh*>& m_meshes;
    /** The vertex of each corner; welding turns it into the corner's new vertex. */
    Array<int> m_cornerVertex;
    /** e1 x e2 of each face: twice the area long. */
    Array<Vector3> m_weightedNormal;
    Array<Vector3> m_unitNormal;
    Array<int> m_positionOf;
    int m_positionCount = 0;
    bool m_positionsNumbered = false;
    /** The corners at position class p are m_adjacentCorner[m_adjacencyStart[p] .. m_adjacencyStart[p + 1]). */
    Array<int> m_adjacencyStart;
    Array<int> m_adjacentCorner;
    Array<Vector3> m_cornerNormal;
    bool m_computedNormals = false;
};

void Cleaner::gatherFaces() {
    size_t triangles = 0;
    for (const Mesh* mesh : m_meshes) {
        triangles += size_t(mesh->triangleCount());
    }
    m_cornerVertex.resize(triangles * 3, false);
    const CPUVertexArray& vertices = m_geometry.cpuVertexArray;
    size_t corner = 0;
    for (const Mesh* mesh : m_meshes) {
        const Array<int32_t>& indices = mesh->cpuIndexArray;
        const size_t used = size_t(mesh->triangleCount()) * 3;
        for (size_t i = 0; i < used; ++i) {
            checkIndex(indices[i], *mesh, m_geometry);
            m_cornerVertex[corner++] = indices[i];
        }
    }

    m_weightedNormal.resizeForOverwrite(triangles);
    m_unitNormal.resizeForOverwrite(triangles);
    const CPUVertexArray::Vertex* vertex = vertices.vertex.data();
    parallelFor(triangles, [&](size_t begin, size_t end) {
        for (size_t face = begin; face < end; ++face) {
            const Vector3& p0 = vertex[m_cornerVertex[3 * face]].position;
            const Vector3& p1 = vertex[m_cornerVertex[3 * face + 1]].position;
            const Vector3& p2 = vertex[m_cornerVertex[3 * face + 2]].position;
            const Vector3 e1 = p1 - p0;
            const Vector3 e2 = p2 - p0;
            m_weightedNormal[face] = e1.cross(e2);
            // Degenerate when the edges are too close to parallel for their cross product to point anywhere.
            m_unitNormal[face] = directionAbove(m_weightedNormal[face], 1e-7f * e1.length() * e2.length());
        }
    });
}

void Cleaner::classifyPositions() {
    const CPUVertexArray::Vertex* vertex = m_geometry.cpuVertexArray.vertex.data();
    m_positionCount = classify(
        m_geometry.cpuVertexArray.size(), [vertex](int i) { return positionHash(vertex[i].position); },
        [vertex](int i, int j) { return samePosition(vertex[i].position, vertex[j].position); }, m_positionOf);
    m_positionsNumbered = true;
}

void Cleaner::buildAdjacency() {
    // Counting sort of the corners by position: corners in order keep the faces in order.
    m_adjacencyStart.resize(size_t(m_positionCount) + 1, false);
    std::memset(m_adjacencyStart.data(), 0, m_adjacencyStart.size() * sizeof(int));
    const size_t corners = size_t(m_cornerVertex.size());
    for (size_t corner = 0; corner < corners; ++corner) {
        ++m_adjacencyStart[m_positionOf[m_cornerVertex[corner]] + 1];
    }
    for (int p = 0; p < m_positionCount; ++p) {
        m_adjacencyStart[p + 1] += m_adjacencyStart[p];
    }
    m_adjacentCorner.resize(corners, false);
    Array<int> next = m_adjacencyStart;
    for (size_t corner = 0; corner < corners; ++corner) {
        m_adjacentCorner[next[m_positionOf[m_cornerVertex[corner]]]++] = int(corner);
    }
}

/**
 The corners at one position, each with the faces of all of them as neighbours. The dot products
 of the faces' unit normals are taken once per pair; where every pair is within the smoothing
 angle (the common case, a smooth surface), every corner's sum is the same sum in the same order,
 so it is added and normalised once.
*/
void Cleaner::smoothCornersAt(int position, float cosine) {
    constexpr int maximumPairs = 16;
    const int* const corner = m_adjacentCorner.data() + m_adjacencyStart[position];
    const int count = m_adjacencyStart[position + 1] - m_adjacencyStart[position];
    const CPUVertexArray::Vertex* vertex = m_geometry.cpuVertexArray.vertex.data();
    const auto faceOf = [corner](int i) { return corner[i] / 3; };

    bool missing = false;
    for (int i = 0; i < count && !missing; ++i) {
        missing = std::isnan(vertex[m_cornerVertex[corner[i]]].normal.x);
    }
    if (!missing) {
        for (int i = 0; i < count; ++i) {
            m_cornerNormal[corner[i]] = vertex[m_cornerVertex[corner[i]]].normal;
        }
        return;
    }

    // The weighted normals of all neighbours, in list order: what a degenerate corner takes, and
    // what every corner takes when all pairs are within the angle.
    Vector3 all = Vector3::zero();
    float allMagnitude = 0.0f;
    for (int i = 0; i < count; ++i) {
        all += m_weightedNormal[faceOf(i)];
        allMagnitude += sumOfMagnitudes(m_weightedNormal[faceOf(i)]);
    }
    bool allWithin = count <= maximumPairs;
    bool within[maximumPairs][maximumPairs];
    if (allWithin) {
        for (int i = 0; i < count; ++i) {
            const Vector3& unit = m_unitNormal[faceOf(i)];
            for (int j = i; j < count; ++j) {
                within[i][j] = within[j][i] = m_unitNormal[faceOf(j)].dot(unit) >= cosine;
                allWithin = allWithin && within[i][j];
            }
        }
    }
    const bool allCancelled = cancelled(all, allMagnitude);
    const Vector3 allDirection = directionAbove(all, 0.0f);

    for (int i = 0; i < count; ++i) {
        const CPUVertexArray::Vertex& source = vertex[m_cornerVertex[corner[i]]];
        if (!std::isnan(source.normal.x)) {
            m_cornerNormal[corner[i]] = source.normal;
            continue;
        }
        const Vector3& unit = m_unitNormal[faceOf(i)];
        Vector3 normal;
        if (countsAsZero(unit)) {
            // A degenerate triangle takes whatever its neighbours agree on.
            normal = allCancelled ? Vector3(0, 1, 0) : allDirection;
        } else if (allWithin) {
            normal = allCancelled ? unit.directionOrZero() : allDirection;
        } else {
            Vector3 sum = Vector3::zero();
            float magnitude = 0.0f;
            for (int j = 0; j < count; ++j) {
                const bool accepted = count <= maximumPairs ? within[i][j]
                                                            : m_unitNormal[faceOf(j)].dot(unit) >= cosine;
                if (accepted) {
                    sum += m_weightedNormal[faceOf(j)];
                    magnitude += sumOfMagnitudes(m_weightedNormal[faceOf(j)]);
                }
            }
            normal = cancelled(sum, magnitude) ? unit.directionOrZero() : directionAbove(sum, 0.0f);
        }
        m_cornerNormal[corner[i]] = normal;
    }
}

void Cleaner::computeMissingVertexNormals(float smoothAngle) {
    const float cosine = std::cos(smoothAngle);
    m_cornerNormal.resize(size_t(m_cornerVertex.size()), false);
    m_computedNormals = true;
    parallelFor(size_t(m_positionCount), [&](size_t begin, size_t end) {
        for (size_t position = begin; position < end; ++position) {
            smoothCornersAt(int(position), cosine);
        }
    });
}

int Cleaner::classifyWeldKeys(Array<int>& keyOf) const {
    const CPUVertexArray& vertices = m_geometry.cpuVertexArray;
    const CPUVertexArray::Vertex* vertex = vertices.vertex.data();
    const bool texCoord1 = vertices.hasTexCoord1;
    const bool bones = vertices.hasBones;
    const int count = vertices.size();
    // Positions are numbered already when normals were computed; otherwise they are hashed here.
    const bool positionsNumbered = m_positionsNumbered;
    if (positionsNumbered && !texCoord1 && !bones) {
        bool oneTexCoord0 = true;
        for (int i = 1; i < count && oneTexCoord0; ++i) {
            oneTexCoord0 = sameFloat(vertex[i].texCoord0.x, vertex[0].texCoord0.x) &&
                           sameFloat(vertex[i].texCoord0.y, vertex[0].texCoord0.y);
        }
        if (oneTexCoord0) {
            // Only the position tells the corners apart (loaders without texture coordinates).
            keyOf = m_positionOf;
            return m_positionCount;
        }
    }
    const auto hashOf = [&](int i) {
        uint64_t h = positionsNumbered ? uint64_t(m_positionOf[i]) * 0x9e3779b97f4a7c15ull
                                       : positionHash(vertex[i].position);
        h = mixHash(h ^ (uint64_t(canonicalBits(vertex[i].texCoord0.x)) << 32 | canonicalBits(vertex[i].texCoord0.y)));
        if (texCoord1) {
            h = mixHash(h ^ (uint32_t(vertices.texCoord1[i].x) | uint32_t(vertices.texCoord1[i].y) << 16));
        }
        if (bones) {
            const CPUVertexArray::BoneIndices& index = vertices.boneIndices[i];
            const Vector4& weight = vertices.boneWeights[i];
            h = mixHash(h ^ superFastHash(index.data(), sizeof(index)));
            h = mixHash(h ^ (uint64_t(canonicalBits(weight.x)) << 32 | canonicalBits(weight.y)));
            h = mixHash(h ^ (uint64_t(canonicalBits(weight.z)) << 32 | canonicalBits(weight.w)));
        }
        return h;
    };
    const auto equal = [&](int i, int j) {
        const bool samePlace = positionsNumbered ? m_positionOf[i] == m_positionOf[j]
                                                 : samePosition(vertex[i].position, vertex[j].position);
        if (!samePlace || !sameFloat(vertex[i].texCoord0.x, vertex[j].texCoord0.x) ||
            !sameFloat(vertex[i].texCoord0.y, vertex[j].texCoord0.y)) {
            return false;
        }
        if (texCoord1 && (vertices.texCoord1[i].x != vertices.texCoord1[j].x ||
                          vertices.texCoord1[i].y != vertices.texCoord1[j].y)) {
            return false;
        }
        if (bones) {
            const Vector4& a = vertices.boneWeights[i];
            const Vector4& b = vertices.boneWeights[j];
            return vertices.boneIndices[i] == vertices.boneIndices[j] && sameFloat(a.x, b.x) && sameFloat(a.y, b.y) &&
                   sameFloat(a.z, b.z) && sameFloat(a.w, b.w);
        }
        return true;
    };
    return classify(count, hashOf, equal, keyOf);
}

void Cleaner::mergeVertices(float weldAngle) {
    CPUVertexArray& vertices = m_geometry.cpuVertexArray;
    Array<int> keyOf;
    const int keys = classifyWeldKeys(keyOf);

    // The new vertices of each key, in the order they were made: a chain from first to last.
    Array<int> firstOfKey;
    Array<int> lastOfKey;
    firstOfKey.resize(size_t(keys), false);
    lastOfKey.resize(size_t(keys), false);
    std::fill(firstOfKey.begin(), firstOfKey.end(), -1);
    const size_t corners = size_t(m_cornerVertex.size());
    Array<int> nextOfKey;
    Array<int> sourceOf;
    Array<Vector3> normalOf;
    Array<uint8_t> zeroNormal;

    const float cosine = std::cos(weldAngle);
    for (size_t corner = 0; corner < corners; ++corner) {
        const int source = m_cornerVertex[corner];
        const Vector3& normal = cornerNormal(corner);
        const int key = keyOf[source];
        int chosen = -1;
        if (countsAsZero(normal)) {
            chosen = firstOfKey[key];
        } else {
            for (int g = firstOfKey[key]; g >= 0; g = nextOfKey[g]) {
                if (normalOf[g].dot(normal) >= cosine || zeroNormal[g]) {
                    chosen = g;
                    break;
                }
            }
        }
        if (chosen < 0) {
            chosen = sourceOf.size();
            sourceOf.append(source);
            normalOf.append(normal);
            zeroNormal.append(uint8_t(countsAsZero(normal)));
            nextOfKey.append(-1);
            if (firstOfKey[key] < 0) {
                firstOfKey[key] = chosen;
            } else {
                nextOfKey[lastOfKey[key]] = chosen;
            }
            lastOfKey[key] = chosen;
        }
        m_cornerVertex[corner] = chosen;
    }

    // The first corner of each new vertex gives it everything but the normal it welded with.
    const int newCount = sourceOf.size();
    CPUVertexArray welded;
    // Every new vertex is written below from its source.
    welded.vertex.resizeForOverwrite(size_t(newCount));
    if (vertices.hasTexCoord1) {
        welded.texCoord1.resizeForOverwrite(size_t(newCount));
    }
    if (vertices.hasBones) {
        welded.boneIndices.resizeForOverwrite(size_t(newCount));
        welded.boneWeights.resizeForOverwrite(size_t(newCount));
    }
    parallelFor(size_t(newCount), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const int source = sourceOf[int(i)];
            CPUVertexArray::Vertex& vertex = welded.vertex[int(i)];
            vertex = vertices.vertex[source];
            vertex.normal = normalOf[int(i)];
            if (vertices.hasTexCoord1) {
                welded.texCoord1[int(i)] = vertices.texCoord1[source];
            }
            if (vertices.hasBones) {
                welded.boneIndices[int(i)] = vertices.boneIndices[source];
                welded.boneWeights[int(i)] = vertices.boneWeights[source];
            }
        }
    });
    vertices.vertex = std::move(welded.vertex);
    vertices.texCoord1 = std::move(welded.texCoord1);
    vertices.boneIndices = std::move(welded.boneIndices);
    vertices.boneWeights = std::move(welded.boneWeights);
    vertices.prevPosition.clear(false);

    // Welding can collapse a triangle; such triangles are dropped.
    size_t corner = 0;
    for (Mesh* mesh : m_meshes) {
        Array<int32_t>& indices = mesh->cpuIndexArray;
        const size_t used = size_t(mesh->triangleCount()) * 3;
        size_t kept = 0;
        for (size_t i = 0; i < used; i += 3, corner += 3) {
            const int a = m_cornerVertex[corner];
            const int b = m_cornerVertex[corner + 1];
            const int c = m_cornerVertex[corner + 2];
            if (a != b && b != c && a != c) {
                indices[kept++] = a;
                indices[kept++] = b;
                indices[kept++] = c;
            }
        }
        indices.resize(kept, false);
        mesh->gpuIndexArray = IndexStream();
    }
}

// A vertex shared by faces at a hard edge keeps the normal of its last corner.
void Cleaner::writeBackNormals() {
    Array<CPUVertexArray::Vertex>& vertices = m_geometry.cpuVertexArray.vertex;
    const size_t corners = size_t(m_cornerVertex.size());
    for (size_t corner = 0; corner < corners; ++corner) {
        vertices[m_cornerVertex[corner]].normal = m_cornerNormal[corner];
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

    // A missing normal makes its tangent missing too.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    bool needNormals = false;
    bool tangentMissing = false;
    for (CPUVertexArray::Vertex& vertex : cpuVertexArray.vertex) {
        if (settings.forceComputeNormals) {
            vertex.normal = Vector3(nan, nan, nan);
        }
        if (settings.forceComputeTangents) {
            vertex.tangent = Vector4(nan, nan, nan, nan);
        }
        if (std::isnan(vertex.normal.x)) {
            vertex.tangent.x = nan;
            needNormals = true;
        } else if (std::isnan(vertex.tangent.x)) {
            tangentMissing = true;
        }
    }
    const bool needTangents = needNormals || tangentMissing;
    timer.mark("  determineCleaningNeeds");

    if (needNormals || (settings.forceVertexMerging && settings.allowVertexMerging)) {
        Cleaner cleaner(*this, meshes);
        cleaner.gatherFaces();
        if (needNormals) {
            cleaner.classifyPositions();
            cleaner.buildAdjacency();
        }
        timer.mark("  buildFaceArray");
        if (needNormals) {
            cleaner.computeMissingVertexNormals(settings.maxSmoothAngleDegrees);
            timer.mark("  computeMissingVertexNormals");
        }
        if (settings.allowVertexMerging) {
            cleaner.mergeVertices(settings.maxNormalWeldAngleDegrees);
            timer.mark("  mergeVertices");
        } else if (needNormals) {
            cleaner.writeBackNormals();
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
    tan1.resizeForOverwrite(size_t(vertices.size()));
    tan2.resizeForOverwrite(size_t(vertices.size()));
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
            checkIndex(i0, *mesh, *this), checkIndex(i1, *mesh, *this), checkIndex(i2, *mesh, *this);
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
        // Relative to the accumulated tangent, which is as small as the faces of a tiny model.
        Vector3 direction = directionAbove(t - n * n.dot(t), 1e-7f * std::min(1.0f, t.length()));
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
            checkIndex(index, *mesh, *this);
            box.merge(cpuVertexArray.vertex[index].position);
        }
        mesh->boxBounds = box;
        mesh->sphereBounds = box.boundingSphere();
        boxBounds.merge(box);
    }
    sphereBounds = boxBounds.boundingSphere();
}

} // namespace Tarrow
