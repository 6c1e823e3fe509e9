// Something that stands for an object of another type: a surface or a triangle for its material.
#pragma once

#include <memory>

namespace Tarrow {

template <class T>
class Proxy {
public:
    virtual ~Proxy() = default;

    /** The object this proxy stands for; null when it stands for none. */
    virtual std::shared_ptr<T> resolve() const { return nullptr; }
};

} // namespace Tarrow
