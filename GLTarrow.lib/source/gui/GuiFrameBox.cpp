// The frame editor: its labels and text box, and the text form of a frame written and read back.
#include <GLTarrow/gui/GuiFrameBox.h>

#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiTextBox.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/TextInput.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/scalarMath.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

/** The degree sign of the text form: the Latin-1 ordinal indicator, which the GUI fonts draw as a small raised o. */
constexpr char degreeByte = char(0xBA);

/** The tokenizer knows no byte above 127: the optional degree signs are read as blanks. */
std::string withoutDegreeSigns(std::string text) {
    for (char& c : text) {
        if (c == degreeByte) {
            c = ' ';
        }
    }
    return text;
}

float readFiniteNumber(TextInput& input) {
    const double value = input.readNumber();
    if (!std::isfinite(value)) {
        // An infinite or NaN position or angle would poison the frame: the text does not parse.
        throw std::string("not a finite number");
    }
    return float(value);
}

/** The frame box's text field: its events name the frame box. */
class FrameTextBox : public GuiTextBox {
public:
    FrameTextBox(GuiFrameBox* owner, const Pointer<std::string>& value, GuiTheme::TextBoxStyle style)
        : GuiTextBox(owner, "xyz", value, GuiTextBox::DELAYED_UPDATE, style) {
        m_eventSource = owner;
    }
};

} // namespace

GuiFrameBox::GuiFrameBox(GuiContainer* parent, const Pointer<CoordinateFrame>& value, bool allowRoll,
                         GuiTheme::TextBoxStyle style)
    : GuiContainer(parent, GuiText()), m_value(value), m_allowRoll(allowRoll) {
    const std::shared_ptr<TFont> greek = TFont::fromFile(System::findDataFile("greek.fnt"));

    // Greek q is theta: the angles, each followed by the axis it turns about, set a little lower.
    // Every symbol is placed by the fonts' advances (the axis letters, in the theme's font at size
    // 9, are given 5 pixels): laid out as two lines of letters and blanks, the axis letters drifted
    // onto the thetas.
    const float thetaAdvance = greek->bounds("q", 12.0f).x;
    const float letterAdvance = 5.0f;
    const char* axes = allowRoll ? "yxz" : "yx";
    float x = 19.0f;
    for (int k = 0; axes[k] != '\0'; ++k) {
        if (k > 0) {
            x += letterAdvance + 2.0f;
        }
        GuiLabel* angle = new GuiLabel(this, GuiText("q", greek, 12.0f), TFont::ANCHOR_LEFT, TFont::ANCHOR_BASELINE);
        angle->setRect(Rect2D::xywh(x, 2.0f, thetaAdvance + 1.0f, 15.0f));
        // The letter overlaps the theta's right side bearing by a pixel.
        x += thetaAdvance - 1.0f;
        GuiLabel* axis = new GuiLabel(this, GuiText(String(1, axes[k]), nullptr, 9.0f), TFont::ANCHOR_LEFT,
                                      TFont::ANCHOR_BASELINE);
        axis->setRect(Rect2D::xywh(x, 10.0f, letterAdvance + 1.0f, 9.0f));
        m_labels.append(angle);
        m_labels.append(axis);
    }
    const float symbolsEnd = x + letterAdvance;

    m_textBox = new FrameTextBox(this, Pointer<std::string>(this, &GuiFrameBox::frameText, &GuiFrameBox::setFrameText),
                                 style);
    // The caption holds "xyz" and the symbols, with a little room before the field.
    m_textBox->setCaptionWidth(std::max(allowRoll ? 50.0f : 38.0f, std::ceil(symbolsEnd) + 2.0f));
}

GuiFrameBox::~GuiFrameBox() {
    for (int i = 0; i < m_labels.size(); ++i) {
        delete m_labels[i];
    }
    delete m_textBox;
}

void GuiFrameBox::setEnabled(bool enabled) {
    m_textBox->setEnabled(enabled);
}

void GuiFrameBox::setRect(const Rect2D& r) {
    GuiContainer::setRect(r);
    if (m_textBox != nullptr) {
        m_textBox->setRect(Rect2D::xyxy(m_captionWidth, 0.0f, m_captionWidth + r.width(), 25.0f));
    }
}

void GuiFrameBox::findControlUnderMouse(const Vector2& point, GuiControl*& control) {
    if (!m_visible || !m_enabled || !m_clientRect.contains(point)) {
        return;
    }
    m_textBox->findControlUnderMouse(point - m_clientRect.min(), control);
}

void GuiFrameBox::render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const {
    if (!m_visible) {
        return;
    }
    theme->pushClientRect(m_clientRect);
    for (int i = 0; i < m_labels.size(); ++i) {
        m_labels[i]->render(renderDevice, theme);
    }
    m_textBox->render(renderDevice, theme);
    theme->popClientRect();
}

std::string GuiFrameBox::frameText() const {
    float x, y, z, yaw, pitch, roll;
    m_value.getValue().toXYZYPRDegrees(x, y, z, yaw, pitch, roll);
    // What shows as zero is zero: no "-0.0" for a tiny negative angle or position.
    for (float* v : {&x, &y, &z, &yaw, &pitch, &roll}) {
        if (std::fabs(*v) < 0.05f) {
            *v = 0.0f;
        }
    }
    std::string text = format("(% 5.1f, % 5.1f, % 5.1f), % 5.1f", x, y, z, yaw) + degreeByte +
                       format(", % 5.1f", pitch) + degreeByte;
    if (m_allowRoll && !fuzzyEq(roll, 0.0f)) {
        text += format(", % 5.1f", roll) + degreeByte;
    }
    return text;
}

void GuiFrameBox::setFrameText(const std::string& text) {
    float x = 0.0f, y = 0.0f, z = 0.0f, yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    try {
        TextInput input(TextInput::FROM_STRING, withoutDegreeSigns(text));
        const Token first = input.peek();
        if (first.type() != Token::SYMBOL || first.string() != "CFrame") {
            input.readSymbol("(");
            x = readFiniteNumber(input);
            input.readSymbol(",");
            y = readFiniteNumber(input);
            input.readSymbol(",");
            z = readFiniteNumber(input);
            input.readSymbol(")");
            input.readSymbol(",");
            yaw = readFiniteNumber(input);
            if (input.hasMore()) {
                input.readSymbol(",");
                pitch = readFiniteNumber(input);
                if (input.hasMore()) {
                    input.readSymbol(",");
                    roll = readFiniteNumber(input);
                }
            }
        } else {
            input.read();
            input.readSymbol("::");
            const Token name = input.read();
            if (name.string() != "fromXYZYPRDegrees") {
                throw std::string("expected fromXYZYPRDegrees");
            }
            input.readSymbol("(");
            x = readFiniteNumber(input);
            input.readSymbol(",");
            y = readFiniteNumber(input);
            input.readSymbol(",");
            z = readFiniteNumber(input);
            input.readSymbol(",");
            yaw = readFiniteNumber(input);
            input.readSymbol(",");
            pitch = readFiniteNumber(input);
            if (input.hasMore() && input.peek().type() == Token::SYMBOL && input.peek().string() == ",") {
                input.readSymbol(",");
                roll = readFiniteNumber(input);
            }
        }
    } catch (const TextInput::TokenException&) {
        return;
    } catch (const std::string&) {
        // A byte that starts no token, or a number that is not finite.
        return;
    }
    m_value.setValue(CoordinateFrame::fromXYZYPRDegrees(x, y, z, yaw, pitch, m_allowRoll ? roll : 0.0f));
}

} // namespace Tarrow
