// How a height image becomes a normal map when a texture is loaded with normal-map preprocessing.
#pragma once

namespace Tarrow {

class Any;

class BumpMapPreprocess {
public:
    /** Store the 3 x 3 mean height instead of the pixel's own height. */
    bool lowPassFilter = false;

    /**
     The depth, in pixels, that the full height range 0 ... 1 stands for; a negative value is a
     fraction of the image's larger side.
    */
    float zExtentPixels = -0.02f;

    /** Multiply the stored height by the normal's z. */
    bool scaleZByNz = false;

    BumpMapPreprocess() = default;

    /**
     A table with any of the keys lowPassFilter, zExtentPixels and scaleZByNz, in any letter case;
     no name is required. Another key throws ParseError "Illegal key: " and the key.
    */
    explicit BumpMapPreprocess(const Any& any);

    /** A table named "BumpMapPreprocess" with all three keys. */
    Any toAny() const;

    bool operator==(const BumpMapPreprocess& other) const = default;
};

} // namespace Tarrow
