// SplineBase: the modes' names, durations and the time-to-segment search.
#include <Tarrow/math/SplineBase.h>

#include <Tarrow/core/Any.h>

#include <cmath>

namespace Tarrow {

SplineExtrapolationMode::SplineExtrapolationMode(const Any& any) : m_value(fromString(any.string())) {}

SplineExtrapolationMode SplineExtrapolationMode::fromString(const String& name) {
    if (name == "LINEAR") {
        return LINEAR;
    }
    if (name == "CLAMP") {
        return CLAMP;
    }
    return CYCLIC;
}

const char* SplineExtrapolationMode::toString() const {
    switch (m_value) {
    case LINEAR:
        return "LINEAR";
    case CLAMP:
        return "CLAMP";
    default:
        return "CYCLIC";
    }
}

Any SplineExtrapolationMode::toAny() const {
    return Any(toString());
}

SplineInterpolationMode::SplineInterpolationMode(const Any& any) : m_value(fromString(any.string())) {}

SplineInterpolationMode SplineInterpolationMode::fromString(const String& name) {
    return (name == "CUBIC") ? CUBIC : LINEAR;
}

const char* SplineInterpolationMode::toString() const {
    return (m_value == CUBIC) ? "CUBIC" : "LINEAR";
}

Any SplineInterpolationMode::toAny() const {
    return Any(toString());
}

float SplineBase::meanOfEndGaps() const {
    const int n = time.size();
    return ((time[1] - time[0]) + (time[n - 1] - time[n - 2])) / 2.0f;
}

float SplineBase::finalIntervalOrDefault() const {
    if (extrapolationMode != SplineExtrapolationMode::CYCLIC) {
        return 0.0f;
    }
    if (finalInterval > 0.0f) {
        return finalInterval;
    }
    if (time.size() < 2) {
        return 1.0f;
    }
    return meanOfEndGaps();
}

float SplineBase::duration() const {
    if (time.size() == 0) {
        return 0.0f;
    }
    return time[time.size() - 1] - time[0] + finalIntervalOrDefault();
}

namespace {

// Segment indices far outside the keyed range carry no meaning; keeping them well inside the int
// range lets the callers add small offsets without overflow.
constexpr double indexLimit = 1 << 30;

int clampedIndex(double index) {
    if (std::isnan(index)) {
        return 0;
    }
    return int(std::fmax(-indexLimit, std::fmin(indexLimit, index)));
}

} // namespace

void SplineBase::computeIndex(float s, int& i, float& u) const {
    const int n = time.size();
    i = 0;
    u = 0.0f;
    if (n < 2 || std::isnan(s)) {
        return;
    }
    const float t0 = time[0];
    const float tl = time[n - 1];
    if (extrapolationMode != SplineExtrapolationMode::CYCLIC) {
        if (t0 <= s && s < tl) {
            computeIndexInBounds(s, i, u);
            return;
        }
        double d;
        if (s >= tl) {
            d = double((s - tl) / (tl - time[n - 2]) + float(n - 1));
        } else {
            d = double((s - t0) / (time[1] - t0));
        }
        const double whole = std::floor(d);
        i = clampedIndex(whole);
        u = float(d - whole);
        return;
    }

    const float closing = (finalInterval > 0.0f) ? finalInterval : meanOfEndGaps();
    int periods = 0;
    if (s < t0 || s >= tl + closing) {
        const float period = duration();
        const double m = std::floor(double((s - t0) / period));
        // Beyond about 2^24 periods a float time no longer resolves the position within one.
        if (!(std::fabs(m) < double(1 << 24))) {
            return;
        }
        periods = int(m);
        s -= float(m) * period;
        // Rounding can leave the shifted time just outside the period.
        if (s < t0) {
            s = t0;
        }
    }
    if (s < tl) {
        computeIndexInBounds(s, i, u);
    } else {
        i = n - 1;
        u = std::fmin((s - tl) / closing, 0.99999994f);
    }
    i = clampedIndex(double(i) + double(n) * periods);
}

void SplineBase::computeIndexInBounds(float s, int& i, float& u) const {
    const int n = time.size();
    const float t0 = time[0];
    const float tl = time[n - 1];
    int low = 0;
    int high = n - 1;
    // The first guess assumes evenly spaced times; it is kept in range whatever the rounding.
    const float guess = std::floor(((s - t0) * float(n - 1)) / (tl - t0));
    int g = std::isnan(guess) ? 0 : int(std::fmax(0.0f, std::fmin(float(n - 2), guess)));
    // Times that do not increase cannot be searched; the cap keeps such a search finite and the
    // clamps keep it inside the array.
    for (int step = 0; step <= n; ++step) {
        if (time[g] > s) {
            high = g - 1;
            g = (low + high) / 2;
        } else if (s >= time[g + 1]) {
            low = g + 1;
            g = (low + high) / 2;
        } else {
            break;
        }
        g = std::max(0, std::min(n - 2, g));
    }
    i = g;
    u = (s - time[i]) / (time[i + 1] - time[i]);
}

Matrix4 SplineBase::computeBasis() {
    // Catmull-Rom with its columns rearranged so that the weights multiply the tangents and the
    // two inner points: column 0 negated, column 1 += column 3, column 2 -= the new column 0.
    Matrix4 basis(-1, 3, -3, 1, 2, -5, 4, -1, -1, 0, 1, 0, 0, 2, 0, 0);
    basis = basis * 0.5f;
    basis.setColumn(0, -basis.column(0));
    basis.setColumn(1, basis.column(1) + basis.column(3));
    basis.setColumn(2, basis.column(2) - basis.column(0));
    return basis;
}

} // namespace Tarrow
