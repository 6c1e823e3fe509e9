// Level-map face sets: building them from face records, Bezier patch tessellation, and drawing
// them with fixed-function client arrays.
#include <GLTarrow/model/BSPFaceSet.h>
#include <GLTarrow/model/BSPMap.h>

#include <GLTarrow/gpu/GLCaps.h>

#include <GL/glew.h>

#include <cstddef>

namespace Tarrow {
namespace _BSPMAP {

namespace {

// Each patch piece becomes an 11 by 11 grid of vertices drawn as 10 triangle strips.
constexpr int TESSELLATION_LEVEL = 10;

// The three quadratic Bernstein weights at t, computed in double and stored as float.
void bezierWeights(double t, float weights[3]) {
    // The weights always sum to 1. For example, t = 0.5 gives 0.25, 0.5, 0.25.
    weights[0] = float((1.0 - t) * (1.0 - t));
    weights[1] = float(2.0 * t * (1.0 - t));
    weights[2] = float(t * t);
}

// The normal is blended like the other attributes and is not normalised here.
MapVertex blend(const MapVertex& a, const MapVertex& b, const MapVertex& c, const float w[3]) {
    MapVertex v;
    v.position = a.position * w[0] + b.position * w[1] + c.position * w[2];
    v.texCoord = a.texCoord * w[0] + b.texCoord * w[1] + c.texCoord * w[2];
    v.lightMapCoord = a.lightMapCoord * w[0] + b.lightMapCoord * w[1] + c.lightMapCoord * w[2];
    v.normal = a.normal * w[0] + b.normal * w[1] + c.normal * w[2];
    return v;
}

// Client arrays read memory that buffers bound by other drawing would shadow; and they are switched
// off again after drawing, so that no later draw reads the map's memory.
void setClientArrays(const MapVertex* vertices) {
    // With no buffer bound, the pointers below are read as addresses in client memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    const GLsizei stride = GLsizei(sizeof(MapVertex));
    const char* base = reinterpret_cast<const char*>(vertices);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, base + offsetof(MapVertex, position));
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(MapVertex, texCoord));
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(MapVertex, lightMapCoord));
    // Unit 0 is left active, so later texture-coordinate calls go to the base texture.
    glClientActiveTexture(GL_TEXTURE0);
}

