// Number boxes: formatting, rounding and clamping for display, parsing what was typed, and the
// layout of caption, field, units and slider.
#include <GLTarrow/gui/GuiNumberBox.h>

#include <GLTarrow/draw/TFont.h>
#include <Tarrow/core/stringUtils.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

namespace Tarrow {

namespace {

// In steps of the increment: covers what dividing by a decimal increment held in binary loses.
constexpr double roundingTolerance = 1e-6;

// The increment as the decimal it stands for: a float is widened through its shortest decimal
// spelling (0.1f gives the double 0.1, not 0.100000001490116).
double decimalIncrement(float increment) {
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof(text), increment);
    double value = double(increment);
    std::from_chars(text, written.ptr, value);
    return value;
}

double decimalIncrement(double increment) {
    return increment;
}

} // namespace

template <class T>
GuiNumberBox<T>::MyTextBox::MyTextBox(GuiNumberBox* owner, const Pointer<std::string>& value,
                                      GuiTheme::TextBoxStyle style)
    : GuiTextBox(owner, GuiText(), value, DELAYED_UPDATE, style), m_owner(owner) {
    m_eventSource = owner;
}

template <class T>
void GuiNumberBox<T>::MyTextBox::commit() {
    GuiTextBox::commit();
    m_owner->parseText();
}

template <class T>
GuiNumberBox<T>::GuiNumberBox(GuiContainer* parent, const GuiText& caption, const Pointer<T>& value,
                              const GuiText& units, GuiTheme::SliderScale scale, T min, T max, T roundIncrement,
                              GuiTheme::TextBoxStyle style)
    : GuiContainer(parent, caption), m_value(value), m_roundIncrement(roundIncrement), m_min(min), m_max(max),
      m_units(units) {
    if (scale != GuiTheme::SliderScale::NO_SLIDER) {
        m_slider = new GuiSlider<T>(this, GuiText(), m_value, min, max, true, scale, this);
    }
    m_textBox = new MyTextBox(this, Pointer<std::string>(&m_textValue), style);
    if constexpr (std::is_integral_v<T>) {
        m_formatString = "%d";
    } else {
        m_formatString = "%" + precisionFormat(roundIncrement) + "f";
    }
    m_oldValue = roundAndClamp(m_value.getValue());
    m_value.setValue(m_oldValue);
    updateText();
}

template <class T>
GuiNumberBox<T>::~GuiNumberBox() {
    delete m_slider;
    delete m_textBox;
}

template <class T>
std::string GuiNumberBox<T>::precisionFormat(T roundIncrement) {
    const double increment = double(roundIncrement);
    if (increment == 0.0) {
        return "";
    }
    if (increment > 1.0) {
        return ".0";
    }
    return format(".%d", int(std::ceil(-std::log10(increment))));
}

template <class T>
T GuiNumberBox<T>::roundAndClamp(T v) const {
    if (m_roundIncrement != 0) {
        if constexpr (std::is_integral_v<T>) {
            const double r = std::floor(double(v) / double(m_roundIncrement) + 0.5) * double(m_roundIncrement);
            // The rounded value may leave the int range: clamp before converting.
            constexpr double low = double(std::numeric_limits<T>::min());
            constexpr double high = double(std::numeric_limits<T>::max());
            v = r <= low ? std::numeric_limits<T>::min() : (r >= high ? std::numeric_limits<T>::max() : T(r));
        } else {
            // A float increment such as 0.1f stands for the decimal it was written as; dividing by its
            // binary value instead would put 100.25 a hair below the half it is. Everything below is
            // in double, whatever T is.
            const double increment = decimalIncrement(m_roundIncrement);
            const double steps = double(v) / increment;
            // Halves go up, and a half that the division left a hair below still does. The hair is a
            // fixed fraction of a step: one that grew with the value reached half a step at 500000
            // steps and pushed values lying on the grid to the next step.
            const double nearest = std::floor(steps + 0.5 + roundingTolerance);
            const double rounded = nearest * increment;
            // Next to the largest float the rounding can step past it; such a value stays as it is.
            if (!(std::fabs(rounded) > double(std::numeric_limits<T>::max()))) {
                v = T(rounded);
            }
        }
    }
    if (v < m_min) {
        v = m_min;
    }
    if (!(m_max >= v)) {
        v = m_max;
    }
    return v;
}

template <class T>
std::string GuiNumberBox<T>::textFor(T value) const {
    if constexpr (std::is_integral_v<T>) {
        return format(m_formatString.c_str(), value);
    } else {
        if (std::isnan(value)) {
            return "nan";
        }
        if (std::isinf(value)) {
            return value > 0 ? "inf" : "-inf";
        }
        return format(m_formatString.c_str(), double(value));
    }
}

template <class T>
void GuiNumberBox<T>::updateText() {
    m_oldValue = roundAndClamp(m_value.getValue());
    m_textValue = textFor(m_oldValue);
    fitText();
}

template <class T>
void GuiNumberBox<T>::fitText() {
    // The field keeps its width: a value wider than it is drawn smaller, not cut.
    if (const std::shared_ptr<GuiTheme> t = theme()) {
        m_textBox->setTextSize(fieldTextSize(*t));
    }
}

