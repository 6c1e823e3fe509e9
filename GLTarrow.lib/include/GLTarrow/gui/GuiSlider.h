// A slider bound to an int, float or double it does not own, moving linearly or on a log scale.
#pragma once

#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/LogScaleAdapter.h>
#include <GLTarrow/gui/_GuiSliderBase.h>
#include <Tarrow/core/Pointer.h>

#include <cmath>
#include <limits>
#include <type_traits>

namespace Tarrow {

/** T is int, float or double. A log slider gives the low end of [min, max] most of the thumb's travel. */
template <class T>
class GuiSlider : public _GuiSliderBase {
public:
    /** A given eventSource is named in the slider's events in its place (a number box names itself). */
    GuiSlider(GuiContainer* parent, const GuiText& caption, const Pointer<T>& value, T min, T max,
              bool horizontal = true, GuiTheme::SliderScale scale = GuiTheme::SliderScale::LINEAR_SLIDER,
              GuiControl* eventSource = nullptr)
        : _GuiSliderBase(parent, caption, horizontal),
          m_value(scale == GuiTheme::SliderScale::LOG_SLIDER ? LogScaleAdapter<T>::create(value, min, max) : value),
          m_min(min), m_max(max) {
        if (eventSource != nullptr) {
            m_eventSource = eventSource;
        }
    }

    float floatValue() const override {
        const T v = m_value.getValue();
        if constexpr (std::is_integral_v<T>) {
            // Differences as integers (wide enough for any pair of ints), then one float division.
            return float(int64_t(v) - int64_t(m_min)) / float(int64_t(m_max) - int64_t(m_min));
        } else {
            return float(v - m_min) / float(m_max - m_min);
        }
    }

    void setFloatValue(float position) override {
        if constexpr (std::is_integral_v<T>) {
            const float v = float(int64_t(m_max) - int64_t(m_min)) * position + float(m_min);
            // A float outside the int range has no int: clamp before converting.
            constexpr float low = float(std::numeric_limits<T>::min());
            constexpr float high = float(std::numeric_limits<T>::max());
            m_value.setValue(std::isnan(v) ? m_min : (v <= low ? std::numeric_limits<T>::min()
                                                              : (v >= high ? std::numeric_limits<T>::max() : T(v))));
        } else {
            m_value.setValue(T(m_min + T(position) * (m_max - m_min)));
        }
    }

    T minValue() const { return m_min; }
    T maxValue() const { return m_max; }

private:
    Pointer<T> m_value;
    T m_min;
    T m_max;
};

} // namespace Tarrow
