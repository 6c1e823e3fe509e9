// Shows a value on a logarithmic scale to a linear slider over the same range.
#pragma once

#include <Tarrow/core/Pointer.h>
#include <Tarrow/core/ReferenceCountedObject.h>

#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>

namespace Tarrow {

/**
 A slider at the fraction p of its travel over [min, max] stands for min + range (k^p - 1) / (k - 1)
 with k = max(range / 100, 20): the low values get most of the travel. An empty range passes values
 through. T is int, float or double; results for int are truncated toward zero and clamped to the
 int range (NaN becomes 0).
*/
template <class T>
class LogScaleAdapter : public ReferenceCountedObject {
public:
    static Pointer<T> create(const Pointer<T>& source, T min, T max) {
        const std::shared_ptr<LogScaleAdapter> adapter(new LogScaleAdapter(source, min, max));
        return Pointer<T>(adapter, &LogScaleAdapter::get, &LogScaleAdapter::set);
    }

    T get() const {
        if (!(m_range != 0.0)) {
            return m_source.getValue();
        }
        const double v = double(m_source.getValue());
        return convert(std::log((v - m_min) / m_range * (m_base - 1.0) + 1.0) / m_logBase * m_range + m_min);
    }

    void set(T position) {
        if (!(m_range != 0.0)) {
            m_source.setValue(position);
            return;
        }
        const double e = std::pow(m_base, (double(position) - m_min) / m_range);
        m_source.setValue(convert((e - 1.0) / (m_base - 1.0) * m_range + m_min));
    }

    double base() const { return m_base; }

private:
    LogScaleAdapter(const Pointer<T>& source, T min, T max)
        : m_source(source), m_min(double(min)), m_max(double(max)), m_range(m_max - m_min),
          m_base(m_range * 0.01 > 20.0 ? m_range * 0.01 : 20.0), m_logBase(std::log(m_base)) {}

    static T convert(double value) {
        if constexpr (std::is_integral_v<T>) {
            if (std::isnan(value)) {
                return T(0);
            }
            // Converting a double outside the integer's range is undefined: clamp first.
            constexpr double low = double(std::numeric_limits<T>::min());
            constexpr double high = double(std::numeric_limits<T>::max());
            return value <= low ? std::numeric_limits<T>::min()
                                : (value >= high ? std::numeric_limits<T>::max() : T(value));
        } else {
            return T(value);
        }
    }

    Pointer<T> m_source;
    double m_min;
    double m_max;
    double m_range;
    double m_base;
    double m_logBase;
};

} // namespace Tarrow
