// Universal surfaces: creation, geometry records and their shader streams, the upload of separate
// CPU arrays, material queries, fixed-function drawing and the world triangles of a group.
#include <GLTarrow/render/UniversalSurface.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/CPUVertexArray.h>
#include <GLTarrow/render/SurfaceTriangle.h>
#include <GLTarrow/render/UniversalBSDF.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/core/debugAssert.h>

#include <GL/glew.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace Tarrow {

namespace {

// An array that is valid but empty is treated the same as an absent one, so optional streams are
// bound only when they hold data.
bool present(const AttributeArray& array) {
    return array.valid() && array.size() > 0;
}

/** One (vertex array, frame) pair of the triangle gathering: each is appended once. */
class IndexOffsetTableKey {
public:
    // Compared by address, so two distinct arrays with equal contents make separate keys.
    const CPUVertexArray* vertexArray = nullptr;
    CoordinateFrame frame;

    IndexOffsetTableKey() = default;
    IndexOffsetTableKey(const CPUVertexArray* vertexArray, const CoordinateFrame& frame)
        : vertexArray(vertexArray), frame(frame) {}

    // Sums the hashes of the three rotation rows, the translation and the pointer shifted right by
    // one, then folds the upper 32 bits into the lower ones so that a 32-bit size_t still sees
    // them.
    static size_t hashCode(const IndexOffsetTableKey& key) {
        uint64_t h = uint64_t(key.frame.rotation[2].hashCode()) + uint64_t(key.frame.rotation[1].hashCode()) +
                     uint64_t(key.frame.rotation[0].hashCode()) + uint64_t(key.frame.translation.hashCode()) +
                     (uint64_t(reinterpret_cast<uintptr_t>(key.vertexArray)) >> 1);
        return size_t(h ^ (h >> 32));
    }

    // Frames must match exactly: a frame that differs by any rounding makes a new key and so a
    // second appended copy of the vertices.
    static bool equals(const IndexOffsetTableKey& a, const IndexOffsetTableKey& b) {
        return a.vertexArray == b.vertexArray && a.frame.translation == b.frame.translation &&
               a.frame.rotation == b.frame.rotation;
    }
};

} // namespace

// ---- Geometry records -----------------------------------------------------------------------

std::shared_ptr<UniversalSurface::GPUGeom> UniversalSurface::GPUGeom::create(PrimitiveType primitive) {
    return std::make_shared<GPUGeom>(primitive, false);
}

std::shared_ptr<UniversalSurface::GPUGeom> UniversalSurface::GPUGeom::create(const std::shared_ptr<GPUGeom>& other) {
    alwaysAssert(other != nullptr, "Tried to contruct GPUGeom from null pointer");
    // If the assertion returns, a null source yields a default record instead of a null pointer.
    if (other == nullptr) {
        return create();
    }
    return std::make_shared<GPUGeom>(*other);
}

bool UniversalSurface::GPUGeom::hasBones() const {
    // Bones are used only when the texture and both per-vertex bone streams are present; if any
    // one is missing, skinning is off.
    return boneTexture != nullptr && present(boneIndices) && present(boneWeights);
}

void UniversalSurface::GPUGeom::setShaderArgs(Args& args) const {
    // Position and normal are bound unconditionally; the optional streams below are bound only
    // when present.
    args.setAttributeArray("tarrow_Vertex", vertex);
    args.setAttributeArray("tarrow_Normal", normal);
    if (present(texCoord0)) {
        args.setAttributeArray("tarrow_TexCoord0", texCoord0);
    }
    if (present(texCoord1)) {
        args.setAttributeArray("tarrow_TexCoord1", texCoord1);
    }
    // The forward pass samples light maps at the second coordinates when there are any.
    args.setMacro("HAS_TEXCOORD1", present(texCoord1) ? 1 : 0);
    if (present(packedTangent)) {
        args.setAttributeArray("tarrow_PackedTangent", packedTangent);
    }
    // USE_BONES is set to 1 or 0 in every call, so shaders built with and without bones are
    // separate variants.
    if (hasBones()) {
        args.setAttributeArray("tarrow_BoneIndices", boneIndices);
        args.setAttributeArray("tarrow_BoneWeights", boneWeights);
        args.setUniform("boneMatrixTexture", boneTexture);
        args.setMacro("USE_BONES", 1);
        args.setMacro("NUM_BONES", boneTexture->width() / 2);
    } else {
        args.setMacro("USE_BONES", 0);
    }
    // The index stream and primitive type come last, completing the draw description in args.
    args.setIndexStream(index);
    args.setPrimitiveType(primitive);
}

