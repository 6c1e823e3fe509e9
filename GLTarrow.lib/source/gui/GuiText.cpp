// Caption values: elements, icons and the media glyph captions.
#include <GLTarrow/gui/GuiText.h>

#include <GLTarrow/draw/TFont.h>
#include <Tarrow/core/System.h>
#include <Tarrow/math/Color3.h>

namespace Tarrow {

namespace {

// Used for the symbol captions' outline color, and for the play and stop symbols' color.
const Color4 unsetColor(-1.0f, -1.0f, -1.0f, -1.0f);

// Each call loads icon.fnt through TFont::fromFile and makes one element at size 16 with no
// offset.
GuiText symbol(const char* glyph, const Color4& color) {
    const std::shared_ptr<TFont> font = TFont::fromFile(System::findDataFile("icon.fnt"));
    return GuiText(glyph, font, 16.0f, color, unsetColor, Vector2(0.0f, 0.0f));
}

} // namespace

// A null pointer becomes an empty string, which then adds no element at all.
GuiText::GuiText(const char* text) : GuiText(String(text != nullptr ? text : "")) {}

GuiText::GuiText(const String& text) {
    append(text);
}

GuiText::GuiText(const String& text, const std::shared_ptr<TFont>& font, float size, const Color4& color,
                 const Color4& outlineColor, const Vector2& offset) {
    append(text, font, size, color, outlineColor, offset);
}

// An icon caption holds a texture and its source rect and no text elements.
GuiText::GuiText(const IconSet::Icon& icon) : m_iconTexture(icon.texture), m_iconSourceRect(icon.sourceRect) {}

void GuiText::append(const String& text, const std::shared_ptr<TFont>& font, float size, const Color4& color,
                     const Color4& outlineColor, const Vector2& offset) {
    // Empty text adds no element, so a caption never holds blank elements.
    if (text.empty()) {
        return;
    }
    Element& element = nextElement();
    element.text = text;
    element.font = font;
    element.size = size;
    element.color = color;
    element.outlineColor = outlineColor;
    element.offset = offset;
}

GuiText::Element& GuiText::nextElement() {
    m_elements.append(Element());
    return m_elements.last();
}

// One element is returned as is; zero or several are joined, and zero gives an empty string.
String GuiText::text() const {
    if (m_elements.size() == 1) {
        return m_elements[0].text;
    }
    String joined;
    for (int i = 0; i < m_elements.size(); ++i) {
        joined += m_elements[i].text;
    }
    return joined;
}

GuiText GuiText::playSymbol() {
    return symbol("4", unsetColor);
}

GuiText GuiText::recordSymbol() {
    // Drawn in half-intensity red with full alpha.
    return symbol("=", Color4(Color3::red() * 0.5f, 1.0f));
}

GuiText GuiText::stopSymbol() {
    return symbol("<", unsetColor);
}

} // namespace Tarrow
