// Mesh adjacency, its welded form, boundary edges and index arrays.
#include <Tarrow/math/MeshAlg.h>

#include <Tarrow/core/AreaMemoryManager.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/math/Welder.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace Tarrow {

namespace {

/**
 A list of plain values with N inline slots that spills into arena memory. The arena never frees,
 so growth copies into a fresh block and abandons the old one; everything goes with the arena.
*/
template <class T, int N>
struct ArenaList {
    // Instances sit in raw arena memory without construction and grow by memcpy, so only trivially
    // copyable element types are allowed.
    static_assert(std::is_trivially_copyable_v<T>);

    // Counts inline and spilled items together.
    int count;
    int overflowCapacity;
    T* overflow;
    T inlineItems[N];

    // Must run before first use, since arena memory arrives uninitialized.
    void init() {
        count = 0;
        overflowCapacity = 0;
        overflow = nullptr;
    }

    // Indices below N use the inline slots; higher indices use the overflow block at offset i - N.
    T& operator[](int i) { return i < N ? inlineItems[i] : overflow[i - N]; }

    T& append(const T& value, AreaMemoryManager& arena) {
        if (count >= N) {
            const int spilled = count - N;
            if (spilled == overflowCapacity) {
                // Capacity doubles from a floor of 4, so the spilled room grows 4, 8, 16, and so
                // on.
                const int capacity = std::max(4, overflowCapacity * 2);
                T* block = static_cast<T*>(arena.alloc(sizeof(T) * size_t(capacity)));
                alwaysAssert(block != nullptr, "MeshAlg: out of memory for the edge table");
                if (spilled > 0) {
                    std::memcpy(static_cast<void*>(block), overflow, sizeof(T) * size_t(spilled));
                }
                overflow = block;
                overflowCapacity = capacity;
            }
        }
        ++count;
        // The index is taken after the increment, so the slot is inline while count is at most N
        // and in the overflow block afterwards.
        T& slot = (*this)[count - 1];
        slot = value;
        return slot;
    }

    /** Removes element i by moving the last element into its place. */
    void fastRemove(int i) {
        (*this)[i] = (*this)[count - 1];
        // Order is not kept: removing index 1 of [a, b, c] leaves [a, c].
        --count;
    }
};

/** One edge seen from its lower vertex: the higher vertex and the signed face references on it. */
struct EdgeEntry {
    // Always greater than the bucket's vertex, since each edge is filed under min(a, b).
    int highVertex;
    // Holds f when face f walks the edge from the low vertex to the high one, and ~f when it walks
    // high to low.
    ArenaList<int, 2> faces;
};

using EdgeBucket = ArenaList<EdgeEntry, 6>;

int faceOf(int reference) {
    // Undoes the ~ encoding, where ~f is -(f+1); so ~0 = -1 decodes to face 0.
    return reference >= 0 ? reference : ~reference;
}

/** Puts reference into the first slot of face that does not yet hold an edge. */
void fillFirstEmptySlot(MeshAlg::Face& face, int reference) {
    // Slots fill in the order edges are created, not in winding order; buildAdjacency reorders
    // them afterwards.
    for (int& slot : face.edgeIndex) {
        if (slot == MeshAlg::NONE) {
            slot = reference;
            return;
        }
    }
    debugAssert(false, "A face received more than three edges");
}

/** Vertex at which a face leaves (exit) or enters an edge through a reference. */
int exitVertex(const Array<MeshAlg::Edge>& edges, int reference) {
    // A non-negative reference means the face runs from vertexIndex[0] to vertexIndex[1]. A
    // complemented reference means the reverse, so entry and exit swap.
    return reference >= 0 ? edges[reference].vertexIndex[1] : edges[~reference].vertexIndex[0];
}
int entryVertex(const Array<MeshAlg::Edge>& edges, int reference) {
    return reference >= 0 ? edges[reference].vertexIndex[0] : edges[~reference].vertexIndex[1];
}

int remapReference(const Array<int>& oldToNew, int reference) {
    // Keeps the sign encoding while renumbering: a complemented old index maps to the complement
    // of its new index.
    return reference >= 0 ? oldToNew[reference] : ~oldToNew[~reference];
}

void resetVertexArray(Array<MeshAlg::VertexAdjacency>& vertexArray, int count) {
    vertexArray.resize(0);
    vertexArray.resize(size_t(count));
}

/** Pairs the face references of one edge table entry into edges, appending to edgeArray. */
void pairEdge(int lowVertex, EdgeEntry& entry, const Array<Vector3>& faceNormals, Array<MeshAlg::Face>& faceArray,
              Array<MeshAlg::Edge>& edgeArray) {
    ArenaList<int, 2>& references = entry.faces;
    // Takes references from the back. Each pass makes exactly one edge, consuming either one
    // reference alone or two as a pair.
    while (references.count > 0) {
        const int reference = references[references.count - 1];
        --references.count;

        const Vector3& normal = faceNormals[faceOf(reference)];
        int partner = -1;
        float bestScore = 0.0f;
        for (int i = references.count - 1; i >= 0; --i) {
            const int candidate = references[i];
            // Only references in opposite directions can share an edge. Two faces crossing it the
            // same way stay separate boundary edges.
            if ((candidate < 0) == (reference < 0)) {
                continue;
            }
            const float score = normal.dot(faceNormals[faceOf(candidate)]);
            // Picks the partner whose face normal is most aligned with this face's normal; on a
            // tie, the first one found scanning downward is kept. On an edge with more than two
            // faces, this greedily pairs the flattest pair first.
            if (partner == -1 || score > bestScore) {
                partner = i;
                bestScore = score;
            }
        }

        // The index is read before next() appends, so e names the new edge.
        const int e = edgeArray.size();
        MeshAlg::Edge& edge = edgeArray.next();
        edge.vertexIndex[0] = lowVertex;
        edge.vertexIndex[1] = entry.highVertex;
        edge.faceIndex[0] = MeshAlg::NONE;
        edge.faceIndex[1] = MeshAlg::NONE;

        // The face walking low to high goes into faceIndex[0] and stores e; the other goes into
        // faceIndex[1] and stores ~e. For example, references [3, ~5] pop ~5, pair it with 3, and
        // give faceIndex (3, 5), with face 3 holding e and face 5 holding ~e.
        const auto attach = [&](int faceReference) {
            if (faceReference >= 0) {
                edge.faceIndex[0] = faceReference;
                fillFirstEmptySlot(faceArray[faceReference], e);
            } else {
                edge.faceIndex[1] = ~faceReference;
                fillFirstEmptySlot(faceArray[~faceReference], ~e);
            }
        };
        attach(reference);
        if (partner != -1) {
            const int partnerReference = references[partner];
            // Removed by moving the last reference into its place; the scan is already finished,
            // so the new order does not matter.
            references.fastRemove(partner);
            attach(partnerReference);
        }
    }
}

} // namespace

