// How the material shaders use a bump map: height scale and bias and the number of parallax steps.
#pragma once

namespace Tarrow {

class Any;

/**
 The record that bump maps carry as BumpMap::Settings, and its text form is named so; it lives
 here, beside the normal-map computation, because it needs nothing of the GPU.
*/
class BumpMapSettings {
public:
    /** Height scale passed to the material shaders. */
    float scale = 0.001f;
    /** Height bias passed to the material shaders. */
    float bias = 0.0f;
    /** Parallax steps of the material shaders; never below 0. */
    int iterations = 1;

    BumpMapSettings() = default;

    /**
     A table named exactly "BumpMap::Settings" with any of the keys scale, bias and iterations, in
     any letter case. iterations is rounded half up and raised to 0. A wrong name or another key
     throws ParseError.
    */
    explicit BumpMapSettings(const Any& any);

    Any toAny() const;

    bool operator==(const BumpMapSettings& other) const = default;
};

} // namespace Tarrow
