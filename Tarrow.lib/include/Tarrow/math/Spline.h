// Keyframed curve of any value type that can be added and scaled: control values at control times,
// evaluated by linear or cubic interpolation inside the keyed range and extrapolated outside it.
#pragma once

#include <Tarrow/core/Any.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/math/SplineBase.h>
#include <Tarrow/math/Vector4.h>

#include <cmath>

namespace Tarrow {

template <class T>
class Spline : public SplineBase {
public:
    /** The zero of T, built as the default T times 0. */
    T zero;
    /** control[k] belongs to time[k]; both arrays have the same length. */
    Array<T> control;

    Spline() : zero(T() * 0.0f) {}
    Spline(const Spline&) = default;
    Spline& operator=(const Spline&) = default;
    ~Spline() override = default;

    void append(float t, const T& value) {
        time.append(t);
        control.append(value);
    }

    void clear() {
        time.clear();
        control.clear();
    }

    int size() const { return control.size(); }

    /** The value at time s. A spline without control points evaluates to zero. */
    T evaluate(float s) const {
        if (time.size() != control.size()) {
            alwaysAssert(time.size() == control.size(), "Spline::evaluate(): the time and control arrays differ in length");
            return zero;
        }
        if (control.size() == 0) {
            return zero;
        }
        int i;
        float u;
        computeIndex(s, i, u);

        T points[4];
        float times[4];
        for (int k = 0; k < 4; ++k) {
            getControl(i - 1 + k, times[k], points[k]);
        }
        alignControlPoints(points, 4);

        T value;
        if (interpolationMode == SplineInterpolationMode::CUBIC) {
            const float a = ((times[2] - times[1]) + (times[1] - times[0])) / 2.0f;
            const T tangent1 = (points[1] + points[0] * -1.0f) * (a / (times[1] - times[0])) +
                               (points[2] + points[1] * -1.0f) * (a / (times[2] - times[1]));
            const T tangent2 = (points[2] + points[1] * -1.0f) * (a / (times[2] - times[1])) +
                               (points[3] + points[2] * -1.0f) * (a / (times[3] - times[2]));
            static const Matrix4 basis = computeBasis();
            const Vector4 weights = Vector4(u * u * u, u * u, u, 1.0f) * basis;
            value = tangent1 * weights.x + points[1] * weights.y + points[2] * weights.z + tangent2 * weights.w;
        } else {
            const float alpha = (s - times[1]) / (times[2] - times[1]);
            value = points[1] * (1.0f - alpha) + points[2] * alpha;
        }
        renormalize(value);
        return value;
    }

    /** Control point i and its time for any integer i, extrapolated outside the stored range. */
    void getControl(int i, float& t, T& value) const {
        const int n = control.size();
        if (n == 0 || time.size() != n) {
            value = zero;
            t = 0.0f;
            return;
        }
        switch (SplineExtrapolationMode::Value(extrapolationMode)) {
        case SplineExtrapolationMode::CYCLIC: {
            const int wraps = floorDivide(i, n);
            const int index = i - wraps * n;
            value = control[index];
            t = time[index] + float(wraps) * duration();
            return;
        }
        case SplineExtrapolationMode::LINEAR:
        case SplineExtrapolationMode::CLAMP:
            break;
        default:
            alwaysAssert(false, "Invalid extrapolation mode");
            value = zero;
            t = 0.0f;
            return;
        }
        const bool linear = (extrapolationMode == SplineExtrapolationMode::LINEAR);
        if (i >= 0 && i < n) {
            value = control[i];
            t = time[i];
        } else if (n == 1) {
            value = control[0];
            t = time[0] + float(i);
        } else if (i < 0) {
            t = time[0] + float(i) * (time[1] - time[0]);
            if (linear) {
                value = control[0] * (1.0f - float(i)) + control[1] * float(i);
                renormalize(value);
            } else {
                value = control[0];
            }
        } else {
            const int beyond = i - n + 1;
            t = time[n - 1] + float(beyond) * (time[n - 1] - time[n - 2]);
            if (linear) {
                value = control[n - 1] * float(beyond + 1) + control[n - 2] * float(-beyond);
                renormalize(value);
            } else {
                value = control[n - 1];
            }
        }
    }

    /**
     Reads the optional keys extrapolationMode, interpolationMode, finalInterval, time and control
     (missing times become 0, 1, 2, ...). Rejects arrays of different lengths and times that do not
     increase, which evaluation could not use, at the table's position.
    */
    virtual void readFields(AnyTableReader& reader, const Any& table) {
        String modeName;
        if (reader.getIfPresent("extrapolationMode", modeName)) {
            extrapolationMode = SplineExtrapolationMode::fromString(modeName);
        }
        if (reader.getIfPresent("interpolationMode", modeName)) {
            interpolationMode = SplineInterpolationMode::fromString(modeName);
        }
        reader.getIfPresent("finalInterval", finalInterval);
        Any times;
        const bool hasTime = reader.getIfPresent("time", times);
        if (hasTime) {
            times.getArray(time);
        }
        Any controls;
        if (reader.getIfPresent("control", controls)) {
            controls.verifyType(Any::ARRAY);
            control.resize(size_t(controls.size()));
            for (int k = 0; k < controls.size(); ++k) {
                control[k] = T(controls[k]);
            }
            if (!hasTime) {
                time.resize(size_t(control.size()));
                for (int k = 0; k < control.size(); ++k) {
                    time[k] = float(k);
                }
            }
        }
        verifyControlPoints(table);
    }

    /** A table with that name holding the five keys that readFields reads. */
    virtual Any toAny(const String& name) const {
        Any result(Any::TABLE, name);
        result.set("extrapolationMode", extrapolationMode.toString());
        result.set("interpolationMode", interpolationMode.toString());
        result.set("control", Any(control, ""));
        result.set("time", Any(time, ""));
        result.set("finalInterval", finalInterval);
        return result;
    }

protected:
    /** Adjusts a window of neighbouring control values before they are blended (none by default). */
    virtual void alignControlPoints(T* points, int count) const {
        (void)points;
        (void)count;
    }

    /** Brings a blended value back to its valid form (nothing by default). */
    virtual void renormalize(T& value) const { (void)value; }

    /** Throws ParseError at the table unless the arrays match in length and the times increase. */
    void verifyControlPoints(const Any& table) const {
        table.verify(time.size() == control.size(),
                     format("Spline::readFields(): %d times for %d control values", time.size(), control.size()));
        for (int k = 1; k < time.size(); ++k) {
            table.verify(time[k] > time[k - 1],
                         format("Spline::readFields(): times must increase, but time %d is %g after %g", k, double(time[k]),
                                double(time[k - 1])));
        }
    }

private:
    static int floorDivide(int a, int b) {
        const int quotient = a / b;
        return (a % b != 0 && a < 0) ? quotient - 1 : quotient;
    }
};

} // namespace Tarrow
