// The engine's general model: a tree of rigid parts, shared blocks of vertex data and one-material
// triangle lists, with how it is specified, loaded, preprocessed, posed and animated.
//
// Sections: parts, geometry and meshes; visitors; preprocess instructions; the specification;
// poses and animations; the model itself.
#pragma once

#include <GLTarrow/gpu/AttributeArray.h>
#include <GLTarrow/gpu/IndexStream.h>
#include <GLTarrow/gpu/PrimitiveType.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/model/ColladaOptions.h>
#include <GLTarrow/model/HeightfieldOptions.h>
#include <GLTarrow/model/Model.h>
#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/render/CPUVertexArray.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <GLTarrow/render/UniversalSurface.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/formats/OBJOptions.h>
#include <Tarrow/formats/ParseMTL.h>
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Matrix4.h>
#include <Tarrow/math/PhysicsFrame.h>
#include <Tarrow/math/PhysicsFrameSpline.h>
#include <Tarrow/math/Ray.h>
#include <Tarrow/math/Sphere.h>

#include <cstdint>
#include <memory>

namespace Tarrow {

/**
 Made only by create, which shares models of equal cachable specifications. A loader fills the
 empty model, the load pipeline reshapes and cleans it, and afterwards it is only read (posing
 refreshes its GPU copies). Parts, meshes and geometry belong to the model and die with it; names
 need not be unique, and lookups by name take the first match. Main thread only.
*/
class ArticulatedModel : public Model {
public:
    class Part {
    public:
        String name;
        /** Parts and meshes share one counter per model, starting at 1. */
        int32_t id = 0;
        /** Null for a root part. */
        Part* parent = nullptr;
        /** In creation order; not owned. */
        Array<Part*> children;
        /** Relative to the parent, or to the model for a root part. */
        CoordinateFrame cframe;
        /** For a bone: model space to the bone's space in the bind pose; identity otherwise. */
        CoordinateFrame inverseBindPoseTransform;

        Part(const String& name, Part* parent, int32_t id) : name(name), id(id), parent(parent) {}
    };

    class Mesh;
    class CleanGeometrySettings;

    /** Vertex data that one or more meshes index into. */
    class Geometry {
    public:
        String name;
        CPUVertexArray cpuVertexArray;
        // The GPU copies, made on first posing and dropped again by cleaning.
        AttributeArray gpuPositionArray;
        AttributeArray gpuNormalArray;
        AttributeArray gpuTexCoord0Array;
        AttributeArray gpuTangentArray;
        AttributeArray gpuTexCoord1Array;
        AttributeArray gpuBoneIndicesArray;
        AttributeArray gpuBoneWeightsArray;
        Sphere sphereBounds;
        AABox boxBounds = AABox::empty();

        explicit Geometry(const String& name) : name(name) {}

        /**
         Computes missing (NaN) normals by smoothing across neighbouring faces, welds corners that
         agree in every attribute and whose normals are close, rebuilds the meshes' index lists,
         computes missing tangents, and the bounds. `meshes` are the model's meshes; those on this
         geometry are cleaned with it.
        */
        void cleanGeometry(const CleanGeometrySettings& settings, const Array<Mesh*>& meshes);
        /** Tangents with their handedness for the vertices whose tangent is NaN; all zero without texCoord0. */
        void computeMissingTangents(const Array<Mesh*>& meshes);
        /** The boxes and spheres of the meshes (those on this geometry) and of the geometry. */
        void computeBounds(const Array<Mesh*>& meshes);
        /** Drops the GPU copies so that the next pose uploads the vertices again. */
        void clearGPUArrays();
        /** Uploads the vertices and refreshes the GPU geometry of the model's meshes on this geometry. */
        void copyToGPU(ArticulatedModel& model);
    };

