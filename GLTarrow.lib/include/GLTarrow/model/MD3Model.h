// Three-part MD3 player models (legs, torso, head) joined at the tags in their files, with legs
// and torso animated independently from "animation.cfg", skinned from ".skin" files, posed into
// universal surfaces and hit by rays triangle by triangle.
#pragma once

#include <GLTarrow/model/MD3Part.h>
#include <GLTarrow/model/Model.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Matrix3.h>
#include <Tarrow/math/Ray.h>

#include <memory>
#include <utility>

namespace Tarrow {

class Any;
class Entity;
class ModelHit;
class Surface;
class TextInput;
class UniversalMaterial;

/** A model never changes after create(); poses, pose sequences and skins change apart from it. */
class MD3Model : public Model {
public:
    /**
     BOTH_ codes drive legs and torso, UPPER_ codes the torso, LOWER_ codes the legs; the head
     has no animation of its own.
    */
    enum Animation : int {
        BOTH_DEATH1 = 0, BOTH_DEAD1, BOTH_DEATH2, BOTH_DEAD2, BOTH_DEATH3, BOTH_DEAD3,
        UPPER_GESTURE, UPPER_ATTACK, UPPER_ATTACK2, UPPER_DROP, UPPER_RAISE, UPPER_STAND, UPPER_STAND2,
        LOWER_WALKCR, LOWER_WALK, LOWER_RUN, LOWER_BACK, LOWER_SWIM, LOWER_JUMP, LOWER_LAND, LOWER_JUMPB,
        LOWER_LANDB, LOWER_IDLE, LOWER_IDLECR, LOWER_TURN
    };
    static constexpr int NUM_ANIMATIONS = 25;

    /** The code's name as written in text ("LOWER_RUN"); -1 for a name that is none. */
    static int animationFromName(const String& name);
    static const char* animationName(int code);
    static bool drivesLegs(int code) { return code < UPPER_GESTURE || code > UPPER_STAND2; }
    static bool drivesTorso(int code) { return code < LOWER_WALKCR; }

    /** One row of "animation.cfg"; all zero until the file sets it. */
    class AnimationEntry {
    public:
        float firstFrame = 0.0f;
        float numFrames = 0.0f;
        /** The last loopingFrames frames repeat after the first play; 0 holds the last frame. */
        float loopingFrames = 0.0f;
        float framesPerSecond = 0.0f;
    };

    /** Materials per part (0 lower, 1 upper, 2 head) and surface name; a null material hides the surface. */
    class Skin : public ReferenceCountedObject {
    public:
        using PartSkin = Table<String, std::shared_ptr<UniversalMaterial>>;

        /** May hold fewer tables than parts: the surfaces of a part without one are hidden. */
        Array<PartSkin> partSkin;

        /**
         An array named "MD3Model::Skin" with one element per part: a ".skin" file name, or a
         table from surface name to material (nil hides the surface). Throws ParseError and
         FileNotFound.
        */
        static std::shared_ptr<Skin> create(const Any& any);

        /** One "surface,texture" line of a ".skin" file. */
        class Line {
        public:
            String surface;
            /** The texture's file name, its directories dropped. */
            String texture;
            /**
             The texture as written, with '/' between its folders, when it names folders that stay
             below the game's root (no "..", no drive, not absolute); else empty.
            */
            String pathFromRoot;
        };

        /**
         Reads "surface,texture" lines into table: the texture is looked for by its file name beside
         the ".skin" file, then by the path as written from the folder holding the "models" folder
         the ".skin" file lies in (a player's skin often names another player's image), in any
         letter case; "nodraw" hides the surface, a texture that is not there gives the default
         material, a later line wins. Throws FileNotFound for a missing ".skin" file.
        */
        static void loadSkinFile(const String& filename, PartSkin& table);

        /** The lines a ".skin" text maps, in line order; other lines are skipped. */
        static Array<Line> parseSkinText(const String& text);

    private:
        Skin() = default;
    };

    class Specification {
    public:
        /** The folder with "lower.md3", "upper.md3", "head.md3" and "animation.cfg". */
        String directory;
        std::shared_ptr<Skin> defaultSkin;

        Specification() = default;
        /**
         A folder name, or a table named "MD3Model::Specification" with the keys directory and
         defaultSkin in any capitalisation. Throws ParseError ("Illegal key: " and the key) and
         FileNotFound.
        */
        explicit Specification(const Any& any);
    };

