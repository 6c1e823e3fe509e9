// Pose-spline tables and animations: keyframed part frames written into poses.
#include <GLTarrow/model/ArticulatedModel.h>

#include <cmath>

namespace Tarrow {

ArticulatedModel::PoseSplineTable::PoseSplineTable(const Any& any) {
    if (any.type() == Any::EMPTY_CONTAINER) {
        return;
    }
    any.verifyType(Any::TABLE);
    for (const auto& entry : any.table()) {
        set(entry.key, PhysicsFrameSpline(entry.value));
    }
}

void ArticulatedModel::PoseSplineTable::evaluate(float time, Pose& pose) const {
    for (const auto& entry : *this) {
        if (entry.value.size() > 0) {
            pose.frameTable.set(entry.key, entry.value.evaluate(time));
        }
    }
}

void ArticulatedModel::Animation::getCurrentPose(double time, Pose& pose) const {
    double phase = std::fmod(time, duration);
    // A zero or unbounded cycle has no phase; play its start rather than evaluate at NaN.
    if (!std::isfinite(phase)) {
        phase = 0.0;
    }
    poseSpline.evaluate(float(phase), pose);
}

} // namespace Tarrow
