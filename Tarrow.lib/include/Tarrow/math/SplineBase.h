// What every spline shares whatever its value type: control times, the extrapolation and
// interpolation modes, and the mapping from a time to a segment.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Matrix4.h>

namespace Tarrow {

class Any;

/** What a spline does outside its keyed range; written and read by its name. */
class SplineExtrapolationMode {
public:
    enum Value : int { CYCLIC = 0, LINEAR = 1, CLAMP = 2 };

    SplineExtrapolationMode(Value value = CYCLIC) : m_value(value) {}
    /** A string compared exactly with the names; one that matches none gives CYCLIC. */
    explicit SplineExtrapolationMode(const Any& any);
    static SplineExtrapolationMode fromString(const String& name);

    operator Value() const { return m_value; }
    /** "CYCLIC", "LINEAR" or "CLAMP". */
    const char* toString() const;
    Any toAny() const;

private:
    Value m_value;
};

/** How a spline interpolates between its control points; written and read by its name. */
class SplineInterpolationMode {
public:
    enum Value : int { LINEAR = 0, CUBIC = 1 };

    SplineInterpolationMode(Value value = CUBIC) : m_value(value) {}
    /** A string compared exactly with the names; one that matches neither gives LINEAR. */
    explicit SplineInterpolationMode(const Any& any);
    static SplineInterpolationMode fromString(const String& name);

    operator Value() const { return m_value; }
    /** "LINEAR" or "CUBIC". */
    const char* toString() const;
    Any toAny() const;

private:
    Value m_value;
};

class SplineBase {
public:
    /** Control times, in increasing order. */
    Array<float> time;
    SplineExtrapolationMode extrapolationMode = SplineExtrapolationMode::CYCLIC;
    /** For a cyclic spline, the time from the last control point back to the first; <= 0 means automatic. */
    float finalInterval = -1.0f;
    SplineInterpolationMode interpolationMode = SplineInterpolationMode::CUBIC;

    SplineBase() = default;
    SplineBase(const SplineBase&) = default;
    SplineBase& operator=(const SplineBase&) = default;
    virtual ~SplineBase() = default;

    /** The closing interval of a cyclic spline (0 for the other modes). */
    float finalIntervalOrDefault() const;

    /** Last time minus first time, plus the closing interval of a cyclic spline; 0 without control points. */
    float duration() const;

    /**
     The segment index i (extrapolated outside the keyed range, so possibly negative or past the
     end) and the fraction u in [0, 1) of time s within it.
    */
    void computeIndex(float s, int& i, float& u) const;

    /** computeIndex for time[0] <= s < time[n - 1]. */
    void computeIndexInBounds(float s, int& i, float& u) const;

    /** The basis of the cubic segments: (u^3, u^2, u, 1) times it gives the weights of T1, p1, p2, T2. */
    static Matrix4 computeBasis();

private:
    float meanOfEndGaps() const;
};

} // namespace Tarrow
