// Key-framed characters in the MD2 format: a body and an optional weapon animated in lock step
// through the fixed table of player animations, cross-faded, and posed into universal surfaces.
#pragma once

#include <GLTarrow/gpu/IndexStream.h>
#include <GLTarrow/model/Model.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/MeshAlg.h>
#include <Tarrow/math/Ray.h>
#include <Tarrow/math/Sphere.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector3.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Tarrow {

class Any;
class BinaryInput;
class Entity;
class ModelHit;
class Surface;
class UniversalMaterial;

/**
 One model is one or two parts (the character, then its weapon). Models never change after
 create(); poses live with whoever draws the model. Render thread only.
*/
class MD2Model : public Model {
public:
    /** The player animations; a negative code plays animation -code backwards. */
    enum Animation : int32_t {
        STAND = 0,
        RUN = 1,
        ATTACK = 2,
        PAIN_A = 3,
        PAIN_B = 4,
        PAIN_C = 5,
        JUMP_DOWN = 6,
        FLIP = 7,
        SALUTE = 8,
        TAUNT = 9,
        WAVE = 10,
        POINT = 11,
        CROUCH_STAND = 12,
        CROUCH_WALK = 13,
        CROUCH_ATTACK = 14,
        CROUCH_PAIN = 15,
        CROUCH_DEATH = 16,
        DEATH_A = 17,
        DEATH_B = 18,
        DEATH_C = 19,
        /** No frames of its own: JUMP_DOWN backwards (the rise), a hang, then JUMP_DOWN (the fall). */
        JUMP = 20
    };
    static constexpr int NUM_ANIMATIONS = 21;
    /** Key frames the animation table addresses (0 ... 197). */
    static constexpr int NUM_TABLE_FRAMES = 198;

    /** One row of the animation table: key frames first ... last inclusive. JUMP's row is all zero. */
    struct AnimationTableEntry {
        int32_t first;
        int32_t last;
        /** Key frames per second. */
        int32_t rate;
        bool loops;
    };
    /** The row of code (0 ... 20); -code for negative ones. */
    static const AnimationTableEntry& animationTable(int code);

    /** Seconds the animation |code| takes; a looping one includes the wrap back to its first frame. */
    static double animationLength(int code);

    class Pose : public Model::Pose {
    public:
        /** What the character is asked to do in one step; the default does nothing. */
        class Action {
        public:
            bool crouching = false;
            bool movingForward = false;
            bool movingBackward = false;
            bool attack = false;
            bool jump = false;
            bool flip = false;
            bool salute = false;
            bool taunt = false;
            bool wave = false;
            bool point = false;
            bool death1 = false;
            bool death2 = false;
            bool death3 = false;
            bool pain1 = false;
            bool pain2 = false;
            bool pain3 = false;
        };

        /** The key frame blended from while time is negative. */
        int32_t previousFrame = 0;
        int32_t animation = STAND;
        /** Seconds since the animation started; -0.125 ... 0 while it fades in. */
        double time = 0.0;

        Pose() = default;
        /** A time past 100000 s is wrapped back below it; a time that is not finite becomes 0. */
        Pose(int32_t animation, double time);

        /**
         Advances the time (a NaN step counts as 0) and runs the action state machine: deaths are
         final, pain does not interrupt pain, finished one-shots return to STAND, movement and the
         other actions start their animations, crouching maps to the crouched ones. Every change of
         animation fades in over 0.125 s from the frame shown before it.
        */
        void onSimulation(double deltaTime, const Action& action);
    };

    /** What to load; in text either a file name (with discovery) or a table (see the constructor). */
    class Specification {
    public:
        String filename;
        /** Null: a white diffuse material is used. */
        std::shared_ptr<UniversalMaterial> material;
        /** Empty: no weapon. */
        String weaponFilename;
        std::shared_ptr<UniversalMaterial> weaponMaterial;
        bool negateNormals = false;
        float scale = 1.0f;

        Specification() = default;

        /**
         A player model folder's layout is discovered from the file name: a file named "tris.md2"
         takes the first skin image in the folder named after the folder, "ctf_r", "ctf_b", "red"
         or "blue" (".jpg" before ".png", ".bmp", ".tga", ".ppm", ".pcx"), the weapon "weapon.md2"
         or else the first "w_*.md2", and the weapon's skin "weapon.<image extension>". Any other
         file takes the weapon skin of its folder. Folders are listed in sorted order, so the
         choice never depends on the order the file system returns. A missing file gets a white
         material and fails later, at load.
        */
        explicit Specification(const String& filename);

        /**
         A string is a file name as above; otherwise a table named "MD2Model::Specification" with
         the keys filename, material, scale, weaponFilename, weaponMaterial and negateNormals in
         any capitalisation. The table form discovers nothing. Throws ParseError ("Unknown key: "
         and the key) and FileNotFound.
        */
        explicit Specification(const Any& any);
    };

    /** One MD2 file: its key frames in engine units and axes, welded for one texture coordinate per vertex. */
    class Part : public ReferenceCountedObject {
    public:
        class KeyFrame {
        public:
            Array<Vector3> vertexArray;
            /** Indices into MD2Model::normalTable(), 0 ... 161. */
            Array<uint8_t> normalIndexArray;
        };

        class GLCommandVertex {
        public:
            int32_t vertexIndex = 0;
            float s = 0.0f;
            float t = 0.0f;
        };

        /** A strip or fan of the file's own drawing list, kept as read. */
        class GLCommand {
        public:
            /** The GL codes: 5 a triangle strip, 6 a triangle fan. */
            int32_t primitive = 5;
            Array<GLCommandVertex> entries;
        };

