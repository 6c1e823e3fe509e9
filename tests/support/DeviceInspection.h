// Small helpers for the GPU tests: OpenGL state read back, a quad drawn, a shader from source text.
#pragma once

#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Shader.h>
#include <Tarrow/math/Vector2.h>

#include <GL/glew.h>

#include <array>
#include <memory>

namespace TarrowTest {

inline std::array<GLint, 4> glGet4(GLenum which) {
    std::array<GLint, 4> values{};
    glGetIntegerv(which, values.data());
    return values;
}

inline void drawQuad(Tarrow::RenderDevice& device, float x0, float y0, float x1, float y1) {
    device.beginPrimitive(Tarrow::PrimitiveType::QUADS);
    device.sendVertex(Tarrow::Vector2(x0, y0));
    device.sendVertex(Tarrow::Vector2(x0, y1));
    device.sendVertex(Tarrow::Vector2(x1, y1));
    device.sendVertex(Tarrow::Vector2(x1, y0));
    device.endPrimitive();
}

inline std::shared_ptr<Tarrow::Shader> shaderFromCode(const Tarrow::String& vertex, const Tarrow::String& pixel) {
    return Tarrow::Shader::create(
        Tarrow::Shader::Specification().setCode(Tarrow::Shader::VERTEX, vertex).setCode(Tarrow::Shader::PIXEL, pixel));
}

} // namespace TarrowTest
