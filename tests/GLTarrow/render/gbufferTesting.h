// Reading a G-buffer field back in the units it was written in, through the field's own encoding.
#pragma once

#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/GBuffer.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/Vector3.h>

namespace TarrowTest {

inline Tarrow::Vector3 decodedTexel(const Tarrow::GBuffer& gbuffer, Tarrow::GBuffer::Field field, int x, int y,
                                    Tarrow::RenderDevice* rd) {
    const Tarrow::Color4 stored = gbuffer.texture(field)->readTexel(x, y, rd);
    const Tarrow::GBuffer::Encoding& encoding = gbuffer.specification().encoding[field];
    return Tarrow::Vector3(stored.r, stored.g, stored.b) * encoding.scale +
           Tarrow::Vector3(encoding.bias, encoding.bias, encoding.bias);
}

} // namespace TarrowTest
