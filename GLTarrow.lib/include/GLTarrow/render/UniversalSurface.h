// The engine's standard drawable: one indexed triangle mesh on the GPU drawn with a universal
// material, its frames at this and the previous pose, and optional pointers to its CPU geometry.
#pragma once

#include <GLTarrow/gpu/AttributeArray.h>
#include <GLTarrow/gpu/IndexStream.h>
#include <GLTarrow/gpu/PrimitiveType.h>
#include <GLTarrow/gpu/VertexBuffer.h>
#include <GLTarrow/render/Surface.h>
#include <Tarrow/math/MeshAlg.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector4.h>

#include <memory>

namespace Tarrow {

class Args;
class UniversalMaterial;

/**
 Models make one per mesh each time they pose; geometry records are shared between surfaces, so a
 surface is small. Frames, material and geometry never change after creation. Render thread only.
*/
class UniversalSurface : public Surface {
public:
    /** The mesh on the GPU; shared by every surface posed from it. */
    class GPUGeom : public ReferenceCountedObject {
    public:
        PrimitiveType primitive = PrimitiveType::TRIANGLES;
        IndexStream index;
        AttributeArray vertex;
        AttributeArray normal;
        AttributeArray packedTangent;
        AttributeArray texCoord0;
        /** Normalised unsigned shorts. */
        AttributeArray texCoord1;
        AttributeArray boneIndices;
        AttributeArray boneWeights;
        /**
         Bone matrices, RGBA32F, 2 x NUM_BONES texels wide and 4 high: column b holds the rows of bone
         b's matrix at the current pose, column NUM_BONES + b at the previous one. Null when unskinned.
        */
        std::shared_ptr<Texture> boneTexture;
        bool twoSided = false;
        AABox boxBounds;
        Sphere sphereBounds;

        static std::shared_ptr<GPUGeom> create(PrimitiveType primitive = PrimitiveType::TRIANGLES);
        /** A copy sharing the other's buffers, so a posed mesh gets a record of its own; other must not be null. */
        static std::shared_ptr<GPUGeom> create(const std::shared_ptr<GPUGeom>& other);

        GPUGeom(PrimitiveType primitive, bool twoSided) : primitive(primitive), twoSided(twoSided) {}
        GPUGeom(const GPUGeom&) = default;
        GPUGeom& operator=(const GPUGeom&) = default;

        /** A bone texture with both bone arrays present. */
        bool hasBones() const;

        /** The "tarrow_" streams of the arrays present, the bone arguments, and the indices. */
        void setShaderArgs(Args& args) const;
    };

    /** Non-owning pointers to the CPU copy: interleaved (index, vertexArray) or separate arrays. */
    class CPUGeom {
    public:
        const Array<int>* index = nullptr;
        const CPUVertexArray* vertexArray = nullptr;
        const MeshAlg::Geometry* geometry = nullptr;
        const Array<Vector4>* packedTangent = nullptr;
        const Array<Vector2>* texCoord0 = nullptr;

        /**
         Uploads into the arrays: an interleaved vertex array through CPUVertexArray::copyToGPU;
         separate arrays into one interleaved block. Arrays already holding the views an earlier
         upload made for exactly these counts are rewritten in place; any others are replaced by
         views of a new buffer, so nothing is ever written past what the arrays describe.
        */
        void copyVertexDataToGPU(AttributeArray& vertex, AttributeArray& normal, AttributeArray& packedTangent,
                                 AttributeArray& texCoord0, AttributeArray& texCoord1,
                                 VertexBuffer::UsageHint hint) const;
    };

    static std::shared_ptr<UniversalSurface> create(
        const String& name, const CoordinateFrame& frame, const CoordinateFrame& previousFrame,
        const std::shared_ptr<UniversalMaterial>& material, const std::shared_ptr<GPUGeom>& gpuGeom,
        const CPUGeom& cpuGeom, const std::shared_ptr<ReferenceCountedObject>& source = nullptr,
        const ExpressiveLightScatteringProperties& properties = ExpressiveLightScatteringProperties());

