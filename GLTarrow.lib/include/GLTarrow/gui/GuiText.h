// Captions and labels of the GUI: a run of styled text pieces, or one icon cut from a texture.
#pragma once

#include <GLTarrow/gui/IconSet.h>
#include <Tarrow/core/SmallArray.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector2.h>

#include <memory>

namespace Tarrow {

class TFont;
class Texture;

/**
 A plain value: it neither draws nor measures itself (the theme does both). Every style field of
 an element may be unset (null font, negative size, negative alpha); the theme then falls back to
 the control's style and after that to its own default. Most captions have one element, which
 lives inside the object, so copying a caption allocates nothing beyond its string.
*/
class GuiText {
public:
    /** One styled piece of text. */
    class Element {
    public:
        String text;
        std::shared_ptr<TFont> font;
        /** Pixels; negative: unset. */
        float size = -1.0f;
        /** A negative alpha: unset. */
        Color4 color = Color4(-1.0f, -1.0f, -1.0f, -1.0f);
        Color4 outlineColor = Color4(-1.0f, -1.0f, -1.0f, -1.0f);
        /** Kept with the piece; the drawing code places pieces without it. */
        Vector2 offset = Vector2(0.0f, 0.0f);
    };

    GuiText() = default;

    /** One unstyled element, or none for the empty text; the implicit conversion of plain captions. */
    GuiText(const char* text);
    GuiText(const String& text);

    /** One element with these overrides (pass null, -1 and unset colours for none). */
    GuiText(const String& text, const std::shared_ptr<TFont>& font, float size = -1.0f,
            const Color4& color = Color4(-1.0f, -1.0f, -1.0f, -1.0f),
            const Color4& outlineColor = Color4(-1.0f, -1.0f, -1.0f, -1.0f), const Vector2& offset = Vector2(0.0f, 0.0f));

    /** An icon: no elements, the icon's texture and source rectangle. */
    GuiText(const IconSet::Icon& icon);

    /** Adds an element; an empty text adds nothing. */
    void append(const String& text, const std::shared_ptr<TFont>& font = nullptr, float size = -1.0f,
                const Color4& color = Color4(-1.0f, -1.0f, -1.0f, -1.0f),
                const Color4& outlineColor = Color4(-1.0f, -1.0f, -1.0f, -1.0f),
                const Vector2& offset = Vector2(0.0f, 0.0f));

    /** A new, default element at the end. */
    Element& nextElement();

    int numElements() const { return m_elements.size(); }
    const Element& element(int i) const { return m_elements[i]; }
    Element& element(int i) { return m_elements[i]; }

    /** The single element's text, or every element's text joined in order. */
    String text() const;

    bool isIcon() const { return m_iconTexture != nullptr; }
    const std::shared_ptr<Texture>& iconTexture() const { return m_iconTexture; }
    /** The icon's pixels in its texture; empty for text. */
    const Rect2D& iconSourceRect() const { return m_iconSourceRect; }

    // Glyph captions of "icon.fnt" at size 16 for media-style buttons. Throw FileNotFound when the
    // font file is missing.
    static GuiText playSymbol();
    static GuiText recordSymbol();
    static GuiText stopSymbol();

private:
    SmallArray<Element, 1> m_elements;
    std::shared_ptr<Texture> m_iconTexture;
    Rect2D m_iconSourceRect;
};

} // namespace Tarrow