template <class T>
float GuiNumberBox<T>::fieldTextSize(const GuiTheme& theme) const {
    const GuiTheme::TextBox& look = theme.textBoxStyle();
    const std::shared_ptr<TFont>& font =
        look.contentStyle.font != nullptr ? look.contentStyle.font : theme.defaultTextStyle().font;
    const float size = look.contentStyle.size >= 0.0f ? look.contentStyle.size : theme.defaultTextStyle().size;
    const float room = m_textBox->rect().width() - m_textBox->captionWidth() - look.textPad.topLeft.x -
                       look.textPad.bottomRight.x;
    if (font == nullptr || size <= 0.0f || room <= 0.0f) {
        return -1.0f;
    }
    // The ends of a finite range print the widest values the box shows (the most digits, and the
    // sign); an unbounded box can only go by what it shows now.
    float widest = font->bounds(m_textValue, size).x;
    for (const T end : {m_min, m_max}) {
        if (std::isfinite(double(end))) {
            widest = std::max(widest, font->bounds(textFor(end), size).x);
        }
    }
    if (widest <= room) {
        return -1.0f;
    }
    // In tenths, rounded down: the size stays put while the value moves, and the text stays inside.
    return std::floor(size * room / widest * 10.0f) / 10.0f;
}

template <class T>
void GuiNumberBox<T>::parseText() {
    double parsed = 0.0;
    // "inf", "-inf" and "nan" are shown but not taken back: only text that begins with a number writes.
    const char* text = m_textValue.c_str();
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    const bool numeric = (*text >= '0' && *text <= '9') || *text == '.' || *text == '-' || *text == '+';
    if (numeric && std::sscanf(text, "%lf", &parsed) == 1 && std::isfinite(parsed)) {
        if constexpr (std::is_integral_v<T>) {
            // A typed number beyond the int range writes the nearest int instead of an undefined conversion.
            constexpr double low = double(std::numeric_limits<T>::min());
            constexpr double high = double(std::numeric_limits<T>::max());
            m_value.setValue(parsed <= low ? std::numeric_limits<T>::min()
                                           : (parsed >= high ? std::numeric_limits<T>::max() : T(parsed)));
        } else {
            m_value.setValue(T(parsed));
        }
    }
    updateText();
}

template <class T>
void GuiNumberBox<T>::setCaption(const GuiText& caption) {
    GuiControl::setCaption(caption);
    setRect(m_rect);
}

template <class T>
void GuiNumberBox<T>::setEnabled(bool enabled) {
    m_textBox->setEnabled(enabled);
    if (m_slider != nullptr) {
        m_slider->setEnabled(enabled);
    }
}

template <class T>
void GuiNumberBox<T>::setRect(const Rect2D& r) {
    GuiContainer::setRect(r);
    const float w = r.width();
    const float cw = m_captionWidth;
    if (m_slider != nullptr) {
        m_textBox->setRect(Rect2D::xyxy(cw, 0.0f, cw + 60.0f, 25.0f));
        const float f = m_textBox->rect().x1() + m_unitsWidth;
        m_slider->setRect(Rect2D::xyxy(f, 0.0f, f + std::max(w - f - 2.0f, 5.0f), 25.0f));
    } else {
        m_textBox->setRect(Rect2D::xyxy(cw, 0.0f, w - m_unitsWidth, 25.0f));
    }
    fitText();
}

template <class T>
void GuiNumberBox<T>::findControlUnderMouse(const Vector2& point, GuiControl*& control) {
    if (!m_visible || !m_enabled || !m_clientRect.contains(point)) {
        return;
    }
    const Vector2 inside = point - m_clientRect.min();
    m_textBox->findControlUnderMouse(inside, control);
    if (m_slider != nullptr) {
        m_slider->findControlUnderMouse(inside, control);
    }
}

template <class T>
void GuiNumberBox<T>::render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const {
    if (!m_visible) {
        return;
    }
    const T current = m_value.getValue();
    // NaN never equals itself; compare bit for bit in that case so a NaN value is not re-shown every frame.
    const bool same = current == m_oldValue || (current != current && m_oldValue != m_oldValue);
    if (!same) {
        const_cast<GuiNumberBox*>(this)->updateText();
    }
    theme->pushClientRect(m_clientRect);
    m_textBox->render(renderDevice, theme);
    if (m_slider != nullptr && m_slider->rect().width() > 10.0f) {
        m_slider->render(renderDevice, theme);
    }
    theme->renderLabel(Rect2D::xywh(Vector2(0.0f, 0.0f), m_rect.extent()), m_caption, TFont::ANCHOR_LEFT,
                       TFont::ANCHOR_MIDDLE, m_enabled, false);
    const Rect2D field = m_textBox->rect();
    theme->renderLabel(Rect2D::xywh(field.x1(), field.y0(), m_unitsWidth, field.height()), m_units,
                       TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE, m_enabled, false);
    theme->popClientRect();
}

template class GuiNumberBox<int>;
template class GuiNumberBox<float>;
template class GuiNumberBox<double>;

} // namespace Tarrow