void UniversalSurface::CPUGeom::copyVertexDataToGPU(AttributeArray& vertex, AttributeArray& normal,
                                                    AttributeArray& packedTangent, AttributeArray& texCoord0,
                                                    AttributeArray& texCoord1, VertexBuffer::UsageHint hint) const {
    // An interleaved CPU vertex array copies itself. The rest handles separate position, normal,
    // tangent and texture-coordinate arrays, none of which supplies second coordinates, so
    // texCoord1 is emptied.
    if (vertexArray != nullptr) {
        vertexArray->copyToGPU(vertex, normal, packedTangent, texCoord0, texCoord1, hint);
        return;
    }
    texCoord1 = AttributeArray();

    // A missing source is read as one of these empty arrays, which gives it a size of 0 for the
    // steps below.
    static const Array<Vector3> noVectors;
    static const Array<Vector4> noTangents;
    static const Array<Vector2> noTexCoords;
    const Array<Vector3>& positions = geometry != nullptr ? geometry->vertexArray : noVectors;
    const Array<Vector3>& normals = geometry != nullptr ? geometry->normalArray : noVectors;
    const Array<Vector4>& tangents = this->packedTangent != nullptr ? *this->packedTangent : noTangents;
    const Array<Vector2>& texCoords = this->texCoord0 != nullptr ? *this->texCoord0 : noTexCoords;
    const int n = positions.size();
    const int t = tangents.size();
    const int c = texCoords.size();
    // m is the length of the longest stream, and streams shorter than m get no bytes. Example: 100
    // positions, 100 normals, no tangents and 50 texture coordinates give m = 100, and only
    // positions and normals go into each record.
    const int m = std::max(std::max(n, normals.size()), std::max(t, c));

    // Each stream takes its bytes in the record only when it has one entry per record.
    const size_t positionBytes = n == m ? sizeof(Vector3) : 0;
    const size_t normalBytes = normals.size() == m ? sizeof(Vector3) : 0;
    const size_t tangentBytes = t == m ? sizeof(Vector4) : 0;
    const size_t texCoordBytes = c == m ? sizeof(Vector2) : 0;
    const size_t stride = positionBytes + normalBytes + tangentBytes + texCoordBytes;
    // The byte offset of each stream within a record; a dropped stream shares the offset of the
    // next one and has no width.
    const size_t offsets[4] = {0, positionBytes, positionBytes + normalBytes,
                               positionBytes + normalBytes + tangentBytes};

    // With nothing to upload and existing arrays, those arrays are left untouched; with no valid
    // vertex array, the code goes on and builds empty views.
    if (m == 0 && vertex.valid()) {
        return;
    }

    // Rewrite in place only when the arrays are exactly the views an earlier upload made for these
    // counts; arrays that merely look large enough may describe other bytes, and a raw write
    // through them could run past what they own.
    const auto isView = [&](const AttributeArray& array, size_t offset, size_t elementBytes, int count) {
        return array.valid() && array.area() == vertex.area() && array.offset() == vertex.offset() + offset &&
               array.stride() == stride && array.elementSize() == elementBytes && array.size() == count;
    };
    // The last condition keeps the rewrite inside the buffer, computed in 64 bits so that m times
    // stride cannot overflow.
    const bool inPlace = vertex.valid() && isView(vertex, 0, positionBytes, n == m ? m : 0) &&
                         isView(normal, offsets[1], normalBytes, normals.size() == m ? m : 0) &&
                         isView(packedTangent, offsets[2], tangentBytes, t == m ? m : 0) &&
                         isView(texCoord0, offsets[3], texCoordBytes, c == m ? m : 0) &&
                         uint64_t(vertex.offset()) + uint64_t(m) * stride <= vertex.area()->totalSize();

    // Every record is assembled on the CPU first, so the upload is a single contiguous write.
    std::vector<uint8_t> records(size_t(m) * stride);
    for (int i = 0; i < m; ++i) {
        uint8_t* record = records.data() + size_t(i) * stride;
        if (positionBytes != 0) {
            std::memcpy(record + offsets[0], &positions[i], positionBytes);
        }
        if (normalBytes != 0) {
            std::memcpy(record + offsets[1], &normals[i], normalBytes);
        }
        if (tangentBytes != 0) {
            std::memcpy(record + offsets[2], &tangents[i], tangentBytes);
        }
        if (texCoordBytes != 0) {
            std::memcpy(record + offsets[3], &texCoords[i], texCoordBytes);
        }
    }

    if (inPlace) {
        if (!records.empty()) {
            // Writes from the start of the position view, which is the start of the first record
            // because positions sit at offset 0.
            vertex.writeBytes(records.data(), 0, records.size());
        }
        return;
    }

    const uint64_t bufferBytes = 24 * uint64_t(n) + 16 * uint64_t(t) + 8 * uint64_t(c) + 16;
    // The buffer is always at least as large as the assembled records.
    const auto buffer = VertexBuffer::create(std::max<uint64_t>(bufferBytes, records.size() + 16), hint);
    const AttributeArray block(records.size(), buffer);
    // Each stream becomes a strided view into one shared block; a dropped stream gets an element
    // size and a count of zero.
    vertex.initInterleaved(block, offsets[0], GL_FLOAT, positionBytes, positionBytes != 0 ? m : 0, stride);
    normal.initInterleaved(block, offsets[1], GL_FLOAT, normalBytes, normalBytes != 0 ? m : 0, stride);
    packedTangent.initInterleaved(block, offsets[2], GL_FLOAT, tangentBytes, tangentBytes != 0 ? m : 0, stride);
    texCoord0.initInterleaved(block, offsets[3], GL_FLOAT, texCoordBytes, texCoordBytes != 0 ? m : 0, stride);
    if (!records.empty()) {
        const_cast<AttributeArray&>(block).writeBytes(records.data(), 0, records.size());
    }
}

