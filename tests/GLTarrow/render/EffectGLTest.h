// A fixture for the screen-space effects: the device on the test window with the program's data
// files on the search path (where the effects' shaders live), float textures built from a function
// and read back, and frames saved as PNG files for a person to look at.
#pragma once

#include "../gpu/DeviceOnWindowTest.h"

#include <TestFrames.h>

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/System.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/Image4.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/Projection.h>

#include <GL/glew.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TarrowTest {

class EffectGLTest : public DeviceOnWindowTest {
protected:
    void SetUp() override {
        previousDataDir = Tarrow::System::appDataDir();
        Tarrow::System::setAppDataDir(TARROW_DATA_FILES_DIR "/");
        Tarrow::FileSystem::clearCache();
        DeviceOnWindowTest::SetUp();
    }

    void TearDown() override {
        glUseProgram(0);
        DeviceOnWindowTest::TearDown();
        Tarrow::System::setAppDataDir(previousDataDir);
    }

    /** An RGBA32F texture whose texel (x, y) is f(x, y); row 0 is the texture's first row. */
    static std::shared_ptr<Tarrow::Texture> floatTexture(const std::string& name, int width, int height,
                                                         const std::function<Tarrow::Color4(int, int)>& f,
                                                         const Tarrow::Texture::Settings& settings =
                                                             Tarrow::Texture::Settings::buffer()) {
        std::vector<float> texels(size_t(width) * size_t(height) * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Tarrow::Color4 c = f(x, y);
                float* t = &texels[(size_t(y) * size_t(width) + size_t(x)) * 4];
                t[0] = c.r;
                t[1] = c.g;
                t[2] = c.b;
                t[3] = c.a;
            }
        }
        return Tarrow::Texture::fromMemory(name, texels.data(), Tarrow::ImageFormat::RGBA32F(), width, height, 1,
                                           Tarrow::ImageFormat::RGBA32F(), Tarrow::Texture::DIM_2D, settings,
                                           Tarrow::Texture::Preprocess::none());
    }

    /**
     A DEPTH32F texture holding, at each texel, the depth that camera-space z = f(x, y) has under the
     projection; a z of 0 stands for "nothing drawn" and gives the far depth 1.
    */
    static std::shared_ptr<Tarrow::Texture> depthTexture(const Tarrow::Projection& projection, int width, int height,
                                                         const std::function<float(int, int)>& z) {
        const Tarrow::Vector3 clip = projection.depthClipInfo();
        std::vector<float> depths(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const float value = z(x, y);
                depths[size_t(y) * size_t(width) + size_t(x)] =
                    value == 0.0f ? 1.0f : (clip.x / value - clip.z) / clip.y;
            }
        }
        return Tarrow::Texture::fromMemory("depth", depths.data(), Tarrow::ImageFormat::DEPTH32F(), width, height, 1,
                                           Tarrow::ImageFormat::DEPTH32F(), Tarrow::Texture::DIM_2D,
                                           Tarrow::Texture::Settings::buffer(), Tarrow::Texture::Preprocess::none());
    }

    /** An empty RGBA32F render target and its framebuffer. */
    static std::shared_ptr<Tarrow::Framebuffer> floatTarget(const std::string& name, int width, int height) {
        return Tarrow::Framebuffer::create(Tarrow::Texture::createEmpty(name, width, height,
                                                                        Tarrow::ImageFormat::RGBA32F(),
                                                                        Tarrow::Texture::DIM_2D,
                                                                        Tarrow::Texture::Settings::buffer()));
    }

    /** The stencil value at pixel (x, y), in OpenGL's rows, of a framebuffer with a stencil attachment. */
    static int stencilAt(const std::shared_ptr<Tarrow::Framebuffer>& framebuffer, int x, int y) {
        framebuffer->bind(false, GL_READ_FRAMEBUFFER);
        GLubyte stencil = 0;
        glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
        Tarrow::Framebuffer::bindWindowBuffer(GL_READ_FRAMEBUFFER);
        return stencil;
    }

    /** Writes the image to $TARROW_TEST_FRAMES/<name>.png, when set, so the frame can be looked at. */
    static void saveFrame(const Tarrow::Image& image, const std::string& name) { saveTestFrame(image, name); }

    std::string previousDataDir;
};

} // namespace TarrowTest
