// Frames a test draws, saved as PNG files for a person to look at: only where TARROW_TEST_FRAMES
// names a folder, since tests write nowhere but their own temporary folders otherwise.
#pragma once

#include <Tarrow/core/FileSystem.h>
#include <Tarrow/image/Image.h>

#include <cstdlib>
#include <string>

namespace TarrowTest {

/** Writes the image to $TARROW_TEST_FRAMES/<name>.png when that variable is set; the tests never depend on it. */
inline void saveTestFrame(const Tarrow::Image& image, const std::string& name) {
    const char* folder = std::getenv("TARROW_TEST_FRAMES");
    if (folder == nullptr || *folder == '\0') {
        return;
    }
    Tarrow::FileSystem::createDirectory(folder);
    image.save(std::string(folder) + "/" + name + ".png");
}

} // namespace TarrowTest
