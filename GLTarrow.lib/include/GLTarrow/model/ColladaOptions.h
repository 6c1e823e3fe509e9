// Options of the COLLADA and FBX import ("ColladaOptions { ... }").
#pragma once

#include <cstdint>

namespace Tarrow {

class Any;

class ColladaOptions {
public:
    /** Files disagree on whether transmission is stored or its complement; this picks the reading. */
    enum TransmissiveChoice : int32_t {
        NORMAL = 0,
        INVERTED = 1,
        /** Invert when that makes fewer materials fully transmissive. */
        MINIMIZE_TRANSMISSIVES = 2,
        MAXIMIZE_TRANSMISSIVES = 3
    };

    TransmissiveChoice transmissiveChoice = MINIMIZE_TRANSMISSIVES;

    ColladaOptions() = default;

    /**
     A table named exactly "ColladaOptions"; transmissiveChoice, when present, one of "normal",
     "inverted", "minimizetransmissives", "maximizetransmissives" exactly. Other keys are ignored.
     Throws ParseError.
    */
    explicit ColladaOptions(const Any& any);

    bool operator==(const ColladaOptions& other) const = default;
};

} // namespace Tarrow
