// Collects triangles by material and writes them as one OBJ file with its own positions,
// normals and texture coordinates per vertex.
#pragma once

#include "Procedural.h"

#include <map>
#include <string>
#include <vector>

namespace SponzaBaker {

struct Vertex {
    Vec3 position;
    Vec3 normal;
    double u = 0, v = 0;
};

class MeshBuilder {
public:
    /** Later triangles go to this material's group. */
    void setMaterial(const std::string& name);

    /** Adds a vertex of the current material and returns its number (0-based, in the OBJ file's order). */
    int vertex(const Vertex& v);
    int vertex(const Vec3& position, const Vec3& normal, double u, double v) { return vertex({position, normal, u, v}); }

    /** Counter-clockwise seen from the front. */
    void triangle(int a, int b, int c);
    /** a b c d counter-clockwise seen from the front; split along a-c. */
    void quad(int a, int b, int c, int d);

    /**
     A flat quad from four corners (counter-clockwise seen from the front) with texture
     coordinates projected from world space at metresPerRepeat, and its face normal.
    */
    void planarQuad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, double metresPerRepeat);

    /** An axis-aligned box's six outward faces with planar texture coordinates. */
    void box(const Vec3& low, const Vec3& high, double metresPerRepeat);

    int triangleCount() const;

    /** Writes the OBJ text, naming the material library; throws std::runtime_error when it cannot. */
    void write(const std::string& path, const std::string& materialLibrary) const;

private:
    std::vector<Vertex> m_vertices;
    // Triangles by material, in the order materials were first used.
    std::vector<std::string> m_materialOrder;
    std::map<std::string, std::vector<int>> m_triangles;
    std::string m_material = "default";
};

/** Texture coordinates of a point on a face with the given normal: the two axes the face spans. */
void planarCoordinates(const Vec3& p, const Vec3& normal, double metresPerRepeat, double& u, double& v);

} // namespace SponzaBaker
