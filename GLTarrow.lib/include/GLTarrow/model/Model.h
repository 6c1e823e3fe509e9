// The base of every model kind the scene can hold, and of their per-draw pose records.
#pragma once

#include <GLTarrow/render/ExpressiveLightScatteringProperties.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/stringUtils.h>

namespace Tarrow {

/** Models are shared: the scene and its entities hold them through shared pointers. */
class Model : public ReferenceCountedObject {
public:
    /** How to draw a model at one moment without changing it; each model kind extends it. */
    class Pose {
    public:
        virtual ~Pose() = default;

        /** Given to every surface posed from the model: casts shadows, physical, visible by default. */
        ExpressiveLightScatteringProperties expressiveLightScatteringProperties;
    };

    virtual const String& name() const = 0;
};

} // namespace Tarrow