// ---- The surface ------------------------------------------------------------------------------

UniversalSurface::UniversalSurface(const String& name, const CoordinateFrame& frame,
                                   const CoordinateFrame& previousFrame,
                                   const std::shared_ptr<UniversalMaterial>& material,
                                   const std::shared_ptr<GPUGeom>& gpuGeom, const CPUGeom& cpuGeom,
                                   const std::shared_ptr<ReferenceCountedObject>& source,
                                   const ExpressiveLightScatteringProperties& properties)
    : Surface(properties), m_name(name), m_frame(frame), m_previousFrame(previousFrame), m_material(material),
      m_gpuGeom(gpuGeom), m_cpuGeom(cpuGeom), m_source(source) {}

std::shared_ptr<UniversalSurface> UniversalSurface::create(
    const String& name, const CoordinateFrame& frame, const CoordinateFrame& previousFrame,
    const std::shared_ptr<UniversalMaterial>& material, const std::shared_ptr<GPUGeom>& gpuGeom,
    const CPUGeom& cpuGeom, const std::shared_ptr<ReferenceCountedObject>& source,
    const ExpressiveLightScatteringProperties& properties) {
    return std::shared_ptr<UniversalSurface>(
        new UniversalSurface(name, frame, previousFrame, material, gpuGeom, cpuGeom, source, properties));
}

std::shared_ptr<Material> UniversalSurface::resolve() const {
    return m_material;
}

void UniversalSurface::getCoordinateFrame(CoordinateFrame& cframe, bool previous) const {
    cframe = previous ? m_previousFrame : m_frame;
}

// The bool flag is ignored: the bounds come from the GPU record and are the same for the current
// and the previous frame.
void UniversalSurface::getObjectSpaceBoundingBox(AABox& box, bool) const {
    box = m_gpuGeom->boxBounds;
}

void UniversalSurface::getObjectSpaceBoundingSphere(Sphere& sphere, bool) const {
    sphere = m_gpuGeom->sphereBounds;
}

bool UniversalSurface::hasTransmission() const {
    // True whenever the BSDF's transmissive factors are anything other than FACTOR_ZERO.
    return m_material->bsdf()->transmissive().factors() != UniversalMaterial::Component3::FACTOR_ZERO;
}

bool UniversalSurface::hasPartialCoverage() const {
    // Any minimum lambertian alpha other than exactly 1 counts as partial coverage.
    return m_material->bsdf()->lambertian().min().a != 1.0f;
}

bool UniversalSurface::depthWriteHint(float distanceToCamera) const {
    const float hint = m_material->depthWriteHintDistance();
    // A NaN hint means no distance was given, and depth is then written for every surface without
    // transmission. Otherwise depth is written only when the surface is nearer than the hint: a
    // hint of 10 writes at distance 4 but not at 10 or 12.
    return std::isnan(hint) ? !hasTransmission() : hint > distanceToCamera;
}

bool UniversalSurface::hasAlphaMap() const {
    const std::shared_ptr<Texture>& texture = m_material->bsdf()->lambertian().texture();
    // A lambertian texture that is not opaque counts as an alpha map; a constant-only lambertian
    // has no texture and gives false.
    return texture != nullptr && !texture->opaque();
}

void UniversalSurface::extractUniversal(Array<std::shared_ptr<Surface>>& all,
                                        Array<std::shared_ptr<Surface>>& universal) {
    // A stable one-pass partition: [U1, A, U2, B] appends [U1, U2] to universal and leaves all as
    // [A, B], with both groups in their original order.
    int kept = 0;
    for (int i = 0; i < all.size(); ++i) {
        if (std::dynamic_pointer_cast<UniversalSurface>(all[i]) != nullptr) {
            universal.append(all[i]);
        } else {
            // Skips the self-move while no universal surface has been seen yet.
            if (kept != i) {
                all[kept] = std::move(all[i]);
            }
            ++kept;
        }
    }
    all.resize(size_t(kept), false);
}