MeshAlg::Geometry& MeshAlg::Geometry::operator=(const Geometry& other) {
    if (this != &other) {
        // normalArray is sized to the vertex count. Only as many normals as both source arrays
        // have are copied, so extra source normals are dropped.
        vertexArray.resize(size_t(other.vertexArray.size()));
        normalArray.resize(size_t(other.vertexArray.size()));
        std::copy(other.vertexArray.begin(), other.vertexArray.end(), vertexArray.begin());
        std::copy(other.normalArray.begin(), other.normalArray.begin() + std::min(other.normalArray.size(),
                                                                                   other.vertexArray.size()),
                  normalArray.begin());
    }
    return *this;
}

void MeshAlg::buildAdjacency(const Array<Vector3>& positions, const Array<int>& indexArray, Array<Face>& faceArray,
                             Array<Edge>& edgeArray, Array<VertexAdjacency>& vertexArray) {
    const int vertexCount = positions.size();
    // Trailing indices that do not make a whole triangle are ignored.
    const int faceCount = indexArray.size() / 3;

    edgeArray.resize(0);
    resetVertexArray(vertexArray, vertexCount);
    faceArray.resize(size_t(faceCount));
    Array<Vector3> faceNormals;
    faceNormals.resize(size_t(faceCount));

    {
        // The whole edge table lives in one arena and is freed in one step at the end of this block.
        const std::shared_ptr<AreaMemoryManager> arena = AreaMemoryManager::create(10 * 1024 * 1024);
        // At least one bucket is requested, so an empty mesh still asks for a non-empty block.
        EdgeBucket* buckets =
            static_cast<EdgeBucket*>(arena->alloc(sizeof(EdgeBucket) * size_t(std::max(vertexCount, 1))));
        alwaysAssert(buckets != nullptr, "MeshAlg: out of memory for the edge table");
        for (int v = 0; v < vertexCount; ++v) {
            buckets[v].init();
        }

        for (int f = 0; f < faceCount; ++f) {
            const int corners[3] = {indexArray[3 * f], indexArray[3 * f + 1], indexArray[3 * f + 2]};
            Face& face = faceArray[f];
            for (int k = 0; k < 3; ++k) {
                face.vertexIndex[k] = corners[k];
                face.edgeIndex[k] = NONE;
                // A face that uses a vertex twice is listed twice for that vertex.
                vertexArray[corners[k]].faceIndex.append(f);
            }
            const Vector3& p0 = positions[corners[0]];
            // These normals are used only to choose partners when pairing faces across an edge.
            faceNormals[f] = (positions[corners[1]] - p0).cross(positions[corners[2]] - p0).direction();

            for (int k = 0; k < 3; ++k) {
                const int a = corners[k];
                const int b = corners[(k + 1) % 3];
                // Edges are filed under the lower vertex, so all faces sharing an edge meet in the
                // same entry whatever their direction. For example, face 7 with corners (4, 2, 9)
                // files ~7 under 2 with high 4, 7 under 2 with high 9, and ~7 under 4 with high 9.
                EdgeBucket& bucket = buckets[std::min(a, b)];
                const int high = std::max(a, b);
                EdgeEntry* entry = nullptr;
                for (int i = 0; i < bucket.count; ++i) {
                    if (bucket[i].highVertex == high) {
                        entry = &bucket[i];
                        break;
                    }
                }
                if (entry == nullptr) {
                    EdgeEntry fresh;
                    fresh.highVertex = high;
                    fresh.faces.init();
                    entry = &bucket.append(fresh, *arena);
                }
                entry->faces.append(a < b ? f : ~f, *arena);
            }
        }

        // Buckets are visited by ascending lower vertex, which fixes how edges are numbered before
        // the reorder below.
        for (int v = 0; v < vertexCount; ++v) {
            EdgeBucket& bucket = buckets[v];
            for (int i = 0; i < bucket.count; ++i) {
                pairEdge(v, bucket[i], faceNormals, faceArray, edgeArray);
            }
        }
    }

    // Paired edges keep their order at the front; boundary edges fill from the back, so the first
    // boundary edge made ends up last.
    const int edgeCount = edgeArray.size();
    Array<int> newIndex;
    newIndex.resize(size_t(edgeCount));
    int front = 0;
    int back = edgeCount - 1;
    // For example, edges [paired, boundary, paired, boundary] get the new indices [0, 3, 1, 2].
    for (int e = 0; e < edgeCount; ++e) {
        const Edge& edge = edgeArray[e];
        if (edge.faceIndex[0] != NONE && edge.faceIndex[1] != NONE) {
            newIndex[e] = front++;
        } else {
            newIndex[e] = back--;
        }
    }
    {
        Array<Edge> reordered;
        reordered.resize(size_t(edgeCount));
        for (int e = 0; e < edgeCount; ++e) {
            reordered[newIndex[e]] = edgeArray[e];
        }
        Array<Edge>::swap(edgeArray, reordered);
    }

    for (Face& face : faceArray) {
        for (int& reference : face.edgeIndex) {
            // Face references still use the numbering from before the reorder, so they are
            // renumbered before their vertices are read.
            reference = remapReference(newIndex, reference);
        }
        // If slot 1 does not start where slot 0 ends, the edge in slot 2 must, so swapping slots 1
        // and 2 puts the three references in winding order.
        if (exitVertex(edgeArray, face.edgeIndex[0]) != entryVertex(edgeArray, face.edgeIndex[1])) {
            std::swap(face.edgeIndex[1], face.edgeIndex[2]);
        }
    }

    for (int k = 0; k < edgeCount; ++k) {
        // Each vertex lists every edge touching it: k where it is vertexIndex[0], and ~k where it
        // is vertexIndex[1].
        vertexArray[edgeArray[k].vertexIndex[0]].edgeIndex.append(k);
        vertexArray[edgeArray[k].vertexIndex[1]].edgeIndex.append(~k);
    }
}

