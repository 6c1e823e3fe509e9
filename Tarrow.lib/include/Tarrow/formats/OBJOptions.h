// Options of the OBJ reader; part of a model specification, so they have a text form.
#pragma once

namespace Tarrow {

class Any;

class OBJOptions {
public:
    /** Where a second texture coordinate per vertex comes from. */
    enum TexCoord1Mode {
        NONE = 0,
        /** Packed into the third value of each "vt" line as 4096 * floor(u * 2048) + v * 2048. */
        UNPACK_FROM_TEXCOORD0_Z = 1,
        /** The third and fourth values of each "vt" line. */
        TEXCOORD0_ZW = 2
    };

    TexCoord1Mode texCoord1Mode = NONE;

    OBJOptions() = default;

    /**
     A table named exactly "OBJOptions"; "texCoord1Mode" is the name of a mode. Other keys are
     ignored. Throws ParseError.
    */
    explicit OBJOptions(const Any& any);

    Any toAny() const;

    bool operator==(const OBJOptions& other) const = default;
};

} // namespace Tarrow
