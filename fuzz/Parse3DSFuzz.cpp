// Fuzz target for 3DS scenes: the chunk tree with meshes, materials, maps and keyframer nodes.
// Only ParseError is an expected outcome: every chunk and read is checked against its parent.
#include "FuzzTarget.h"

#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/formats/Parse3DS.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies the value's bytes in host order, so the seed is little endian, as the parser reads it,
// only on a little-endian host.
template <class T>
std::string bytesOf(T value) {
    std::string bytes(sizeof(T), '\0');
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// A chunk is a 16-bit id, then a 32-bit length that counts its own six header bytes plus the body;
// for example, a 2-byte body gives a length of 8. Nesting comes from passing built chunks as the
// body.
std::string chunk(uint16_t id, const std::string& body) {
    return bytesOf(id) + bytesOf(int32_t(body.size() + 6)) + body;
}

std::string floats(std::initializer_list<float> values) {
    std::string bytes;
    for (float v : values) {
        bytes += bytesOf(v);
    }
    return bytes;
}

std::string scene() {
    using P = Tarrow::Parse3DS;
    // Three vertices and one face 0 1 2 with a zero flags word. The face-material subchunk names
    // "red" for one face, face 0. Texture coordinates are given for the three vertices, and the
    // matrix chunk holds twelve floats: an identity then three zeros.
    const std::string mesh =
        chunk(P::TRIVERTS, bytesOf(uint16_t(3)) + floats({0, 0, 0, 1, 0, 0, 0, 1, 0})) +
        chunk(P::TRIFACES, bytesOf(uint16_t(1)) + bytesOf(uint16_t(0)) + bytesOf(uint16_t(1)) + bytesOf(uint16_t(2)) +
                               bytesOf(uint16_t(0)) +
                               chunk(P::TRIFACEMAT, std::string("red") + '\0' + bytesOf(uint16_t(1)) + bytesOf(uint16_t(0)))) +
        chunk(P::TRIUV, bytesOf(uint16_t(3)) + floats({0, 0, 1, 0, 0, 1})) +
        chunk(P::TRIMATRIX, floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    // The material's name is "red", the same name the face-material subchunk uses, so the face can
    // be matched to it.
    const std::string material = chunk(
        P::MATENTRY, chunk(P::MATNAME, std::string("red") + '\0') +
                         chunk(P::MATDIFFUSE, chunk(P::COLOR24, std::string("\xff\x00\x00", 3))) +
                         chunk(P::MATSHININESS, chunk(P::PERCENTI, bytesOf(uint16_t(40)))) +
                         chunk(P::MATTEXMAP, chunk(P::PERCENTI, bytesOf(uint16_t(100))) +
                                                 chunk(P::MAPFILENAME, std::string("wood.gif") + '\0')));
    // One key of an int32 0, a uint16 1 and one float 0.5, shared by the three tracks, each of
    // which adds its own values after it.
    const std::string key = bytesOf(int32_t(0)) + bytesOf(uint16_t(1)) + floats({0.5f});
    // The last field is a 32-bit 1, matching the single key that follows each header.
    const std::string trackHeader = bytesOf(uint16_t(0)) + std::string(8, '\0') + bytesOf(uint32_t(1));
    // The node header repeats the name "box" of the named object, then four zero bytes and a
    // 16-bit 0xFFFF.
    const std::string node =
        chunk(P::OBJECTNODE, chunk(P::NODEHDR, std::string("box") + '\0' + std::string(4, '\0') + bytesOf(uint16_t(0xFFFF))) +
                                 chunk(P::PIVOT, floats({1, 0, 0})) +
                                 chunk(P::POSTRACK, trackHeader + key + floats({0, 0, 2})) +
                                 chunk(P::ROTTRACK, trackHeader + key + floats({1.5f, 0, 0, 1})) +
                                 chunk(P::SCLTRACK, trackHeader + key + floats({1, 2, 3})) +
                                 chunk(P::NODEID, bytesOf(uint16_t(1))));
    // The keyframer block gives a frame range of 0 to 10 before the node.
    return chunk(P::MAIN3DS, chunk(P::FILEVERSION, bytesOf(uint16_t(3))) +
                                 chunk(P::EDIT3DS, chunk(P::MESHVERSION, bytesOf(uint16_t(3))) + material +
                                                       chunk(P::NAMEDOBJECT, std::string("box") + '\0' + chunk(P::TRIMESH, mesh))) +
                                 chunk(P::KEYF3DS, chunk(P::KEYFRAMES, bytesOf(int32_t(0)) + bytesOf(int32_t(10))) + node));
}

} // namespace

std::vector<std::string> TarrowFuzz::generatedSeeds() { return {scene()}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tarrow;
    try {
        BinaryInput input(data, int64_t(size), ENDIAN_LITTLE, "fuzz.3ds");
        Parse3DS parser;
        // Only ParseError is caught, so any other exception or crash reaches the fuzzer as a
        // finding.
        parser.parse(input);
    } catch (const ParseError&) {
    }
    return 0;
}