void MeshAlg::mergeCoincidentVertices(const Array<Vector3>& positions, Array<Face>& faceArray, Array<Edge>& edgeArray,
                                      Array<VertexAdjacency>& vertexArray, float radius) {
    Array<Vector3> welded;
    Array<int> oldToNew;
    Array<int> newToOld;
    _internal::Welder::weld(positions, welded, oldToNew, newToOld, radius);
    // Maps each original vertex to one original index that the welder picked for its cluster, so
    // indices stay in the numbering of positions.
    const auto representative = [&](int i) { return newToOld[oldToNew[i]]; };

    // Adjacency is rebuilt here; only representative vertices receive entries below.
    resetVertexArray(vertexArray, positions.size());

    bool sawBoundary = false;
    for (int k = 0; k < edgeArray.size(); ++k) {
        Edge& edge = edgeArray[k];
        edge.vertexIndex[0] = representative(edge.vertexIndex[0]);
        edge.vertexIndex[1] = representative(edge.vertexIndex[1]);
        vertexArray[edge.vertexIndex[0]].edgeIndex.append(k);
        vertexArray[edge.vertexIndex[1]].edgeIndex.append(~k);
        // Edges that were boundary edges before welding may now meet partners across the welded
        // seam, so boundary welding runs only when at least one exists.
        sawBoundary = sawBoundary || edge.boundary();
    }

    for (int f = 0; f < faceArray.size(); ++f) {
        Face& face = faceArray[f];
        for (int& vertex : face.vertexIndex) {
            vertex = representative(vertex);
            vertexArray[vertex].faceIndex.append(f);
        }
    }

    if (sawBoundary) {
        weldBoundaryEdges(faceArray, edgeArray, vertexArray);
    }
}