    /** A triangle list with one material, placed by one part. */
    class Mesh {
    public:
        String name;
        Part* logicalPart;
        /** The GPU geometry posing builds on first use and reuses; null until then. */
        std::shared_ptr<UniversalSurface::GPUGeom> gpuGeom;
        /** The parts whose frames move the vertices: the logical part, or a skinned mesh's bones. */
        Array<Part*> contributingJoints;
        std::shared_ptr<UniversalMaterial> material;
        /** Never null; shared with other meshes, not owned. */
        Geometry* geometry;
        PrimitiveType primitive = PrimitiveType::TRIANGLES;
        /** Three indices into the geometry's vertices per triangle. */
        Array<int32_t> cpuIndexArray;
        IndexStream gpuIndexArray;
        bool twoSided = false;
        Sphere sphereBounds;
        AABox boxBounds = AABox::empty();
        std::shared_ptr<Texture> boneTexture;
        int32_t id;

        Mesh(const String& name, Part* logicalPart, Geometry* geometry, int32_t id)
            : name(name), logicalPart(logicalPart), geometry(geometry), id(id) {
            contributingJoints.append(logicalPart);
        }

        /** Whole triangles in the index list; the primitive must be TRIANGLES. */
        int32_t triangleCount() const;
        /** Uploads the index list and refreshes the GPU geometry. */
        void copyToGPU();
        void updateGPUGeom();
    };

    class Pose;

    /** Visits parts children first, with each part's part-to-world frame and its depth (0 at a root). */
    class PartCallback {
    public:
        virtual ~PartCallback() = default;
        virtual void operator()(Part* part, const CoordinateFrame& partFrame,
                                const std::shared_ptr<ArticulatedModel>& model, int depth) = 0;
    };

    class MeshCallback {
    public:
        virtual ~MeshCallback() = default;
        virtual void operator()(const std::shared_ptr<ArticulatedModel>& model, Mesh* mesh) = 0;
    };

    class GeometryCallback {
    public:
        virtual ~GeometryCallback() = default;
        virtual void operator()(const std::shared_ptr<ArticulatedModel>& model, Geometry* geometry) = 0;
    };

    /** How the load pipeline and "mergeAll" join meshes of one material. */
    enum MeshMergeCriterion : int32_t {
        /** Meshes of one part and one geometry whose material is opaque and not transmissive. */
        OPAQUE = 0,
        ALWAYS = 1,
        NEVER = 2
    };

    /** Exact, case-sensitive names; an unknown name gives OPAQUE. */
    static MeshMergeCriterion toMeshMergeCriterion(const String& name);

    /** One preprocess call of a specification, checked for its name and arguments. */
    class Instruction {
    public:
        /** A part, mesh or geometry name, or one of the texts "all()", "root()" and "none()". Empty: not given. */
        class Identifier {
        public:
            String name;

            Identifier() = default;
            Identifier(const String& text) : name(text) {}
            Identifier(const char* text) : name(text) {}

            /** A string is taken as it is; all() and root() as calls without arguments. Throws ParseError. */
            explicit Identifier(const Any& any);

            static Identifier all() { return Identifier("all()"); }
            static Identifier root() { return Identifier("root()"); }
            static Identifier none() { return Identifier("none()"); }

            bool isAll() const { return name == "all()"; }
            bool isRoot() const { return name == "root()"; }
            bool isNone() const { return name == "none()"; }
            bool empty() const { return name.empty(); }

            bool operator==(const Identifier& other) const = default;
        };

        enum Type : int32_t {
            SCALE = 0,
            MOVE_CENTER_TO_ORIGIN = 1,
            MOVE_BASE_TO_ORIGIN = 2,
            SET_CFRAME = 3,
            TRANSFORM_CFRAME = 4,
            TRANSFORM_GEOMETRY = 5,
            REMOVE_MESH = 6,
            REMOVE_PART = 7,
            SET_MATERIAL = 8,
            SET_TWO_SIDED = 9,
            MERGE_ALL = 10,
            RENAME_PART = 11,
            RENAME_MESH = 12,
            ADD = 13,
            REVERSE_WINDING = 14,
            COPY_TEXCOORD0_TO_TEXCOORD1 = 15,
            OFFSET_AND_SCALE_TEXCOORD1 = 16
        };

        Type type = SCALE;
        Identifier part;
        Identifier mesh;
        /** The first argument after the identifier; NIL when the call has none. */
        Any arg;
        /** The whole call, for later arguments and for error positions. */
        Any source;

