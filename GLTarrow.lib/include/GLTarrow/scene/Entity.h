// Base of everything with a name and a place in a scene: its frame now and one step ago, the track
// program that moves it, the description it was read from, and the bounds it had when last posed.
#pragma once

#include <Tarrow/core/Any.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/Box.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/PhysicsFrameSpline.h>
#include <Tarrow/math/Ray.h>
#include <Tarrow/math/Sphere.h>

#include <memory>

namespace Tarrow {

class AnyTableReader;
class ModelHit;
class RenderDevice;
class Scene;
class SceneVisualizationSettings;
class Surface;

/**
 Entities are held by shared pointers and copyable (a copy shares the track object). Subclasses'
 create functions construct, call init with the entity's table reader, read their own keys and then
 verify that no key was left unread.
*/
class Entity : public ReferenceCountedObject {
public:
    /**
     A motion program: a tree of tracks read once from the entity's "track" entry, asked each
     simulation step for the frame at the scene's time. Tracks never change after they are built,
     so one track may be shared by several parents.
    */
    class Track : public ReferenceCountedObject {
    public:
        /** Bindings of "with" forms while a program is read; inner tables hide outer ones. */
        class VariableTable {
        public:
            explicit VariableTable(const VariableTable* parent = nullptr) : m_parent(parent) {}
            /** The binding of name in this table or the nearest enclosing one; null when unbound. */
            std::shared_ptr<Track> find(const String& name) const;
            void set(const String& name, const std::shared_ptr<Track>& track) { m_bindings.set(name, track); }

        private:
            Table<String, std::shared_ptr<Track>> m_bindings;
            const VariableTable* m_parent;
        };

        /**
         Reads a program: a frame or spline form, or one of the forms entity, transform, orbit,
         combine, lookAt, timeShift and with, or a variable bound by an enclosing with. Errors throw
         ParseError at the offending value. entity is the program's owner and must already carry its
         name; scene may be null for programs that follow no other entity.
        */
        static std::shared_ptr<Track> create(Entity* entity, Scene* scene, const Any& program);

        /** The recursive reader behind create, with the bindings in scope. */
        static std::shared_ptr<Track> parse(Entity* entity, Scene* scene, const Any& program,
                                            const VariableTable* variables);

        /** The frame at time seconds; no side effects. */
        virtual CoordinateFrame computeFrame(double time) const = 0;
    };

    /** Follows a keyframed spline; the only track written back to scene files. */
    class SplineTrack : public Track {
    public:
        /** A track holding a copy of the spline, marked changed. */
        static std::shared_ptr<SplineTrack> create(const PhysicsFrameSpline& spline);

        CoordinateFrame computeFrame(double time) const override;

        const PhysicsFrameSpline& spline() const { return m_spline; }

    protected:
        SplineTrack() = default;

    private:
        friend class Entity;
        PhysicsFrameSpline m_spline;
        /** Set when the spline came from code rather than the file; Entity::toAny then writes it. */
        bool m_changed = false;
    };

    Entity(const Entity&) = default;
    Entity& operator=(const Entity&) = default;
    ~Entity() override = default;

    const String& name() const { return m_name; }
    /** The scene that created the entity; null for entities made without one. */
    Scene* scene() const { return m_scene; }
    const CoordinateFrame& frame() const { return m_frame; }
    /** The frame before the last simulation step, for motion blur and motion vectors. */
    const CoordinateFrame& previousFrame() const { return m_previousFrame; }
    /** The table the entity was read from; nil for entities built from arguments. */
    const Any& sourceAny() const { return m_sourceAny; }
    bool canChange() const { return m_canChange; }
    bool shouldBeSaved() const { return m_shouldBeSaved; }
    /** System::time() when the frame or pose last changed. */
    double lastChangeTime() const { return m_lastChangeTime; }
    /** System::time() when the cached bounds were last computed. */
    double lastBoundsTime() const { return m_lastBoundsTime; }

    /** Assigns the frame (and writes it back in toAny) unless it equals the current one. */
    virtual void setFrame(const CoordinateFrame& frame);

    /** Makes the track a spline track (reusing one that is installed) holding a copy of spline. */
    virtual void setFrameSpline(const PhysicsFrameSpline& spline);

    virtual void setTrack(const std::shared_ptr<Track>& track) { m_track = track; }
    virtual std::shared_ptr<Track> track() const { return m_track; }

    /**
     The source table with the changed frame and spline track written in, named "Entity";
     nil for an entity that has no source table. Subclasses rename it and add their keys.
    */
    virtual Any toAny() const;

    /**
     Moves the entity to its track's frame at absoluteTime. A step of exactly 0 keeps the previous
     frame (an entity just inserted takes its place); any other step, NaN included, first saves the
     current frame as the previous one.
    */
    virtual void onSimulation(double absoluteTime, double deltaTime);

    /** Appends the entity's surfaces posed at its frames; the base has none. */
    virtual void onPose(Array<std::shared_ptr<Surface>>& surfaceArray);

    virtual const Array<Box>& lastBoxBoundArray() const { return m_lastBoxBoundArray; }
    virtual void getLastBounds(Box& box) const { box = m_lastBoxBounds; }
    virtual void getLastBounds(Sphere& sphere) const { sphere = m_lastSphereBounds; }
    virtual void getLastBounds(AABox& box) const { box = m_lastAABoxBounds; }

    /**
     Whether the ray hits the last bounds strictly nearer than distance, which then becomes the
     hit distance. An entity that was never posed has empty bounds and is never hit. info is left
     for subclasses that intersect their geometry.
    */
    virtual bool intersectBounds(const Ray& ray, float& distance, ModelHit& info) const;

    /** The bounds test, through the virtual table so a subclass's bounds test applies. */
    virtual bool intersect(const Ray& ray, float& distance, ModelHit& info) const;

    /** Marker entities answer true; scene picks skip them unless asked to hit markers. */
    virtual bool isMarker() const { return false; }

    /** Draws the bounds the settings ask for. */
    virtual void visualize(RenderDevice* rd, const SceneVisualizationSettings& settings);

protected:
    Entity() = default;

    /**
     Sets the name and source table, then reads the optional keys "track", "canChange",
     "shouldBeSaved" and "frame" (ignored when there is a track) and initialises from them.
    */
    void init(const String& name, Scene* scene, AnyTableReader& reader);

    /** Initialises from values; a track sets both frames to its frame at time 0. */
    void init(const String& name, Scene* scene, const CoordinateFrame& frame, const std::shared_ptr<Track>& track,
              bool canChange, bool shouldBeSaved);

    String m_name;
    Scene* m_scene = nullptr;
    CoordinateFrame m_frame;
    CoordinateFrame m_previousFrame;
    Any m_sourceAny;
    std::shared_ptr<Track> m_track;
    /** Set by setFrame; makes toAny write "frame". */
    bool m_frameChanged = false;

    /** Bounds at the last pose, written by the subclasses that pose geometry. */
    AABox m_lastAABoxBounds;
    AABox m_lastObjectSpaceAABoxBounds;
    Box m_lastBoxBounds;
    Array<Box> m_lastBoxBoundArray;
    Sphere m_lastSphereBounds;
    double m_lastBoundsTime = 0.0;
    double m_lastChangeTime = 0.0;

    bool m_canChange = true;
    bool m_shouldBeSaved = true;
};

} // namespace Tarrow
