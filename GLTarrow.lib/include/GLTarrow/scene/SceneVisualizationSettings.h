// What the scene's debug drawing shows: the scene editor's four check boxes.
#pragma once

namespace Tarrow {

/** Handed to Scene::visualize and Entity::visualize. */
class SceneVisualizationSettings {
public:
    /** Marker entities draw their boxes ("Markers"). */
    bool showMarkers = false;
    /** Each entity's oriented bounding box ("Box bounds"). */
    bool showEntityBoxBounds = false;
    /** The box of each posed surface ("Box bound array"). */
    bool showEntityBoxBoundArray = false;
    /** Each entity's bounding sphere ("Sphere bounds"). */
    bool showEntitySphereBounds = false;
};

} // namespace Tarrow
