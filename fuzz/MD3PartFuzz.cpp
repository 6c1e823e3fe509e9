// Fuzz target for MD3 files: header, frames, tags and the chain of surfaces, then tag frames
// blended between key frames the file may not have. Only ParseError is an expected outcome.
#include "FuzzTarget.h"

#include "GLTarrow/model/MD3Fixture.h"

#include <GLTarrow/model/MD3Part.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/ParseError.h>

#include <string>
#include <vector>

std::vector<std::string> TarrowFuzz::generatedSeeds() {
    using TarrowTest::MD3Fixture;
    MD3Fixture part;
    MD3Fixture::Frame frame;
    MD3Fixture::Tag tag;
    tag.name = "tag_torso";
    tag.origin = {0, 0, 30};
    frame.tags = {tag};
    part.frames = {frame, frame};
    part.surfaces = {MD3Fixture::square("l_legs", 1.0f, 0, 0, 2), MD3Fixture::square("l_feet", 0.5f, 0, -1, 2)};
    MD3Fixture noTags = part;
    noTags.frames = {MD3Fixture::Frame(), MD3Fixture::Frame()};
    return {part.bytes(), noTags.bytes()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tarrow;
    const std::shared_ptr<MD3Part> part = MD3Part::create();
    try {
        BinaryInput input(data, int64_t(size), ENDIAN_LITTLE, "fuzz.md3");
        if (!part->load(input, "lower")) {
            return 0;
        }
    } catch (const ParseError&) {
        return 0;
    }
    const int last = size > 0 ? int(data[size - 1]) % 4 - 1 : 0;
    part->tagFrame(0, last, 0.5f, "tag_torso");
    for (const MD3Part::SurfaceData& surface : part->surfaces) {
        for (int index : surface.indexArray) {
            for (const MeshAlg::Geometry& frame : surface.frames) {
                (void)frame.vertexArray[index];
            }
        }
    }
    return 0;
}
