// The driver's OpenGL and GLSL versions and extensions, read straight from the context.
#include "DriverRequirements.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstring>

namespace TarrowTest {

namespace {

// glGetString can return null, for example without a current context. The empty string keeps the
// concatenations below from reading through a null pointer.
const char* glString(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

} // namespace

std::string missingGL(int major, int minor) {
    GLint offeredMajor = 0;
    GLint offeredMinor = 0;
    // If these queries are not understood, both values stay 0 and the requirement counts as
    // missing.
    glGetIntegerv(GL_MAJOR_VERSION, &offeredMajor);
    glGetIntegerv(GL_MINOR_VERSION, &offeredMinor);
    // Example: a need of 4.3 is met by 4.5 through the major version and by 4.3 through the minor;
    // 3.3 fails.
    if (offeredMajor > major || (offeredMajor == major && offeredMinor >= minor)) {
        return "";
    }
    return "needs OpenGL " + std::to_string(major) + "." + std::to_string(minor) + "; the driver (" +
           glString(GL_RENDERER) + ") offers " + glString(GL_VERSION);
}

std::string missingGLSL(int version) {
    // "4.50", "3.30 - build 7", "1.20 NVIDIA": major.minor, the minor in hundredths.
    const char* offered = glString(GL_SHADING_LANGUAGE_VERSION);
    int major = 0;
    int minor = 0;
    // "4.50" reads as 4 and 50, giving 450, which meets 420. "1.20" gives 120. A string that does
    // not parse counts as missing.
    if (std::sscanf(offered, "%d.%d", &major, &minor) == 2 && major * 100 + minor >= version) {
        return "";
    }
    // 430 prints as "4." then "3" then "0", giving "4.30" with two minor digits, as drivers report
    // it.
    return "needs GLSL " + std::to_string(version / 100) + "." + std::to_string(version % 100 / 10) +
           std::to_string(version % 10) + "; the driver (" + glString(GL_RENDERER) + ") offers GLSL " + offered;
}

std::string missingExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    // Whole names are compared one by one, so a name that is only a prefix of another extension
    // does not match.
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* extension = glGetStringi(GL_EXTENSIONS, GLuint(i));
        if (extension != nullptr && std::strcmp(reinterpret_cast<const char*>(extension), name) == 0) {
            return "";
        }
    }
    return std::string("needs ") + name + "; the driver (" + glString(GL_RENDERER) + ") does not offer it";
}

} // namespace TarrowTest
