// Lifts a vertex of a terrain tile's flat grid by the elevation texture. Grid vertex (j, i) reads
// the texel at tilePixelOffset + (j, i) * pixelsPerQuadSide and sits at (j s, E h, i s) in the
// tile's frame, with (s, E, s) = scale: the heights the CPU ray picks use. The last row and column
// of the image's last tiles would read past the image; those reads are clamped to its edge.

/** Grid column j and row i of the vertex. */
in vec2 position;

uniform sampler2D elevation;
uniform float pixelsPerQuadSide;
/** (side of a quad, height of a white texel, side of a quad) in model units. */
uniform vec3 scale;
uniform ivec2 tilePixelOffset;
uniform float texCoordsPerMeter;

float heightAt(ivec2 pixel) {
    ivec2 last = textureSize(elevation, 0) - ivec2(1);
    return texelFetch(elevation, clamp(pixel, ivec2(0), last), 0).r * scale.y;
}

/**
 Object-space position, normal and tangent (w: handedness) of this vertex, and its texture
 coordinate, which follows model space so that textures run on across tile seams.
*/
void tileVertex(out vec3 objectPosition, out vec3 normal, out vec4 tangent, out vec2 texCoord) {
    int step = int(pixelsPerQuadSide + 0.5);
    ivec2 pixel = tilePixelOffset + ivec2(position + 0.5) * step;
    objectPosition = vec3(position.x * scale.x, heightAt(pixel), position.y * scale.z);

    // Slopes from the neighbouring grid points, one-sided at the image's edges.
    ivec2 last = textureSize(elevation, 0) - ivec2(1);
    ivec2 left = clamp(pixel - ivec2(step, 0), ivec2(0), last);
    ivec2 right = clamp(pixel + ivec2(step, 0), ivec2(0), last);
    ivec2 back = clamp(pixel - ivec2(0, step), ivec2(0), last);
    ivec2 front = clamp(pixel + ivec2(0, step), ivec2(0), last);
    float metersPerPixel = scale.x / float(step);
    float slopeX = (heightAt(right) - heightAt(left)) / (max(float(right.x - left.x), 1.0) * metersPerPixel);
    float slopeZ = (heightAt(front) - heightAt(back)) / (max(float(front.y - back.y), 1.0) * metersPerPixel);
    normal = normalize(vec3(-slopeX, 1.0, -slopeZ));
    // The tangent follows +x (increasing u); w = -1 makes the bitangent follow +z (increasing v).
    tangent = vec4(normalize(vec3(1.0, slopeX, 0.0)), -1.0);

    vec2 modelXZ = vec2(pixel) * metersPerPixel;
    texCoord = modelXZ * texCoordsPerMeter;
}