        Instruction() = default;

        /** A call such as scale(2) or setTwoSided(all(), true). Throws ParseError. */
        explicit Instruction(const Any& call);

        /** Type, identifiers, arg and the arguments of the call after arg. */
        bool operator==(const Instruction& other) const;
    };

    /** Settings of geometry cleaning; the angles are written in degrees and held in radians. */
    class CleanGeometrySettings {
    public:
        /** Weld vertices even when no normal had to be computed. */
        bool forceVertexMerging = true;
        bool allowVertexMerging = true;
        bool forceComputeNormals = false;
        bool forceComputeTangents = false;
        /**
         Corners weld only when their normals are at most this far apart: 8 degrees. The default
         is one unit in the last place below what the text form makes of 8, which stored
         specifications and the cache key rely on.
        */
        float maxNormalWeldAngleDegrees = 0.13962634f;
        /** Faces this close in direction share their corners' smoothed normals: 65 degrees. */
        float maxSmoothAngleDegrees = 1.134464f;

        CleanGeometrySettings() = default;

        /** A table of any name with any of the six keys; another key throws ParseError. */
        explicit CleanGeometrySettings(const Any& any);

        bool operator==(const CleanGeometrySettings& other) const = default;

        /** The single-precision conversion the text form uses. */
        static float degreesToRadians(float degrees) { return degrees * 3.1415927f * 0.0055555557f; }
    };

    /** How to load one model: the key of the model cache. */
    class Specification {
    public:
        String filename;
        /** Read by the OBJ and 3DS loaders. */
        bool stripMaterials = false;
        bool stripLightMaps = false;
        bool stripLightMapCoords = false;
        MeshMergeCriterion meshMergeCriterion = OPAQUE;
        /** Applied after loading unless exactly 1. */
        float scale = 1.0f;
        CleanGeometrySettings cleanGeometrySettings;
        Array<Instruction> preprocess;
        /** Whether create may share the model with other equal specifications. */
        bool cachable = true;
        OBJOptions objOptions;
        HeightfieldOptions heightfieldOptions;
        ColladaOptions colladaOptions;

        Specification() = default;

        /**
         A file name, or a table (of any name) with "filename" and the optional keys above
         ("ColladaOptions" for colladaOptions). File names are resolved through the data-file
         search. Every error, a missing file included, is a ParseError at the value.
        */
        explicit Specification(const Any& any);

        bool operator==(const Specification& other) const;
        bool operator!=(const Specification& other) const { return !(*this == other); }

        /**
         From the file name, the strip flags and the scale to a hundredth; equal specifications
         hash alike (both zeros of the scale as one, every NaN as one).
        */
        uint64_t hashCode() const;
    };

    /** Per-part frames by part name and material overrides by mesh name; empty draws the model as loaded. */
    class Pose : public Model::Pose {
    public:
        Table<String, PhysicsFrame> frameTable;
        Table<String, std::shared_ptr<UniversalMaterial>> materialTable;
    };

    /** Keyframed frames per part name. */
    class PoseSplineTable : public Table<String, PhysicsFrameSpline> {
    public:
        PoseSplineTable() = default;

        /** A table of any name whose values are PhysicsFrameSplines (or single frames). Throws ParseError. */
        explicit PoseSplineTable(const Any& any);

        /** Writes the frame of every spline that has control points into pose.frameTable; removes nothing. */
        void evaluate(float time, Pose& pose) const;
    };

    class Animation {
    public:
        /** One cycle, in seconds. */
        double duration = 0.0;
        PoseSplineTable poseSpline;

        /** The pose at the time wrapped into one cycle (its sign kept); a duration of 0 or not finite plays time 0. */
        void getCurrentPose(double time, Pose& pose) const;
    };

    ~ArticulatedModel() override;

    ArticulatedModel(const ArticulatedModel&) = delete;
    ArticulatedModel& operator=(const ArticulatedModel&) = delete;

