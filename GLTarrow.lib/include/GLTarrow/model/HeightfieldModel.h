// Terrain from a grey elevation image: square tiles that share one flat grid mesh lifted by the
// elevation texture in their vertex shaders, and ray picks against the same heights on the CPU.
#pragma once

#include <GLTarrow/gpu/AttributeArray.h>
#include <GLTarrow/gpu/IndexStream.h>
#include <GLTarrow/model/Model.h>
#include <GLTarrow/render/Surface.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Vector2int32.h>

#include <memory>

namespace Tarrow {

class Any;
class Args;
class Entity;
class Image;
class ModelHit;
class Ray;
class Shader;
class Texture;

/**
 Model space has y up; pixel column i and row k of the elevation image lie at x = i * metersPerPixel,
 z = k * metersPerPixel, and a pixel's height is maxElevation times its grey value (black 0, white
 maxElevation). Only whole tiles are drawn. Immutable after construction; main thread only.
*/
class HeightfieldModel : public Model {
public:
    /** The "HeightfieldModel::Specification" table of scene files. */
    class Specification {
    public:
        /** The elevation image, found through System::findDataFile when the model is made. */
        String filename;
        /** Elevation pixels along one side of a tile. */
        int pixelsPerTileSide = 128;
        /** Elevation pixels along one side of a mesh quad. */
        int pixelsPerQuadSide = 1;
        /** Horizontal size of one elevation pixel in model units. */
        float metersPerPixel = 1.0f;
        /** Model units per unit of texture coordinate. */
        float metersPerTexCoord = 1.0f;
        /** Height of a white pixel. */
        float maxElevation = 32.0f;
        UniversalMaterial::Specification material;

        Specification() = default;

        /**
         "filename" is required; the other keys are optional and keys not listed are ignored. The
         two pixel counts are rounded to the nearest integer. Throws ParseError at the offending
         value for a missing file name and for a specification that check() refuses.
        */
        explicit Specification(const Any& any);

        /**
         Empty when the numbers make a usable terrain, else what is wrong: both pixel counts at
         least 1 and at most maxPixelsPerSide, at least one quad per tile side and at most
         maxQuadsPerTileSide, and the three lengths finite and positive.
        */
        String check() const;

        /** quadsPerTileSide of the specification's pixel counts, which must be positive. */
        int quadsPerTileSide() const;

        /** Bounds the tile mesh, which is (q + 1)^2 vertices and 6 q^2 indices. */
        static constexpr int maxQuadsPerTileSide = 2048;
        static constexpr int maxPixelsPerSide = 1 << 16;
    };

    /** The surface of one square tile, posed anew each frame; it must not outlive the frame or its model. */
    class Tile : public Surface {
    public:
        Tile(const HeightfieldModel* model, const Vector2int32& tile, const CoordinateFrame& frame,
             const CoordinateFrame& previousFrame);

        const HeightfieldModel* model() const { return m_model; }
        /** Tile column x and tile row y. */
        const Vector2int32& tile() const { return m_tile; }

        /** "<model name> tile (x, y)", column first. */
        String name() const override;
        /** The model's frame followed by the tile's offset in model space. */
        void getCoordinateFrame(CoordinateFrame& cframe, bool previous = false) const override;
        /** Nine tenths of the tile's extent, as the grid's last row and column overlap the next tile. */
        void getObjectSpaceBoundingBox(AABox& box, bool previous = false) const override;
        void getObjectSpaceBoundingSphere(Sphere& sphere, bool previous = false) const override;
        bool castsShadows() const override { return true; }
        bool hasTransmission() const override;
        bool hasPartialCoverage() const override;
        bool canRenderIntoGBuffer() const override { return true; }

