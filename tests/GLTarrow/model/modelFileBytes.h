// Small model files built in memory for the loader tests: raw little-endian values and the
// chunks of a 3DS file.
#pragma once

#include <Tarrow/formats/Parse3DS.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace TarrowTest {

/** The floats as 4-byte little-endian values, the byte order of every machine we build on. */
inline std::string binary(const std::vector<float>& floats) {
    std::string bytes(floats.size() * 4, '\0');
    std::memcpy(bytes.data(), floats.data(), bytes.size());
    return bytes;
}

template <class T>
std::string bytesOf(T value) {
    std::string bytes(sizeof(T), '\0');
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

/** A 3DS chunk: id, length with the header, body. */
inline std::string chunk(uint16_t id, const std::string& body) {
    return bytesOf(id) + bytesOf(int32_t(body.size() + 6)) + body;
}

inline std::string object3DS(const std::string& name, const std::string& mesh) {
    return chunk(Tarrow::Parse3DS::NAMEDOBJECT, name + '\0' + chunk(Tarrow::Parse3DS::TRIMESH, mesh));
}

/** The vertices (0, 0, 0), (1, 0, 0), (0, 1, 0) and one face on them, followed by the face groups. */
inline std::string triangle3DS(const std::string& faceGroups, uint16_t corner = 2) {
    using Tarrow::Parse3DS;
    return chunk(Parse3DS::TRIVERTS, bytesOf(uint16_t(3)) + binary({0, 0, 0, 1, 0, 0, 0, 1, 0})) +
           chunk(Parse3DS::TRIFACES, bytesOf(uint16_t(1)) + bytesOf(uint16_t(0)) + bytesOf(uint16_t(1)) +
                                         bytesOf(corner) + bytesOf(uint16_t(0)) + faceGroups);
}

inline std::string faceGroup(const std::string& material, uint16_t face = 0) {
    return chunk(Tarrow::Parse3DS::TRIFACEMAT, material + '\0' + bytesOf(uint16_t(1)) + bytesOf(face));
}

/** A 3DS material: its name chunk, then the given property chunks. */
inline std::string material3DS(const std::string& name, const std::string& properties) {
    return chunk(Tarrow::Parse3DS::MATENTRY, chunk(Tarrow::Parse3DS::MATNAME, name + '\0') + properties);
}

/** A keyframer track of one key at frame 0: the track header, the key count, the key header, the key's values. */
inline std::string track3DS(uint16_t id, const std::string& values) {
    return chunk(id, std::string(10, '\0') + bytesOf(uint32_t(1)) + bytesOf(int32_t(0)) + bytesOf(uint16_t(0)) + values);
}

/** A keyframer node placing the object of that name, without a parent. */
inline std::string node3DS(const std::string& object, const std::string& tracks) {
    return chunk(Tarrow::Parse3DS::OBJECTNODE,
                 chunk(Tarrow::Parse3DS::NODEHDR, object + '\0' + std::string(4, '\0') + bytesOf(uint16_t(0xFFFF))) +
                     tracks);
}

/** A whole 3DS file of the given materials and objects. */
inline std::string scene3DS(const std::string& materialsAndObjects, const std::string& keyframerNodes = "") {
    return chunk(Tarrow::Parse3DS::MAIN3DS,
                 chunk(Tarrow::Parse3DS::EDIT3DS, materialsAndObjects) +
                     (keyframerNodes.empty() ? "" : chunk(Tarrow::Parse3DS::KEYF3DS, keyframerNodes)));
}

} // namespace TarrowTest