    /**
     The model of the specification, loaded, merged, scaled, preprocessed and cleaned. Cachable
     specifications share one model while it lives (it keeps the name it was first made with);
     an empty name names the model after its file. Load errors pass to the caller and leave
     nothing in the cache.
    */
    static std::shared_ptr<ArticulatedModel> create(const Specification& specification, const String& name = "");

    /** An empty model in its shared pointer; loaders and tests fill it through the add operations. */
    static std::shared_ptr<ArticulatedModel> createEmpty(const String& name = "");

    /** The largest image loadHeightfield turns into one grid (512 x 512); larger terrains need tiles. */
    static constexpr int32_t MAX_HEIGHTFIELD_PIXELS = 1 << 18;

    /** Weak pointers by specification. */
    static Table<Specification, std::weak_ptr<ArticulatedModel>>& modelCache();

    /**
     Part-to-world frames of every part reachable from the roots, breadth first: a part the pose
     names takes the pose's frame in place of its own. Entries are inserted or overwritten.
    */
    void computePartTransforms(Table<Part*, CoordinateFrame>& partTransforms,
                               Table<Part*, CoordinateFrame>& previousPartTransforms, const CoordinateFrame& cframe,
                               const Pose& pose, const CoordinateFrame& previousCFrame, const Pose& previousPose);

    /**
     Appends one universal surface per mesh with its current and previous frames, uploading the
     vertices, indices and bone texture first where the GPU copies are missing.
    */
    void pose(Array<std::shared_ptr<Surface>>& surfaceArray, const CoordinateFrame& cframe, const Pose& pose,
              const CoordinateFrame& previousCFrame, const Pose& previousPose);

    /** The part's frame in the table (the identity when it has none) after its inverse bind pose. */
    static CoordinateFrame skinningFrame(const Part* part, const Table<Part*, CoordinateFrame>& partTransforms);

    /**
     The nearest triangle the ray hits closer than maxDistance, rigid meshes in their part's space
     and skinned ones in world space; two-sided meshes are hit from behind too. On a hit
     maxDistance becomes its distance and the record describes it; otherwise both are unchanged.
    */
    bool intersect(const Ray& ray, const CoordinateFrame& cframe, const Pose& pose, float& maxDistance, ModelHit& hit,
                   const std::shared_ptr<Entity>& entity);

    /** The universal material an MTL material describes, with its texture names resolved against its library's folder. */
    static UniversalMaterial::Specification mtlToMaterialSpecification(const std::shared_ptr<ParseMTL::Material>& material);

    /**
     Every triangle's three corners, appended in file order, and the solid's name. A binary file
     whose facet count does not fit the file is refused with a ParseError.
    */
    static void readBinarySTL(const String& filename, String& name, Array<Vector3>& corners);
    static void readASCIISTL(const String& filename, String& name, Array<Vector3>& corners);

    const String& name() const override { return m_name; }
    void setName(const String& name) { m_name = name; }

    /** The shared empty pose: every part at its own frame, every mesh with its own material. */
    static const Pose& defaultPose();

    Part* addPart(const String& name, Part* parent = nullptr);
    Geometry* addGeometry(const String& name);
    /** The geometry must not be null. */
    Mesh* addMesh(const String& name, Part* part, Geometry* geometry);

    // Exact, case-sensitive, first match; null when nothing matches.
    Part* part(const String& name);
    const Part* part(const String& name) const;
    Mesh* mesh(const String& name);
    Geometry* geometry(const String& name);

    /** "all()" appends every mesh; another identifier must name a mesh (a failed check otherwise). */
    void getIdentifiedMeshes(const Instruction::Identifier& identifier, Array<Mesh*>& meshes);
    /** "all()" appends every geometry; a name that matches nothing appends nothing. */
    void getIdentifiedGeometry(const Instruction::Identifier& identifier, Array<Geometry*>& geometry);

    /** Every part once, children before their parent, rootFrame applied once at the top. */
    void forEachPart(PartCallback& callback, const CoordinateFrame& rootFrame = CoordinateFrame(),
                     const Pose& pose = defaultPose());
    /** The identified meshes are collected first, so the callback may remove or replace meshes. */
    void forEachMesh(const Instruction::Identifier& identifier, MeshCallback& callback);
    void forEachGeometry(const Instruction::Identifier& identifier, GeometryCallback& callback);