        /** Forward shading. Tiles of different models in one group are drawn with their own model's data. */
        void renderHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                               const LocalLightingEnvironment& environment) const override;
        void renderIntoGBufferHomogeneous(RenderDevice* rd, Array<std::shared_ptr<Surface>>& surfaces,
                                          const std::shared_ptr<GBuffer>& gbuffer,
                                          const CoordinateFrame& previousCameraFrame,
                                          bool renderTransmissiveSurfaces) const override;
        /** Lines in the given colour; the polygon mode is restored afterwards. */
        void renderWireframeHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                        const Color4& color, bool previous) const override;
        /** Every tile, transmissive or not; peels against previousDepthBuffer when given. */
        void renderDepthOnlyHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                        bool renderTransmissiveSurfaces,
                                        const std::shared_ptr<Texture>& previousDepthBuffer,
                                        float minZSeparation) const override;

        /**
         Binds the model's mesh, elevation and scale to args and draws each tile of `surfaces`
         (all of this tile's model), last to first with reverseOrder. With motion the previous
         camera frame gives the tiles' previous camera-space positions.
        */
        void setShaderArgs(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces, Args& args,
                           const std::shared_ptr<Shader>& shader, const CoordinateFrame& previousCameraFrame,
                           bool motion, bool previous, bool reverseOrder,
                           const std::shared_ptr<Texture>& previousDepthBuffer, float minZSeparation,
                           bool renderTransmissiveSurfaces) const;

    private:
        const HeightfieldModel* m_model;
        Vector2int32 m_tile;
        CoordinateFrame m_frame;
        CoordinateFrame m_previousFrame;
    };

    /**
     Loads the elevation image (one 8-bit channel) and the tile shaders and builds the tile mesh.
     Throws FileNotFound for a missing image, Image::Error for one that cannot be decoded, and
     ParseError for a specification that Specification::check refuses.
    */
    static std::shared_ptr<HeightfieldModel> create(const Specification& specification, const String& name);

    const String& name() const override { return m_name; }
    const Specification& specification() const { return m_specification; }

    /** Quads along one side of a tile: pixelsPerTileSide / pixelsPerQuadSide, rounded. */
    int quadsPerTileSide() const { return m_quadsPerTileSide; }
    /** Whole tiles across (x) and down (y) the image; pixels past the last whole tile are not drawn. */
    Vector2int32 tileCount() const;
    const std::shared_ptr<Texture>& elevation() const { return m_elevation; }
    const std::shared_ptr<UniversalMaterial>& material() const { return m_material; }

    /** The height of pixel (x, y) of the elevation image in model units; it must lie inside the image. */
    float height(int x, int y) const;

    /** Appends one Tile per whole tile, row by row, each with both frames. */
    void pose(const CoordinateFrame& frame, const CoordinateFrame& previousFrame,
              Array<std::shared_ptr<Surface>>& surfaces) const;

    /**
     The nearest hit of the world-space ray on the front of the terrain placed by `frame`, closer than
     maxDistance: then maxDistance becomes its distance, `hit` gets the world-space position and the
     upward world-space normal of the triangle, and the result is true. Otherwise nothing changes.
     Quads in the last column and row of the image are not hit; an image too small for one quad
     between them never is.
    */
    bool intersect(const Ray& ray, const CoordinateFrame& frame, float& maxDistance, ModelHit& hit,
                   const std::shared_ptr<Entity>& entity = nullptr) const;

protected:
    HeightfieldModel(const Specification& specification, const String& name);

private:
    void loadShaders();
    void generateGeometry();

    Specification m_specification;
    String m_name;
    int m_quadsPerTileSide = 1;
    /** Grid coordinates (column, row) of the tile mesh's vertices. */
    AttributeArray m_positionArray;
    IndexStream m_indexStream;
    std::shared_ptr<Shader> m_shader;
    std::shared_ptr<Shader> m_gbufferShader;
    std::shared_ptr<Shader> m_depthShader;
    std::shared_ptr<UniversalMaterial> m_material;
    std::shared_ptr<Texture> m_elevation;
    /** The elevation texture's texels, read by intersect so that picks match what is drawn. */
    std::shared_ptr<Image> m_elevationImage;
};

} // namespace Tarrow
