// A small model for the scene tests: an OBJ cube from (-1, -1, -1) to (1, 1, 1), faces wound
// outwards.
#pragma once

#include <string>

namespace TarrowTest {

inline std::string cubeOBJ() {
    return "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
           "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
           "f 1 4 3\nf 1 3 2\n"   // back (-z)
           "f 5 6 7\nf 5 7 8\n"   // front (+z)
           "f 1 5 8\nf 1 8 4\n"   // left (-x)
           "f 2 3 7\nf 2 7 6\n"   // right (+x)
           "f 1 2 6\nf 1 6 5\n"   // bottom (-y)
           "f 4 8 7\nf 4 7 3\n";  // top (+y)
}

} // namespace TarrowTest