    /** Index 0 is the legs (lower part), 1 the torso (upper part), 2 the head. */
    class Pose : public Model::Pose {
    public:
        /** Seconds into the legs' and the torso's animations; negative while a change blends in. */
        double time[2] = {0.0, 0.0};
        Animation animation[2] = {LOWER_WALK, UPPER_STAND};
        /** What simulatePose() last saw; a difference starts a blend. */
        Animation previousAnimation[2] = {LOWER_WALK, UPPER_STAND};
        /** The key frame blended from while time is negative. */
        int previousFrame[2] = {0, 0};
        /** Extra rotations of the lower, upper and head parts after their attachment. */
        Matrix3 rotation[3];
        /** Replaces the model's default skin when set. */
        std::shared_ptr<Skin> skin;
    };

    /** White (0.99), for surfaces no skin names. */
    static std::shared_ptr<UniversalMaterial> defaultMaterial();

    /**
     Loads the folder. A part file that is missing throws; one that is not a version-15 MD3 file
     or is malformed is logged and stays empty, and the parts after it are not loaded. The name
     defaults to the folder's last component.
    */
    static std::shared_ptr<MD3Model> create(const Specification& specification, const String& name = "");

    const String& name() const override { return m_name; }

    /** Part 0 lower, 1 upper, 2 head; null when not loaded. */
    const std::shared_ptr<MD3Part>& part(int index) const { return m_parts[index]; }
    const AnimationEntry& animation(int code) const { return m_animations[code]; }
    const std::shared_ptr<Skin>& defaultSkin() const { return m_defaultSkin; }

    /**
     Fills the 25 rows from the lines that begin with an integer (four numbers each); other lines
     (keywords, comments, blank) are skipped. After 25 rows the leg rows are shifted down to
     follow the death frames, as "lower.md3" stores them. Throws ParseError naming the file.
    */
    void loadAnimationConfig(const String& filename);
    static void parseAnimationConfig(TextInput& input, AnimationEntry rows[NUM_ANIMATIONS]);

    /**
     The key frame (with fraction) of animation code at t seconds: the first play runs over all
     its frames, then the looping frames repeat (or the last frame holds). A rate or frame count of
     0 or less, a negative or NaN time, show the first frame.
    */
    float frameNumber(int code, double t) const;

    /** The blended key frames of the legs (part 0) or torso (part 1); the head (2) shows frame 0. */
    void computeFrameNumbers(const Pose& pose, int part, int& kf0, int& kf1, float& alpha) const;

    /** Advances both times (NaN counts as 0) and starts a 0.125 s blend where an animation changed. */
    void simulatePose(Pose& pose, double deltaTime) const;

    /** Appends a surface per drawn surface of each loaded part, each part placed at its parent's tag. */
    void pose(Array<std::shared_ptr<Surface>>& surfaceArray, const CoordinateFrame& frame,
              const CoordinateFrame& previousFrame, const Pose& pose);

    /**
     Tests every triangle of every surface (hidden ones too, with a null material) as the parts
     are posed; the nearest hit below maxDistance lowers it and fills hit. True on a hit.
    */
    bool intersect(const Ray& ray, const CoordinateFrame& frame, const Pose& pose, float& maxDistance, ModelHit& hit,
                   const std::shared_ptr<Entity>& entity);

private:
    MD3Model() = default;
    void load(const Specification& specification);
    const std::shared_ptr<Skin>& skinOf(const Pose& pose) const;
    /** The surface's material under the skin: null when hidden, the default material when unnamed. */
    std::shared_ptr<UniversalMaterial> materialOf(const Skin* skin, int part, const String& surfaceName) const;
    /** The part's frames, clamped to the key frames it has. */
    void partFrames(const Pose& pose, int part, int& kf0, int& kf1, float& alpha) const;
    /**
     Each loaded part's frame: base, then down the tags ("tag_torso" of the legs, "tag_head" of the
     torso), each with the part's extra rotation. Returns how many parts of the chain are loaded.
    */
    int placeParts(const Pose& pose, const CoordinateFrame& base, CoordinateFrame placed[3]) const;
    void posePart(int p, const CoordinateFrame& frame, const CoordinateFrame& previousFrame, const Pose& pose,
                  Array<std::shared_ptr<Surface>>& surfaceArray);
    bool intersectPart(int p, const CoordinateFrame& frame, const Pose& pose, const Ray& ray, float& maxDistance,
                       ModelHit& hit, const std::shared_ptr<Entity>& entity);

    std::shared_ptr<MD3Part> m_parts[3];
    AnimationEntry m_animations[NUM_ANIMATIONS];
    std::shared_ptr<Skin> m_defaultSkin;
    String m_name;
};

} // namespace Tarrow