void clearClientArrays() {
    glClientActiveTexture(GL_TEXTURE1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

} // namespace

void PatchPiece::tessellate(int newLevel) {
    level = newLevel;
    const int L = newLevel;
    const int side = L + 1;
    vertices.resize(size_t(side) * size_t(side));

    Array<float> weights;
    // Weights are computed once for the L + 1 parameter values and reused in both directions.
    weights.resize(size_t(side) * 3);
    for (int k = 0; k <= L; ++k) {
        bezierWeights(double(k) * (1.0 / double(L)), &weights[size_t(k) * 3]);
    }

    for (int i = 0; i <= L; ++i) {
        const float* wu = &weights[size_t(i) * 3];
        MapVertex temp[3];
        for (int r = 0; r < 3; ++r) {
            // Each control row is blended at parameter i. The three results are then blended at
            // parameter j, giving the point (i, j) of the biquadratic surface.
            temp[r] = blend(controls[r * 3], controls[r * 3 + 1], controls[r * 3 + 2], wu);
        }
        for (int j = 0; j <= L; ++j) {
            vertices[size_t(i) * size_t(side) + size_t(j)] = blend(temp[0], temp[1], temp[2], &weights[size_t(j) * 3]);
        }
    }

    // There are L strips, each with 2 * side indices.
    indices.resize(size_t(L) * size_t(side) * 2);
    rowIndexCount.resize(size_t(L));
    rowFirstIndex.resize(size_t(L));
    for (int k = 0; k < L; ++k) {
        rowIndexCount[k] = 2 * side;
        rowFirstIndex[k] = 2 * k * side;
        for (int j = 0; j <= L; ++j) {
            // Example at level 10, where side is 11: strip 0 runs 11, 0, 12, 1, ..., 21, 10,
            // pairing each vertex of row 1 with the vertex above it in row 0.
            indices[size_t(2 * k * side + 2 * j)] = (k + 1) * side + j;
            indices[size_t(2 * k * side + 2 * j + 1)] = k * side + j;
        }
    }
}

// The caller receives a newly allocated face set. An unknown face type gives nullptr.
FaceSet* createFaceSet(const FaceRecord& record, const Array<MapVertex>& vertices) {
    switch (record.type) {
    case FaceRecord::POLYGON:
    case FaceRecord::TRIANGLE_MESH: {
        Mesh* mesh = new Mesh();
        mesh->textureIndex = record.textureIndex;
        mesh->lightMapIndex = record.lightMapIndex;
        mesh->firstVertex = record.firstVertex;
        mesh->vertexCount = record.vertexCount;
        mesh->firstMeshIndex = record.firstMeshVertex;
        mesh->meshIndexCount = record.meshVertexCount;
        return mesh;
    }
    case FaceRecord::BILLBOARD: {
        Billboard* billboard = new Billboard();
        billboard->textureIndex = record.textureIndex;
        billboard->lightMapIndex = record.lightMapIndex;
        return billboard;
    }
    case FaceRecord::PATCH: {
        Patch* patch = new Patch();
        patch->textureIndex = record.textureIndex;
        patch->lightMapIndex = record.lightMapIndex;
        const int w = record.patchWidth;
        // Example: a 5 by 3 control grid gives 2 pieces across and 1 down. Neighbouring pieces
        // share a row or column of controls, hence the stride of 2.
        const int across = (w - 1) / 2;
        const int down = (record.patchHeight - 1) / 2;
        patch->pieces.resize(size_t(across) * size_t(down));
        for (int pr = 0; pr < down; ++pr) {
            for (int pc = 0; pc < across; ++pc) {
                PatchPiece& piece = patch->pieces[size_t(pr) * size_t(across) + size_t(pc)];
                for (int r = 0; r < 3; ++r) {
                    for (int c = 0; c < 3; ++c) {
                        // For a grid of width 5, piece (0, 1) takes columns 2 to 4 of rows 0 to 2,
                        // counted from firstVertex.
                        const size_t index = size_t(record.firstVertex) + size_t(2 * pr + r) * size_t(w) + size_t(2 * pc + c);
                        piece.controls[r * 3 + c] = vertices[index];
                    }
                }
                piece.tessellate(TESSELLATION_LEVEL);
            }
        }
        return patch;
    }
    default:
        return nullptr;
    }
}

void Mesh::render(const Map& map) const {
    if (meshIndexCount <= 0) {
        return;
    }
    // The vertex pointers start at firstVertex, so the mesh's indices count from the face's first
    // vertex.
    setClientArrays(map.m_vertices.data() + firstVertex);
    glDrawElements(GL_TRIANGLES, meshIndexCount, GL_UNSIGNED_INT, map.m_meshIndices.data() + firstMeshIndex);
    clearClientArrays();
}

void Mesh::updateSortKey(const Map& map, const Vector3& direction, const Vector3& point) {
    // The key is the signed distance of the face's first vertex from point, measured along
    // direction.
    sortKey = (map.m_vertices[firstVertex].position - point).dot(direction);
}

void Patch::render(const Map&) const {
    // Support is checked once, on the first call, and kept for later calls.
    static const bool multiDraw = GLCaps::supports("GL_EXT_multi_draw_arrays") || GLCaps::supports("GL_SUN_multi_draw_arrays");
    for (const PatchPiece& piece : pieces) {
        setClientArrays(piece.vertices.data());
        Array<const void*> starts;
        for (int k = 0; k < piece.rowFirstIndex.size(); ++k) {
            starts.append(piece.indices.data() + piece.rowFirstIndex[k]);
        }
        if (multiDraw) {
            // piece.level equals the number of strips, because tessellate makes one strip per
            // level.
            glMultiDrawElements(GL_TRIANGLE_STRIP, piece.rowIndexCount.data(), GL_UNSIGNED_INT, starts.data(), piece.level);
        } else {
            for (int k = 0; k < piece.rowIndexCount.size(); ++k) {
                if (piece.rowIndexCount[k] > 0) {
                    glDrawElements(GL_TRIANGLE_STRIP, piece.rowIndexCount[k], GL_UNSIGNED_INT, starts[k]);
                }
            }
        }
    }
    // Client arrays are switched off once, after all pieces are drawn.
    clearClientArrays();
}

void Patch::updateSortKey(const Map&, const Vector3& direction, const Vector3& point) {
    if (pieces.size() > 0) {
        // Uses the first control point of the first piece. A patch with no pieces keeps its
        // previous key.
        sortKey = (pieces[0].controls[0].position - point).dot(direction);
    }
}

} // namespace _BSPMAP
} // namespace Tarrow