    /** Moves every universal surface of `all` to the end of `universal`; the rest keep their order. */
    static void extractUniversal(Array<std::shared_ptr<Surface>>& all, Array<std::shared_ptr<Surface>>& universal);

    virtual CPUGeom& cpuGeom() { return m_cpuGeom; }
    virtual const CPUGeom& cpuGeom() const { return m_cpuGeom; }

    const CoordinateFrame& frame() const { return m_frame; }
    const CoordinateFrame& previousFrame() const { return m_previousFrame; }
    const std::shared_ptr<UniversalMaterial>& material() const { return m_material; }
    const std::shared_ptr<GPUGeom>& gpuGeom() const { return m_gpuGeom; }
    /** For producers without a CPUVertexArray: fill it and point cpuGeom().geometry at it. */
    MeshAlg::Geometry& geometryStorage() { return m_geometryStorage; }

    /** Draws the geometry at `frame` without a shader; colour, textures and blending are the caller's. */
    void renderFixedFunction(RenderDevice* rd) const;

    /** Shades this surface with the forward shader and the lights whose effect reaches it. */
    bool renderShaded(RenderDevice* rd, const LocalLightingEnvironment& environment, bool pushState) const;

    std::shared_ptr<Material> resolve() const override;
    String name() const override { return m_name; }
    void getCoordinateFrame(CoordinateFrame& cframe, bool previous = false) const override;
    void getObjectSpaceBoundingBox(AABox& box, bool previous = false) const override;
    void getObjectSpaceBoundingSphere(Sphere& sphere, bool previous = false) const override;
    bool hasTransmission() const override;
    bool hasPartialCoverage() const override;
    bool depthWriteHint(float distanceToCamera) const override;
    bool canRenderIntoGBuffer() const override { return true; }

    void renderHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                           const LocalLightingEnvironment& environment) const override;
    void render(RenderDevice* rd, const LocalLightingEnvironment& environment) const override;
    void renderDepthOnlyHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                    bool renderTransmissiveSurfaces, const std::shared_ptr<Texture>& previousDepthBuffer,
                                    float minZSeparation) const override;
    void renderIntoGBufferHomogeneous(RenderDevice* rd, Array<std::shared_ptr<Surface>>& surfaces,
                                      const std::shared_ptr<GBuffer>& gbuffer, const CoordinateFrame& previousCameraFrame,
                                      bool renderTransmissiveSurfaces) const override;
    void renderWireframeHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                    const Color4& color, bool previous) const override;
    void sendGeometry(RenderDevice* rd) const override;
    void getTrisHomogenous(const Array<std::shared_ptr<Surface>>& surfaces, CPUVertexArray& cpuVertexArray,
                           Array<SurfaceTriangle>& triangles, bool computePrevPosition) const override;

protected:
    UniversalSurface(const String& name, const CoordinateFrame& frame, const CoordinateFrame& previousFrame,
                     const std::shared_ptr<UniversalMaterial>& material, const std::shared_ptr<GPUGeom>& gpuGeom,
                     const CPUGeom& cpuGeom, const std::shared_ptr<ReferenceCountedObject>& source,
                     const ExpressiveLightScatteringProperties& properties);

    /** The lambertian map exists and has an alpha channel. */
    bool hasAlphaMap() const;

    String m_name;
    CoordinateFrame m_frame;
    CoordinateFrame m_previousFrame;
    std::shared_ptr<UniversalMaterial> m_material;
    std::shared_ptr<GPUGeom> m_gpuGeom;
    CPUGeom m_cpuGeom;
    MeshAlg::Geometry m_geometryStorage;
    /** Keeps the owner of the CPU data that m_cpuGeom points into alive; nothing reads it. */
    std::shared_ptr<ReferenceCountedObject> m_source;
};

} // namespace Tarrow