        class Specification {
        public:
            String filename;
            float scale = 1.0f;
            std::shared_ptr<UniversalMaterial> material;
        };

        Array<String> skinNames;
        Array<KeyFrame> keyFrames;
        Array<GLCommand> glCommands;
        /** (1 / skin width, 1 / skin height). */
        Vector2 texCoordScale;
        /** One per vertex after welding, in 0 ... 1 skin units. */
        Array<Vector2> texCoordArray;
        /** Per animation code, over every key frame of the animation, in the part's space. */
        Sphere animationBoundingSphere[NUM_ANIMATIONS];
        AABox animationBoundingBox[NUM_ANIMATIONS];
        /** Three vertex indices per triangle, counter-clockwise seen from the front. */
        Array<int> indexArray;
        std::shared_ptr<UniversalMaterial> material;
        /** Adjacency of key frame 0. */
        Array<MeshAlg::Face> faceArray;
        Array<MeshAlg::VertexAdjacency> vertexAdjacencyArray;
        Array<MeshAlg::Edge> edgeArray;
        /** The same with coincident vertices merged (the copies welding made join their originals). */
        Array<MeshAlg::Face> weldedFaceArray;
        Array<MeshAlg::VertexAdjacency> weldedVertexAdjacencyArray;
        Array<MeshAlg::Edge> weldedEdgeArray;
        /** Centred at the origin, reaching the farthest vertex of any key frame. */
        Sphere boundingSphere;
        AABox boundingBox;
        int32_t numBoundaryEdges = 0;
        int32_t numWeldedBoundaryEdges = 0;

        /** Loads the file and gives the part the specification's material. */
        static std::shared_ptr<Part> create(const Specification& specification);

        virtual ~Part() = default;

        /**
         Reads a whole MD2 file (after reset()). Throws the reader's String for a missing file and
         ParseError naming the file for a malformed one: a count below 0, a block outside the file,
         a frame too small for its vertices, a skin size of 0, or a vertex, texture-coordinate or
         GL-command index out of range. A file with fewer than 3 vertices is logged as corrupted
         and leaves the part without geometry.
        */
        void load(const String& filename, float scale);
        /** The same from a reader positioned anywhere in the file's bytes. */
        void load(BinaryInput& input, float scale);

        virtual void reset();
        virtual void setName(const String& name) { m_name = name; }
        /** An estimate of the bytes the key frames, lists and adjacency take. */
        virtual size_t mainMemorySize() const;

        /** Empty unless setName() was called; the posed surface carries it. */
        const String& name() const { return m_name; }

        /** No key frames or no triangles: posing makes no surface. */
        bool empty() const { return keyFrames.size() == 0 || indexArray.size() == 0; }

        /**
         The pose's blend of two key frames into geometry (positions and normals; normals are not
         renormalised). Key frames the part does not have show frame 0.
        */
        void computeFrame(const MD2Model::Pose& pose, MeshAlg::Geometry& geometry, bool negateNormals) const;

        /** The current animation's bounds, merged while fading with the animation that was left. */
        void getBounds(const MD2Model::Pose& pose, AABox& box, Sphere& sphere) const;

        /** Appends one surface for the pose; nothing for an empty part. Uploads the vertex data. */
        void pose(Array<std::shared_ptr<Surface>>& surfaceArray, const CoordinateFrame& frame,
                  const CoordinateFrame& previousFrame, const MD2Model::Pose& pose, bool negateNormals);

        /** The GPU copy of indexArray, made on first use. */
        const IndexStream& indexStream();

    private:
        void weldTexCoords(const Array<Vector2>& cornerTexCoords);
        void computeBounds(const Array<AABox>& frameBoxes, const Array<float>& frameRadii);

        String m_name;
        IndexStream m_indexStream;
    };

    /** The 162 normal directions packed vertices index, in the engine's axes. */
    static const Vector3* normalTable();

    static std::shared_ptr<MD2Model> create(const Specification& specification, const String& name = "");

    const String& name() const override { return m_name; }

    /** The character first, then the weapon when there is one. */
    const Array<std::shared_ptr<Part>>& parts() const { return m_parts; }
    int numTriangles() const { return m_numTriangles; }
    bool negateNormals() const { return m_negateNormals; }

    /**
     The key frames a pose shows and the weight of the second: a fade from previousFrame to the
     new animation's start, the jump's rise, hang and fall, or the animation played at its rate
     (wrapping when it loops, holding its last frame when not).
    */
    static void computeFrameNumbers(const Pose& pose, int& kf0, int& kf1, float& alpha);

    /** One surface per non-empty part, character first. */
    void pose(Array<std::shared_ptr<Surface>>& surfaceArray, const CoordinateFrame& frame,
              const CoordinateFrame& previousFrame, const Pose& pose);

    /**
     Tests the ray against each part's bounding sphere of the current animation (placed by frame);
     a hit nearer than maxDistance lowers it and fills hit with no material, NaN position and normal,
     the part name "N/A" and indices -1. True when any part was hit.
    */
    bool intersect(const Ray& ray, const CoordinateFrame& frame, const Pose& pose, float& maxDistance,
                   ModelHit& hit, const std::shared_ptr<Entity>& entity);

    /** A ".pcx" name gets the palette-image preprocessing; anything else is a material specification. */
    static std::shared_ptr<UniversalMaterial> materialFromAny(const Any& value);

    /** The image named "weapon" (any case, any of the image extensions) in the folder, else white. */
    static std::shared_ptr<UniversalMaterial> findWeaponMaterial(const String& folder);

private:
    MD2Model() = default;

    String m_name;
    int m_numTriangles = 0;
    Array<std::shared_ptr<Part>> m_parts;
    bool m_negateNormals = false;
};

} // namespace Tarrow