void MeshAlg::weldBoundaryEdges(Array<Face>& faceArray, Array<Edge>& edgeArray, Array<VertexAdjacency>& vertexArray) {
    // The old edges are copied first because edgeArray is rebuilt in place, while references still
    // use old indices until the final remap.
    const Array<Edge> oldEdges = edgeArray;
    Array<int> oldToNew;
    oldToNew.resize(size_t(oldEdges.size()));
    edgeArray.resize(0, false);

    // Boundary edges listed under their lower vertex, in increasing edge order.
    Table<int, Array<int>> boundaryByVertex;
    for (int b = 0; b < oldEdges.size(); ++b) {
        const Edge& edge = oldEdges[b];
        // Interior edges keep their relative order at the front of the new array.
        if (edge.faceIndex[0] != NONE && edge.faceIndex[1] != NONE) {
            oldToNew[b] = edgeArray.size();
            edgeArray.append(edge);
        } else {
            // Grouped by lower vertex, since any two boundary edges that can join share that
            // vertex.
            boundaryByVertex.getCreate(std::min(edge.vertexIndex[0], edge.vertexIndex[1])).append(b);
        }
    }

    for (auto& entry : boundaryByVertex) {
        Array<int>& list = entry.value;
        int i = 0;
        while (i < list.size()) {
            const Edge& first = oldEdges[list[i]];
            // Records which side first lacks; a partner must supply a face for that side.
            const bool firstMissesForward = first.faceIndex[0] == NONE;
            int match = -1;
            bool reversed = false;
            for (int j = i + 1; j < list.size(); ++j) {
                const Edge& second = oldEdges[list[j]];
                // If second lacks the same side, it can fill first's gap only by running the
                // opposite way, so its vertices must be swapped relative to first. If it lacks the
                // other side, its vertices must match in order.
                const bool sameMissingSlot = (second.faceIndex[0] == NONE) == firstMissesForward;
                if (sameMissingSlot ? (second.vertexIndex[0] == first.vertexIndex[1] &&
                                       second.vertexIndex[1] == first.vertexIndex[0])
                                    : (second.vertexIndex[0] == first.vertexIndex[0] &&
                                       second.vertexIndex[1] == first.vertexIndex[1])) {
                    match = j;
                    reversed = sameMissingSlot;
                    break;
                }
            }
            if (match == -1) {
                ++i;
                continue;
            }
            const Edge& second = oldEdges[list[match]];
            Edge joined = first;
            const int secondFace = second.faceIndex[0] != NONE ? second.faceIndex[0] : second.faceIndex[1];
            joined.faceIndex[firstMissesForward ? 0 : 1] = secondFace;
            const int t = edgeArray.size();
            edgeArray.append(joined);
            oldToNew[list[i]] = t;
            // A partner stored in reverse is referred to by ~t, so faces that walked it one way
            // still walk the joined edge the same way. For example, first (3, 8) with faces (NONE,
            // 4) and second (8, 3) with faces (NONE, 6) join as (3, 8) with faces (6, 4).
            oldToNew[list[match]] = reversed ? ~t : t;
            // match is always greater than i, so removing it first leaves entry i in place. The
            // element then moved into i is tried next, because i does not advance.
            list.fastRemove(match);
            list.fastRemove(i);
        }
    }

    for (auto& entry : boundaryByVertex) {
        for (const int b : entry.value) {
            // Unmatched boundary edges go after all interior and joined edges.
            oldToNew[b] = edgeArray.size();
            edgeArray.append(oldEdges[b]);
        }
    }

    for (Face& face : faceArray) {
        for (int& reference : face.edgeIndex) {
            // The remap keeps each reference's sign, and a reversed partner's ~t flips it back: ~b
            // for a reversed b becomes t.
            reference = remapReference(oldToNew, reference);
        }
    }
    for (VertexAdjacency& vertex : vertexArray) {
        for (int i = 0; i < vertex.edgeIndex.size(); ++i) {
            vertex.edgeIndex[i] = remapReference(oldToNew, vertex.edgeIndex[i]);
        }
    }
}

