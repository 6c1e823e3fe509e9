// Heightfield models: a greyscale image becomes a grid with one vertex per pixel corner.
#include <GLTarrow/model/ArticulatedModel.h>

#include <Tarrow/image/Image1.h>
#include <Tarrow/math/MeshAlg.h>

#include <cstdint>
#include <limits>

namespace Tarrow {

void ArticulatedModel::loadHeightfield(const Specification& specification) {
    Part* root = addPart("root");
    Geometry* geometry = addGeometry("geom");
    Mesh* mesh = addMesh("mesh", root, geometry);
    mesh->material = UniversalMaterial::create(UniversalMaterial::Specification());

    // Every grid sample lies inside the image, so the wrap mode never applies.
    const std::shared_ptr<Image1> image = Image1::fromFile(specification.filename, WrapMode::ERROR);
    const int width = int(image->width());
    const int height = int(image->height());
    if (width <= 0 || height <= 0) {
        throw String("ArticulatedModel::loadHeightfield(): the image has no pixels: \"" + specification.filename + "\"");
    }
    // A compressed image of a few bytes can declare any size, and cleaning a grid costs some 300
    // bytes per triangle: a size limit keeps a small file from asking for gigabytes.
    if (int64_t(width) * int64_t(height) > MAX_HEIGHTFIELD_PIXELS) {
        throw String(format("ArticulatedModel::loadHeightfield(): \"%s\" is %d x %d pixels; a heightfield model "
                            "takes at most %d pixels, larger terrains need tiles",
                            specification.filename.c_str(), width, height, int(MAX_HEIGHTFIELD_PIXELS)));
    }

    CPUVertexArray& vertices = geometry->cpuVertexArray;
    vertices.hasTexCoord0 = true;
    vertices.hasTangent = false;

    Array<Vector3> positions;
    Array<Vector2> texCoords;
    // One unit per pixel across, the pixel value as the elevation.
    const CoordinateFrame scale(Matrix3(float(width), 0, 0, 0, 1, 0, 0, 0, float(height)));
    MeshAlg::generateGrid(positions, texCoords, mesh->cpuIndexArray, width, height,
                          specification.heightfieldOptions.textureScale, true,
                          specification.heightfieldOptions.generateBackfaces, scale, image);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    vertices.vertex.resize(size_t(positions.size()));
    for (int i = 0; i < positions.size(); ++i) {
        CPUVertexArray::Vertex& vertex = vertices.vertex[i];
        vertex.position = positions[i];
        vertex.texCoord0 = texCoords[i];
        vertex.normal = Vector3(nan, 0, 0);
        vertex.tangent = Vector4(nan, 0, 0, 0);
    }
}

} // namespace Tarrow
