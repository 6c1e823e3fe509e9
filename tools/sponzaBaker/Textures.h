// The scene's procedural textures and sky: each function draws one image.
#pragma once

#include "Procedural.h"

namespace SponzaBaker {

/** Sandstone ashlar: staggered blocks with darker joints; a texture covers 2 x 2 m. */
Image stoneColour(int size, bool joints);
Image stoneHeight(int size, bool joints);
/** Red brick in running bond with light mortar; a texture covers 1 x 1 m. */
Image brickColour(int size);
Image brickHeight(int size);
/** Marble floor tiles in a checker of two stones with dark grout; a texture covers 2 x 2 m. */
Image floorColour(int size);
Image floorHeight(int size);
/** Warm lime plaster. */
Image plasterColour(int size);
/** Fired clay with wheel rings. */
Image terracottaColour(int size);
/** A woven banner with a gold border and emblem and a swallow-tailed end cut out in alpha. */
Image bannerColour(int width, int height, const Colour& cloth);
/** A single leaf on a transparent background, its tip at the top. */
Image leafColour(int width, int height);

/** Sun direction (towards the sun) shared by the sky and the scene's sun light. */
Vec3 sunDirection();

/**
 One face of the sky cube map, oriented for the engine's cube-map loading (each face image is
 mirrored left to right on upload): 0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z.
*/
Image skyFace(int face, int size);

} // namespace SponzaBaker

namespace SponzaBaker {

/** Vertical oak planks with iron bands, for the doors. */
Image woodColour(int size);

} // namespace SponzaBaker
