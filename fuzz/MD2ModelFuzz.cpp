// Fuzz target for MD2 files: header, skins, frames, triangles with welding, GL commands and
// adjacency, then a pose's interpolation and bounds. Only ParseError is an expected outcome.
#include "FuzzTarget.h"

#include "GLTarrow/model/MD2Fixture.h"

#include <GLTarrow/model/MD2Model.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/ParseError.h>

#include <string>
#include <vector>

std::vector<std::string> TarrowFuzz::generatedSeeds() {
    using TarrowTest::MD2Fixture;
    MD2Fixture many = MD2Fixture::square();
    many.frames.resize(72, many.frames[1]);
    return {MD2Fixture::square().bytes(), many.bytes(), MD2Fixture::square().corrupt(MD2Fixture::NUM_VERTICES, 2)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tarrow;
    const std::shared_ptr<MD2Model::Part> part = std::make_shared<MD2Model::Part>();
    try {
        BinaryInput input(data, int64_t(size), ENDIAN_LITTLE, "fuzz.md2");
        part->load(input, 1.0f);
    } catch (const ParseError&) {
        return 0;
    }
    // The last bytes choose a pose, so frame numbers beyond the file are tried too.
    MD2Model::Pose pose;
    if (size >= 2) {
        pose.animation = int8_t(data[size - 1]) % 22;
        pose.time = double(int8_t(data[size - 2])) / 16.0;
        pose.previousFrame = data[size - 2];
    }
    MeshAlg::Geometry geometry;
    part->computeFrame(pose, geometry, true);
    AABox box;
    Sphere sphere;
    part->getBounds(pose, box, sphere);
    return 0;
}
