// A timed list of MD3 animations that sets a pose's legs and torso as scene time passes.
#pragma once

#include <GLTarrow/model/MD3Model.h>
#include <Tarrow/core/Array.h>

namespace Tarrow {

class Any;

namespace MD3 {

/** Entries pair by index: poses[i] starts at times[i] (ascending seconds). */
class PoseSequence {
public:
    Array<MD3Model::Animation> poses;
    Array<float> times;

    PoseSequence() = default;

    /**
     Reads a table named "MD3::PoseSequence..." with the optional keys poses (animation names; an
     unknown name is BOTH_DEATH1) and times; any other Any gives the empty sequence. Throws
     ParseError for another key.
    */
    explicit PoseSequence(const Any& any);

    /**
     Applies the entry in force at time (and the one before it, so a torso-only entry keeps the
     legs of the last one). Before the first time, or with no entry, nothing changes; times without
     a pose are ignored.
    */
    void getPose(float time, MD3Model::Pose& pose) const;
};

} // namespace MD3
} // namespace Tarrow
