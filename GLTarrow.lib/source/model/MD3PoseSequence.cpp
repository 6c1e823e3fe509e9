// Timed MD3 animation lists: their text form, and the animation in force at a time.
#include <GLTarrow/model/MD3PoseSequence.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/AnyTableReader.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {
namespace MD3 {

PoseSequence::PoseSequence(const Any& any) {
    if (!(any.type() == Any::TABLE || any.type() == Any::EMPTY_CONTAINER) ||
        any.name().rfind("MD3::PoseSequence", 0) != 0) {
        return;
    }
    AnyTableReader reader(any);
    Any names;
    if (reader.getIfPresent("poses", names)) {
        names.verifyType(Any::ARRAY);
        for (int i = 0; i < names.size(); ++i) {
            names[i].verifyType(Any::STRING);
            const int code = MD3Model::animationFromName(names[i].string());
            poses.append(MD3Model::Animation(code < 0 ? MD3Model::BOTH_DEATH1 : code));
        }
    }
    Any values;
    if (reader.getIfPresent("times", values)) {
        values.verifyType(Any::ARRAY);
        for (int i = 0; i < values.size(); ++i) {
            times.append(float(values[i].number()));
        }
    }
    reader.verifyDone();
}

namespace {

void apply(MD3Model::Animation code, MD3Model::Pose& pose) {
    if (MD3Model::drivesLegs(code)) {
        pose.animation[0] = code;
    }
    if (MD3Model::drivesTorso(code)) {
        pose.animation[1] = code;
    }
}

} // namespace

void PoseSequence::getPose(float time, MD3Model::Pose& pose) const {
    // Times without a pose (or poses without a time) have nothing to pair with.
    const int count = std::min(poses.size(), times.size());
    if (std::isnan(time)) {
        return;
    }
    int index = -1;
    for (int i = 0; i < count && !(times[i] > time); ++i) {
        index = i;
    }
    if (index < 0) {
        return;
    }
    if (index > 0) {
        apply(poses[index - 1], pose);
    }
    apply(poses[index], pose);
}

} // namespace MD3
} // namespace Tarrow