int MeshAlg::countBoundaryEdges(const Array<Edge>& edgeArray) {
    int count = 0;
    for (const Edge& edge : edgeArray) {
        if (edge.boundary()) {
            ++count;
        }
    }
    return count;
}

void MeshAlg::createIndexArray(int n, Array<int>& array, int start, int run, int skip) {
    // A negative n gives an empty array.
    array.resize(size_t(std::max(n, 0)));
    // With no skip, the values are simply consecutive from start.
    if (skip == 0) {
        for (int i = 0; i < n; ++i) {
            array[i] = start + i;
        }
        return;
    }
    int value = start;
    int counter = 0;
    for (int i = 0; i < n; ++i) {
        array[i] = value;
        ++counter;
        // After every run of values, skip values are passed over. For example, start 0, run 3,
        // skip 1 and n 7 give 0, 1, 2, 4, 5, 6, 8. A run of zero or less never equals the counter,
        // so the values stay consecutive.
        if (counter == run) {
            value += skip + 1;
            counter = 0;
        } else {
            ++value;
        }
    }
}

void MeshAlg::toIndexedTriList(const Array<int>& indexArray, PrimitiveType primitive, Array<int>& triList) {
    const Array<int>& v = indexArray;
    const int n = v.size();
    // Triangles are appended after whatever triList already holds.
    const int oldSize = triList.size();
    // Every strip and fan of fewer than three indices adds nothing.
    const int stripTriangles = std::max(n - 2, 0);

    switch (primitive) {
    case TRIANGLE_STRIP:
        triList.resize(size_t(oldSize + 3 * stripTriangles));
        for (int i = 0; i < stripTriangles; ++i) {
            int* out = triList.data() + oldSize + 3 * i;
            // Odd triangles swap their first two indices so every triangle keeps the strip's
            // winding: [0, 1, 2, 3] gives (0, 1, 2) and (2, 1, 3).
            const bool even = (i % 2) == 0;
            out[0] = even ? v[i] : v[i + 1];
            out[1] = even ? v[i + 1] : v[i];
            out[2] = v[i + 2];
        }
        break;

    case TRIANGLE_FAN:
        triList.resize(size_t(oldSize + 3 * stripTriangles));
        for (int i = 0; i < stripTriangles; ++i) {
            int* out = triList.data() + oldSize + 3 * i;
            // Every triangle shares v[0]: [0, 1, 2, 3] gives (0, 1, 2) and (0, 2, 3).
            out[0] = v[0];
            out[1] = v[i + 1];
            out[2] = v[i + 2];
        }
        break;

    case QUADS: {
        // Indices after the last whole group of four are ignored.
        const int quads = n / 4;
        triList.resize(size_t(oldSize + 6 * quads));
        for (int q = 0; q < quads; ++q) {
            const int a = v[4 * q], b = v[4 * q + 1], c = v[4 * q + 2], d = v[4 * q + 3];
            int* out = triList.data() + oldSize + 6 * q;
            // Splits each quad along its b-d diagonal, and both halves keep the a-b-c-d winding.
            out[0] = a, out[1] = b, out[2] = d;
            out[3] = b, out[4] = c, out[5] = d;
        }
        break;
    }

    case QUAD_STRIP: {
        // Sized by whole quads: an odd trailing index would otherwise leave three unwritten entries.
        const int quads = stripTriangles / 2;
        triList.resize(size_t(oldSize + 6 * quads));
        for (int q = 0; q < quads; ++q) {
            // Each quad shares its first two indices with the previous quad's last two. With six
            // indices the quads are 0-1-2-3 and 2-3-4-5, giving (0, 1, 2), (2, 1, 3), (2, 3, 4)
            // and (4, 3, 5).
            const int a = v[2 * q], b = v[2 * q + 1], c = v[2 * q + 2], d = v[2 * q + 3];
            int* out = triList.data() + oldSize + 6 * q;
            out[0] = a, out[1] = b, out[2] = c;
            out[3] = c, out[4] = b, out[5] = d;
        }
        break;
    }

    default:
        alwaysAssert(false, "Illegal argument");
    }
}

} // namespace Tarrow