void UniversalSurface::sendGeometry(RenderDevice* rd) const {
    // Binds the streams between the begin and end calls; tangents travel on texture-coordinate
    // unit 1, beside texCoord0 on unit 0.
    rd->beginIndexedPrimitives();
    rd->setVertexArray(m_gpuGeom->vertex);
    rd->setNormalArray(m_gpuGeom->normal);
    if (present(m_gpuGeom->texCoord0)) {
        rd->setTexCoordArray(0, m_gpuGeom->texCoord0);
    }
    if (present(m_gpuGeom->packedTangent)) {
        rd->setTexCoordArray(1, m_gpuGeom->packedTangent);
    }
    rd->sendIndices(m_gpuGeom->primitive, m_gpuGeom->index);
    rd->endIndexedPrimitives();
}

void UniversalSurface::renderFixedFunction(RenderDevice* rd) const {
    // The previous object-to-world matrix is restored afterwards, so the caller's state is
    // unchanged.
    const CoordinateFrame before = rd->objectToWorldMatrix();
    rd->setObjectToWorldMatrix(m_frame);
    rd->setShadeModel(GL_SMOOTH);
    sendGeometry(rd);
    rd->setObjectToWorldMatrix(before);
}

void UniversalSurface::getTrisHomogenous(const Array<std::shared_ptr<Surface>>& surfaces,
                                         CPUVertexArray& cpuVertexArray, Array<SurfaceTriangle>& triangles,
                                         bool computePrevPosition) const {
    // Maps each (vertex array, frame) pair to where its vertices start in cpuVertexArray, so
    // surfaces that share both reuse one copy.
    Table<IndexOffsetTableKey, uint32_t, IndexOffsetTableKey, IndexOffsetTableKey> offsets;
    for (const std::shared_ptr<Surface>& s : surfaces) {
        const auto surface = std::dynamic_pointer_cast<UniversalSurface>(s);
        alwaysAssert(surface, "Non-UniversalSurface passed to UniversalSurface::getTrisHomogenous.");
        if (surface == nullptr) {
            continue;
        }
        const CPUGeom& cpuGeom = surface->cpuGeom();
        const bool twoSided = surface->m_gpuGeom->twoSided;
        // Only interleaved CPU vertex arrays are supported. If the assertion returns, such
        // surfaces are skipped, as are surfaces without indices.
        alwaysAssert(cpuGeom.vertexArray != NULL, "No support for non-interlaced vertex formats");
        if (cpuGeom.vertexArray == nullptr || cpuGeom.index == nullptr) {
            continue;
        }
        const IndexOffsetTableKey key(cpuGeom.vertexArray, surface->m_frame);
        bool created = false;
        uint32_t& offset = offsets.getCreate(key, created);
        if (created) {
            // The offset is taken before the append, so it is the index of the first appended
            // vertex: with 50 vertices already there, local index 3 becomes 53.
            offset = uint32_t(cpuVertexArray.size());
            // With computePrevPosition set, the append is also given the previous frame.
            if (computePrevPosition) {
                cpuVertexArray.transformAndAppend(*cpuGeom.vertexArray, surface->m_frame, surface->m_previousFrame);
            } else {
                cpuVertexArray.transformAndAppend(*cpuGeom.vertexArray, surface->m_frame);
            }
        }
        const uint32_t o = offset;
        const Array<int>& index = *cpuGeom.index;
        // Reads the indices three at a time; one or two trailing indices that do not make a full
        // triangle are ignored.
        for (int i = 0; i + 2 < index.size(); i += 3) {
            // The triangle keeps the original Surface pointer s, not the cast one.
            triangles.append(SurfaceTriangle(uint32_t(index[i]) + o, uint32_t(index[i + 1]) + o,
                                             uint32_t(index[i + 2]) + o, cpuVertexArray, s, twoSided));
        }
    }
}

// ---- Triangles --------------------------------------------------------------------------------

SurfaceTriangle::SurfaceTriangle(uint32_t i0, uint32_t i1, uint32_t i2, const CPUVertexArray& vertexArray,
                                 const std::shared_ptr<Surface>& surface, bool twoSided)
    : data(surface), index{i0, i1, i2} {
    const Vector3& a = vertexArray.vertex[i0].position;
    const Vector3& b = vertexArray.vertex[i1].position;
    const Vector3& c = vertexArray.vertex[i2].position;
    // Half the length of the cross product is the triangle's area, and its sign records sidedness:
    // a two-sided triangle of area 3 stores -3.
    area = (b - a).cross(c - a).length() * 0.5f * (twoSided ? -1.0f : 1.0f);
}

std::shared_ptr<Surface> SurfaceTriangle::surface() const {
    // Casts the stored data back to a Surface, giving null when it is not one.
    return std::dynamic_pointer_cast<Surface>(data);
}

} // namespace Tarrow