    /** Removes the mesh from the model and deletes it; its geometry stays. */
    void removeMesh(Mesh* mesh);

    // Reshaping, as the preprocess instructions and the load pipeline use it.

    /** Carries the instructions out in order. Bad targets and arguments throw ParseError at the instruction. */
    void preprocess(const Array<Instruction>& instructions);
    /** Moves the vertices of the part's meshes by the matrix (normals and tangents become missing) and its children's origins. */
    void transformGeometry(Part* part, const Matrix4& transform);
    /** Centres the model's box on the origin; without centreY its base rests on y = 0 instead. */
    void moveToOrigin(bool centreY);
    /** Part translations, vertex positions and animation translations times the factor. */
    void scaleWholeModel(float factor);
    void scaleAnimations(float factor);
    /**
     Gives the identified meshes the material of the specification; keepLightMaps gives each mesh
     its own material carrying that mesh's former lightmaps. source locates errors.
    */
    void setMaterial(const Instruction::Identifier& identifier, const UniversalMaterial::Specification& specification,
                     bool keepLightMaps, const Any& source);
    /** Joins meshes of one material under the criterion; see MeshMergeCriterion. */
    void mergeMeshes(MeshMergeCriterion criterion);
    /** Box and sphere bounds of every mesh and geometry. */
    void computeBounds();
    /** Normals, welding, tangents and bounds of every geometry; see cleanGeometry.cpp. */
    void cleanGeometry(const CleanGeometrySettings& settings);
    /** Gives spare array capacity back once the CPU data passes 5,000,000 bytes. */
    void compactArrays();

    const Array<Part*>& rootArray() const { return m_rootArray; }
    const Array<Part*>& partArray() const { return m_partArray; }
    const Array<Part*>& boneArray() const { return m_boneArray; }
    Array<Part*>& boneArray() { return m_boneArray; }
    const Array<Geometry*>& geometryArray() const { return m_geometryArray; }
    const Array<Mesh*>& meshArray() const { return m_meshArray; }
    const Table<String, Animation>& animationTable() const { return m_animationTable; }
    Table<String, Animation>& animationTable() { return m_animationTable; }
    const std::shared_ptr<Texture>& boneTexture() const { return m_boneTexture; }
    void setBoneTexture(const std::shared_ptr<Texture>& texture) { m_boneTexture = texture; }

protected:
    ArticulatedModel() = default;

    /** The loader for the file's extension, then merging, scaling, preprocessing and cleaning. */
    void load(const Specification& specification);

    // One per file format.
    void loadOBJ(const Specification& specification);
    void loadIFS(const Specification& specification);
    void loadPLY2(const String& filename);
    void loadPLY(const Specification& specification);
    void loadOFF(const String& filename);
    void load3DS(const Specification& specification);
    /**
     A level map from a "maps/" folder (textures from the folder above it or a texture archive):
     one mesh per texture and light map, the light maps merged into one atlas on the GPU. A missing
     map or an unknown version throws a String; a damaged one a ParseError.
    */
    void loadBSP(const Specification& specification);
    void loadSTL(const String& filename);
    void readPLY2(const String& filename);
    void readOFF(const String& filename);
    void loadAssimp(const Specification& specification);
    /**
     Any image the image library reads, of at most MAX_HEIGHTFIELD_PIXELS: one grid vertex per
     pixel corner, the pixel value as height.
    */
    void loadHeightfield(const Specification& specification);

    String m_name;
    int32_t m_nextID = 1;
    Array<Part*> m_rootArray;
    Array<Part*> m_partArray;
    Array<Part*> m_boneArray;
    Array<Geometry*> m_geometryArray;
    Array<Mesh*> m_meshArray;
    Table<String, Animation> m_animationTable;
    std::shared_ptr<Texture> m_boneTexture;
    Table<Part*, CoordinateFrame> m_partTransformTable;
    Table<Part*, CoordinateFrame> m_prevPartTransformTable;
};

} // namespace Tarrow
