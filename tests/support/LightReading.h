// Lights for the tests, read from scene-file text as a scene would read them.
#pragma once

#include <GLTarrow/scene/Light.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/AnyTableReader.h>

#include <memory>

namespace TarrowTest {

inline std::shared_ptr<Tarrow::Light> readLight(const Tarrow::String& text, const Tarrow::String& name = "light") {
    Tarrow::AnyTableReader reader(Tarrow::Any::fromString(text));
    return Tarrow::Light::create(name, nullptr, reader);
}

} // namespace TarrowTest
