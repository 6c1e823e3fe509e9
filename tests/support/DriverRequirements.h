// What a GL test needs beyond what the engine asks of every driver: a test whose driver offers less
// (a software rasteriser that stops at OpenGL 3.3, say) is skipped with what is missing named.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace TarrowTest {

/** Empty when the current context is OpenGL major.minor or later; otherwise what is missing. */
std::string missingGL(int major, int minor);

/** Empty when the driver compiles "#version <version>" shaders (330, 420, ...); otherwise what is missing. */
std::string missingGLSL(int version);

/** Empty when the driver offers the named extension; otherwise what is missing. */
std::string missingExtension(const char* name);

} // namespace TarrowTest

/**
 Skips the current test, naming what is missing, when the requirement (one of the functions above)
 is not met. A skip, not an assertion: the engine refuses a shader the driver cannot compile with a
 failed check that ends the process.
*/
#define SKIP_UNLESS_DRIVER_OFFERS(requirement)                      \
    do {                                                            \
        const std::string tarrowMissingFeature_ = (requirement);    \
        if (!tarrowMissingFeature_.empty()) {                       \
            GTEST_SKIP() << tarrowMissingFeature_;                  \
        }                                                           \
    } while (false)
