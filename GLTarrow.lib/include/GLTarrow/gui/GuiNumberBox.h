// A number editor: caption, text field, units and optionally a slider, all bound to one value.
#pragma once

#include <GLTarrow/gui/GuiContainer.h>
#include <GLTarrow/gui/GuiSlider.h>
#include <GLTarrow/gui/GuiTextBox.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <Tarrow/core/Pointer.h>

#include <string>

namespace Tarrow {

/**
 T is int, float or double. The field shows the value rounded to the increment and clamped to
 [min, max] in a fixed format; a commit writes what was typed (truncated for int) without rounding
 or clamping, and the field then shows it rounded and clamped. Making the box pulls the bound value
 into its range. Events of the slider and the field name the number box; the box fires nothing.
*/
template <class T>
class GuiNumberBox : public GuiContainer {
public:
    /** The text field: commits, then parses what was typed into the number box's value. */
    class MyTextBox : public GuiTextBox {
    public:
        MyTextBox(GuiNumberBox* owner, const Pointer<std::string>& value, GuiTheme::TextBoxStyle style);
        void commit() override;

    private:
        GuiNumberBox* m_owner;
    };

    GuiNumberBox(GuiContainer* parent, const GuiText& caption, const Pointer<T>& value, const GuiText& units,
                 GuiTheme::SliderScale scale, T min, T max, T roundIncrement,
                 GuiTheme::TextBoxStyle style = GuiTheme::TextBoxStyle::NORMAL);
    ~GuiNumberBox() override;

    void setCaption(const GuiText& caption) override;
    /** Enables the field and the slider; the caption keeps the box's own look. */
    void setEnabled(bool enabled) override;
    void setRect(const Rect2D& r) override;
    void findControlUnderMouse(const Vector2& point, GuiControl*& control) override;
    /** Refreshes the text when the value changed since it was last shown. */
    void render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const override;

    /** "." and a digit count for the increment: empty for 0, ".0" above 1, else ceil(-log10(increment)) digits. */
    static std::string precisionFormat(T roundIncrement);
    /** Rounds to the increment (halves up), then clamps; a float or double that is not a number becomes max. */
    T roundAndClamp(T value) const;
    /**
     The text size at which the field holds the widest value the box shows (its range's ends, or
     what it shows now), or -1 when the skin's size already does.
    */
    float fieldTextSize(const GuiTheme& theme) const;

    const std::string& formatString() const { return m_formatString; }
    /** What the text field shows. */
    const std::string& text() const { return m_textValue; }
    T minValue() const { return m_min; }
    T maxValue() const { return m_max; }
    GuiSlider<T>* slider() const { return m_slider; }
    MyTextBox* textBox() const { return m_textBox; }
    const GuiText& units() const { return m_units; }
    float unitsWidth() const { return m_unitsWidth; }
    /** The room kept right of the field for the units; a box without units can give it to the field. */
    void setUnitsWidth(float width) {
        m_unitsWidth = width;
        setRect(m_rect);
    }

private:
    /** The value as the field prints it: the format, or "inf", "-inf" and "nan". */
    std::string textFor(T value) const;
    void updateText();
    /** Gives the field the text size of fieldTextSize (once the box has a theme). */
    void fitText();
    void parseText();

    Pointer<T> m_value;
    T m_oldValue{};
    std::string m_textValue;
    std::string m_formatString;
    T m_roundIncrement;
    T m_min;
    T m_max;
    GuiSlider<T>* m_slider = nullptr;
    MyTextBox* m_textBox = nullptr;
    GuiText m_units;
    float m_unitsWidth = 22.0f;
};

extern template class GuiNumberBox<int>;
extern template class GuiNumberBox<float>;
extern template class GuiNumberBox<double>;

} // namespace Tarrow
