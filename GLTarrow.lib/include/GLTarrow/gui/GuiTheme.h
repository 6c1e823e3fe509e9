// The look of every GUI window and control, read from a skin file: style records that cut control
// images out of one atlas texture, and the text styles the controls fall back to.
#pragma once

#include <GLTarrow/draw/TFont.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector2.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace Tarrow {

class Any;
class BinaryInput;
class GuiText;
class Image;
class RenderDevice;
class Texture;

/**
 A skin file (".gtm") is stored in BinaryInput's compressed form: a 32-bit little-endian length of
 the payload, then one zlib stream. The payload, little-endian: a header string and an int32
 format version (both read and ignored), the theme text (a string of Any text), and to the end a
 complete image file, the atlas. A string is an int32 length and that many bytes, of which the
 text before the first NUL counts.

 Source rectangles are atlas pixels, x along a row and y down across rows; an offset moves a
 source rectangle onto the same image in another state (pressed, focused, disabled). A theme never
 changes after it is read. Reading needs no OpenGL context: the atlas texture is made on first
 use, on the thread that owns the context.
*/
class GuiTheme : public ReferenceCountedObject {
public:
    /** Indices into the window records; callers may pass them as integers. */
    enum class WindowStyle : int32_t {
        /** Skin key "window". */
        NORMAL = 0,
        /** "toolWindow": a smaller title. */
        TOOL = 1,
        /** "dialogWindow". */
        DIALOG = 2,
        /** "drawer". */
        DRAWER = 3,
        /** "menu". */
        MENU = 4,
        /** Not read from the skin: a copy of the menu style. */
        PANEL = 5,
        /** A window without frame. */
        NONE = 6
    };
    static constexpr int windowStyleCount = 7;

    enum class ButtonStyle : int32_t {
        /** "button". */
        NORMAL = 0,
        /** "toolButton". */
        TOOL = 1,
        /** No image, only the caption. */
        NONE = 2
    };
    static constexpr int buttonStyleCount = 3;

    enum class PaneStyle : int32_t {
        /** "simplePane". */
        SIMPLE = 0,
        /** "ornatePane". */
        ORNATE = 1,
        /** No frame. */
        NONE = 2
    };
    static constexpr int paneStyleCount = 3;

    enum class TextBoxStyle : int32_t { NORMAL = 0, NO_BACKGROUND = 1 };
    /** How a number box moves its slider; NO_SLIDER leaves only the text field. */
    enum class SliderScale : int32_t { NO_SLIDER = 0, LINEAR_SLIDER = 1, LOG_SLIDER = 2 };

    /** NORMAL: a box and the caption; BUTTON and TOOL: a push or tool button that stays down while on. */
    enum class CheckBoxStyle : int32_t { NORMAL = 0, BUTTON = 1, TOOL = 2 };
    enum class RadioButtonStyle : int32_t { NORMAL = 0, BUTTON = 1, TOOL = 2 };

    /** Receives the quads of skin pieces: a vertex rectangle and the atlas rectangle drawn into it. */
    class QuadSink {
    public:
        virtual ~QuadSink() = default;
        virtual void quad(const Rect2D& vertex, const Rect2D& source) = 0;
    };

    /** One queued string, drawn after the skin quads of its segment. */
    class Text {
    public:
        Vector2 position;
        String text;
        TFont::HorizontalAnchor xAlign = TFont::ANCHOR_LEFT;
        TFont::VerticalAnchor yAlign = TFont::ANCHOR_TOP;
        float size = 0.0f;
        Color4 color;
        Color4 outlineColor;
        /** Infinity: one line. */
        float wrapWidth = 0.0f;
    };

    /** One queued icon, drawn at its pixel size. */
    class Image {
    public:
        Vector2 position;
        Rect2D srcRect;
        TFont::HorizontalAnchor xAlign = TFont::ANCHOR_LEFT;
        TFont::VerticalAnchor yAlign = TFont::ANCHOR_TOP;
    };

    /** Fallback text values; a null font, a negative size and a negative alpha are unset. */
    class TextStyle {
    public:
        std::shared_ptr<TFont> font;
        Color4 color = Color4(-1.0f, -1.0f, -1.0f, -1.0f);
        Color4 outlineColor = Color4(-1.0f, -1.0f, -1.0f, -1.0f);
        float size = -1.0f;

        /** Overrides the fields the record gives ("face", "size", "color", "outlineColor"). */
        void deserialize(const Any& any);
    };

    /** A source image stretched or tiled over a rectangle. */
    class Fill {
    public:
        enum Mode : int32_t { TILE = 0, STRETCH = 1 };
        Mode hmode = STRETCH;
        Mode vmode = STRETCH;
        Rect2D source;

        void deserialize(const Any& any);

        /** The quads that cover bounds, each source moved by offset (which selects a state image). */
        void render(QuadSink& sink, const Rect2D& bounds, const Vector2& offset) const;
        void render(RenderDevice* rd, const Rect2D& bounds, const Vector2& offset) const;
    };

    /** Ends at their own size, the middle filled. */
    class StretchRectH {
    public:
        Rect2D left;
        Fill center;
        Rect2D right;

        void deserialize(const Any& any);

        /** The quads that cover bounds, each source moved by offset (which selects a state image). */
        void render(QuadSink& sink, const Rect2D& bounds, const Vector2& offset) const;
        void render(RenderDevice* rd, const Rect2D& bounds, const Vector2& offset) const;
    };

    class StretchRectV {
    public:
        Rect2D top;
        Fill center;
        Rect2D bottom;

        void deserialize(const Any& any);

        /** The quads that cover bounds, each source moved by offset (which selects a state image). */
        void render(QuadSink& sink, const Rect2D& bounds, const Vector2& offset) const;
        void render(RenderDevice* rd, const Rect2D& bounds, const Vector2& offset) const;
    };

    /** Nine pieces: rows of heights from the left pieces, columns of widths from the top row. */
    class StretchRectHV {
    public:
        StretchRectH top;
        Fill centerLeft;
        Fill centerCenter;
        Fill centerRight;
        StretchRectH bottom;

        void deserialize(const Any& any);

        /** The quads that cover bounds, each source moved by offset (which selects a state image). */
        void render(QuadSink& sink, const Rect2D& bounds, const Vector2& offset) const;
        void render(RenderDevice* rd, const Rect2D& bounds, const Vector2& offset) const;
    };

    /** Distances from the left and top, and from the right and bottom. */
    class Pad {
    public:
        Vector2 topLeft = Vector2(0.0f, 0.0f);
        Vector2 bottomRight = Vector2(0.0f, 0.0f);

        void deserialize(const Any& any);
    };

    class Button {
    public:
        class Pair {
        public:
            Vector2 down = Vector2(0.0f, 0.0f);
            Vector2 up = Vector2(0.0f, 0.0f);
            void deserialize(const Any& any);
        };
        class Focus {
        public:
            Pair focused;
            Pair defocused;
            void deserialize(const Any& any);
        };

        StretchRectHV base;
        Vector2 textOffset = Vector2(0.0f, 0.0f);
        TextStyle textStyle;
        TextStyle disabledTextStyle;
        Focus enabled;
        Pair disabled;

        void deserialize(const Any& any);
    };

    /** Check boxes and radio buttons: six box images, checked and unchecked per state. */
    class Checkable {
    public:
        class Pair {
        public:
            Rect2D checked;
            Rect2D unchecked;
            void deserialize(const Any& any);
        };
        class Focus {
        public:
            Pair focused;
            Pair defocused;
            void deserialize(const Any& any);
        };

        Focus enabled;
        Pair disabled;
        Vector2 textOffset = Vector2(0.0f, 0.0f);
        TextStyle textStyle;
        TextStyle disabledTextStyle;

        void deserialize(const Any& any);
    };

    class Window {
    public:
        StretchRectHV base;
        /** How far the image reaches outside the window rectangle (shadows). */
        Pad borderPad;
        /** The frame; topLeft.y is the title height. */
        Pad borderThickness;
        /** The skin's clientPad plus borderThickness: the client area's distance from the rectangle. */
        Pad netClientPad;
        Vector2 focused = Vector2(0.0f, 0.0f);
        Vector2 defocused = Vector2(0.0f, 0.0f);
        TextStyle textStyle;
        TextStyle defocusedTextStyle;

        void deserialize(const Any& any);

        /** The frame over the bounds grown by borderPad, in the focused or defocused state. */
        void render(QuadSink& sink, const Rect2D& bounds, bool focused) const;
    };

    /** The close button of a window title. */
    class WindowButton {
    public:
        Rect2D base;
        Vector2 focusedUp = Vector2(0.0f, 0.0f);
        Vector2 focusedDown = Vector2(0.0f, 0.0f);
        Vector2 defocused = Vector2(0.0f, 0.0f);
        Vector2 windowDefocused = Vector2(0.0f, 0.0f);

        void deserialize(const Any& any);
    };

    class Pane {
    public:
        TextStyle textStyle;
        TextStyle disabledTextStyle;
        StretchRectHV frame;
        Pad clientPad;

        void deserialize(const Any& any);
    };

    class HSlider {
    public:
        class Bar {
        public:
            StretchRectH base;
            Vector2 enabled = Vector2(0.0f, 0.0f);
            Vector2 disabled = Vector2(0.0f, 0.0f);
            void deserialize(const Any& any);
        };
        class Thumb {
        public:
            class Focus {
            public:
                Vector2 focused = Vector2(0.0f, 0.0f);
                Vector2 defocused = Vector2(0.0f, 0.0f);
                void deserialize(const Any& any);
            };
            Rect2D base;
            Focus enabled;
            Vector2 disabled = Vector2(0.0f, 0.0f);
            void deserialize(const Any& any);
        };

        Bar bar;
        Thumb thumb;
        TextStyle textStyle;
        TextStyle disabledTextStyle;

        void deserialize(const Any& any);
    };

    class VScrollBar {
    public:
        class Focus {
        public:
            Vector2 focused = Vector2(0.0f, 0.0f);
            Vector2 defocused = Vector2(0.0f, 0.0f);
            void deserialize(const Any& any);
        };
        class Bar {
        public:
            StretchRectV base;
            void deserialize(const Any& any);
        };
        class Thumb {
        public:
            StretchRectV base;
            Focus thumbEnabled;
            void deserialize(const Any& any);
        };

        Rect2D topButton;
        Rect2D bottomButton;
        Bar bar;
        Thumb thumb;
        Focus enabled;
        TextStyle textStyle;
        TextStyle disabledTextStyle;
        /** The height of topButton: the thickness of both scroll bars of a scroll pane. */
        float width = 0.0f;

        void deserialize(const Any& any);
    };

    class HScrollBar {
    public:
        class Focus {
        public:
            Vector2 focused = Vector2(0.0f, 0.0f);
            Vector2 defocused = Vector2(0.0f, 0.0f);
            void deserialize(const Any& any);
        };
        class Bar {
        public:
            StretchRectH base;
            void deserialize(const Any& any);
        };
        class Thumb {
        public:
            StretchRectH base;
            Focus thumbEnabled;
            void deserialize(const Any& any);
        };

        Rect2D leftButton;
        Rect2D rightButton;
        Bar bar;
        Thumb thumb;
        Focus enabled;
        TextStyle textStyle;
        TextStyle disabledTextStyle;

        void deserialize(const Any& any);
    };

    class TextBox {
    public:
        class Focus {
        public:
            Vector2 focused = Vector2(0.0f, 0.0f);
            Vector2 defocused = Vector2(0.0f, 0.0f);
            void deserialize(const Any& any);
        };

        StretchRectHV base;
        Pad textPad;
        TextStyle textStyle;
        TextStyle disabledTextStyle;
        /** The style of the text being edited. */
        TextStyle contentStyle;
        Focus enabled;
        Vector2 disabled = Vector2(0.0f, 0.0f);
        /** Half the height of base.top.left: the content inset of a scroll pane. */
        float inset = 0.0f;

        void deserialize(const Any& any);
    };

    /** The frame of texture and function views. */
    class Canvas {
    public:
        StretchRectHV base;
        Pad pad;
        TextStyle textStyle;
        TextStyle disabledTextStyle;
        TextBox::Focus enabled;
        Vector2 disabled = Vector2(0.0f, 0.0f);

        void deserialize(const Any& any);
    };

    class DropDownList {
    public:
        class Pair {
        public:
            Vector2 down = Vector2(0.0f, 0.0f);
            Vector2 up = Vector2(0.0f, 0.0f);
            void deserialize(const Any& any);
        };
        class Focus {
        public:
            Pair focused;
            Vector2 defocused = Vector2(0.0f, 0.0f);
            void deserialize(const Any& any);
        };

        StretchRectH base;
        Pad textPad;
        Focus enabled;
        Vector2 disabled = Vector2(0.0f, 0.0f);
        TextStyle textStyle;
        TextStyle disabledTextStyle;

        void deserialize(const Any& any);
    };

    ~GuiTheme() override;

    /**
     The theme of the skin file, shared while any holder keeps it (the cache holds it weakly, by
     the name exactly as given). On a miss a null fallbackFont becomes the data file "arial.fnt".
     The result becomes lastThemeLoaded(). Throws FileNotFound for a missing skin file, and
     ParseError (naming the skin file) or Image::Error for bad content; nothing is cached then.
    */
    static std::shared_ptr<GuiTheme> fromFile(const String& filename, const std::shared_ptr<TFont>& fallbackFont = nullptr,
                                              float fallbackSize = 11.0f,
                                              const Color4& fallbackColor = Color4(0.0f, 0.0f, 0.0f, 1.0f),
                                              const Color4& fallbackOutlineColor = Color4(0.0f, 0.0f, 0.0f, 0.0f));

    /**
     Reads a theme from a skin file's decompressed payload without the cache; filename names it in
     errors and resolves font faces relative to it.
    */
    static std::shared_ptr<GuiTheme> fromBinaryInput(const String& filename, BinaryInput& payload,
                                                     const std::shared_ptr<TFont>& fallbackFont, float fallbackSize,
                                                     const Color4& fallbackColor, const Color4& fallbackOutlineColor);

    /** The theme most recently returned by fromFile, while it lives. */
    static std::shared_ptr<GuiTheme> lastThemeLoaded();

    /** Drops every cache entry; the themes live on with their holders. */
    static void clearCache();

    /** Live entries in the cache. */
    static int cacheSize();

    const String& filename() const { return m_filename; }

    /** The atlas, made on first use (needs the OpenGL context). */
    std::shared_ptr<Texture> texture() const;

    int atlasWidth() const { return m_atlasWidth; }
    int atlasHeight() const { return m_atlasHeight; }

    /** Scales atlas pixels to texture coordinates: 16 floats, row-major. */
    const float* textureMatrix() const { return m_textureMatrix; }

    /** True when the skin asks for close buttons at the left of the title ("windowButtonStyle" "osx"). */
    bool osxWindowButtons() const { return m_osxWindowButtons; }

    const TextStyle& defaultTextStyle() const { return m_defaultTextStyle; }
    const TextStyle& defaultDisabledTextStyle() const { return m_defaultDisabledTextStyle; }

    /** Thickness of the scroll bars of a scroll pane. */
    float scrollBarWidth() const { return m_vScrollBar.width; }
    /** Content inset of a scroll pane. */
    float textBoxInset() const { return m_textBox.inset; }

    const Checkable& checkBoxStyle() const { return m_checkBox; }
    const Checkable& radioButtonStyle() const { return m_radioButton; }
    const Button& buttonStyle(ButtonStyle style) const { return m_button[int(style)]; }
    const Window& windowStyle(WindowStyle style) const { return m_window[int(style)]; }
    const HSlider& horizontalSliderStyle() const { return m_hSlider; }
    const VScrollBar& verticalScrollBarStyle() const { return m_vScrollBar; }
    const HScrollBar& horizontalScrollBarStyle() const { return m_hScrollBar; }
    const Pane& paneStyle(PaneStyle style) const { return m_pane[int(style)]; }
    const WindowButton& closeButtonStyle() const { return m_closeButton; }
    const TextBox& textBoxStyle() const { return m_textBox; }
    const Canvas& canvasStyle() const { return m_canvas; }
    const DropDownList& dropDownListStyle() const { return m_dropDownList; }
    const StretchRectHV& selectionStyle() const { return m_selection; }

    // ---- Drawing session ------------------------------------------------------------------------
    // One window is one batch: skin quads of the atlas go into one open quad primitive; texts and
    // icons are queued and drawn after the quads of their segment, grouped by font and texture. A
    // segment ends where clipping or ownership of the device changes.

    /** Opens the batch on the device (2-D, blending, the atlas on unit 0, the quad primitive). */
    void beginRendering(RenderDevice* rd);
    /** Draws what is queued and closes the batch. */
    void endRendering();
    /** Draws what is queued and hands the device over for raw drawing inside a pushed state. */
    void pauseRendering();
    /** Takes the device back after pauseRendering. */
    void resumeRendering();
    /** Clips to r (in the current coordinates) and makes its corner the origin. */
    void pushClientRect(const Rect2D& r);
    void popClientRect();
    bool inRendering() const { return m_inRendering; }

    /**
     Queues the first element of a text (or its icon), each unset field taken from the control's
     style and then from the theme's default style.
    */
    void addDelayedText(const GuiText& text, const TextStyle& style, const Vector2& position,
                        TFont::HorizontalAnchor xAlign, TFont::VerticalAnchor yAlign,
                        float wrapWidth = std::numeric_limits<float>::infinity());
    /** Queues a string; unset values (null font, negative or NaN size, negative alpha) take the default style. */
    void addDelayedText(std::shared_ptr<TFont> font, const String& text, const Vector2& position, float size,
                        const Color4& color, const Color4& outlineColor, TFont::HorizontalAnchor xAlign,
                        TFont::VerticalAnchor yAlign, float wrapWidth = std::numeric_limits<float>::infinity());
    void addDelayedImage(const std::shared_ptr<Texture>& texture, const Rect2D& source, const Vector2& position,
                         TFont::HorizontalAnchor xAlign, TFont::VerticalAnchor yAlign);
    void drawDelayedText();
    void drawDelayedImages();

    /** Texts queued for a font and not drawn yet, in queue order (for inspection). */
    Array<Text> delayedTexts(const std::shared_ptr<TFont>& font) const;
    /** Images queued for a texture and not drawn yet. */
    Array<Image> delayedImages(const std::shared_ptr<Texture>& texture) const;
    int64_t delayedTextCount() const { return m_delayedTextCount; }
    int64_t delayedImageCount() const { return m_delayedImageCount; }

    /** One skin quad into the open primitive: vertex rectangle and atlas rectangle. */
    void drawRect(const Rect2D& vertex, const Rect2D& source);

    // ---- Control looks (between beginRendering and endRendering) ------------------------------

    void renderButton(const Rect2D& bounds, bool enabled, bool focused, bool pushed, const GuiText& caption,
                      ButtonStyle style);
    void renderButtonBorder(const Rect2D& bounds, bool focused, ButtonStyle style);
    void renderCheckBox(const Rect2D& bounds, bool enabled, bool focused, bool checked, const GuiText& caption);
    void renderRadioButton(const Rect2D& bounds, bool enabled, bool focused, bool checked, const GuiText& caption);
    void renderWindow(const Rect2D& bounds, bool focused, bool hasCloseButton, bool closeButtonPushed,
                      bool closeButtonFocused, const GuiText& caption, WindowStyle style);
    void renderPane(const Rect2D& bounds, const GuiText& caption, PaneStyle style);
    void renderHorizontalSlider(const Rect2D& bounds, float position, bool enabled, bool focused, const GuiText& caption,
                                float captionWidth);
    void renderHorizontalScrollBar(const Rect2D& bounds, float position, float scale, bool focused);
    void renderVerticalScrollBar(const Rect2D& bounds, float position, float scale, bool focused);
    /** Fails an assertion for a text of more than one element. */
    void renderTextBox(const Rect2D& bounds, bool enabled, bool focused, const GuiText& caption, float captionWidth,
                       const GuiText& text, const GuiText& cursor, int cursorPosition, TextBoxStyle style);
    void renderTextBoxBorder(const Rect2D& bounds, bool enabled, bool focused);
    void renderDropDownList(const Rect2D& bounds, bool enabled, bool focused, bool pushed, const GuiText& content,
                            const GuiText& caption, float captionWidth);
    void renderCanvas(const Rect2D& bounds, bool enabled, bool focused, const GuiText& caption, float captionHeight);
    void renderSelection(const Rect2D& bounds);
    void renderLabel(const Rect2D& bounds, const GuiText& text, TFont::HorizontalAnchor xAlign,
                     TFont::VerticalAnchor yAlign, bool enabled, bool wordWrap);

    // ---- Layout geometry (pure; callable at any time) -----------------------------------------

    /** The caption's extent: its icon's size, or its first element measured in both default styles. */
    Vector2 textBounds(const GuiText& caption) const;
    Vector2 minButtonSize(const GuiText& caption, ButtonStyle style) const;
    Rect2D windowToClientBounds(const Rect2D& bounds, WindowStyle style) const;
    Rect2D clientToWindowBounds(const Rect2D& bounds, WindowStyle style) const;
    Rect2D windowToTitleBounds(const Rect2D& bounds, WindowStyle style) const;
    Rect2D windowToCloseButtonBounds(const Rect2D& bounds, WindowStyle style) const;
    Rect2D paneToClientBounds(const Rect2D& bounds, const GuiText& caption, PaneStyle style) const;
    Rect2D clientToPaneBounds(const Rect2D& bounds, const GuiText& caption, PaneStyle style) const;
    Rect2D canvasToClientBounds(const Rect2D& bounds, float captionHeight) const;
    Rect2D dropDownListToClickBounds(const Rect2D& bounds, float captionWidth) const;
    Rect2D textBoxToClickBounds(const Rect2D& bounds, float captionWidth) const;
    /**
     Where a press toggles a check box or radio button of the NORMAL look: the box as it is drawn
     (vertically centred at the left edge) together with the caption beside it, so that no part of what
     the user sees is dead.
    */
    Rect2D checkBoxToClickBounds(const Rect2D& bounds, const GuiText& caption) const;
    Rect2D radioButtonToClickBounds(const Rect2D& bounds, const GuiText& caption) const;
    Rect2D horizontalSliderToSliderBounds(const Rect2D& bounds, float captionWidth) const;
    Rect2D horizontalSliderToTrackBounds(const Rect2D& bounds, float captionWidth) const;
    /** Positions outside 0..1 (and NaN) are clamped. */
    Rect2D horizontalSliderToThumbBounds(const Rect2D& bounds, float position, float captionWidth) const;
    Rect2D horizontalScrollBarToBarBounds(const Rect2D& bounds) const;
    /** The thumb covers 1 / (scale + 1) of the bar and is at least 20 pixels long (never longer than the bar). */
    Rect2D horizontalScrollBarToThumbBounds(const Rect2D& barBounds, float position, float scale) const;
    Rect2D verticalScrollBarToBarBounds(const Rect2D& bounds) const;
    Rect2D verticalScrollBarToThumbBounds(const Rect2D& barBounds, float position, float scale) const;

private:
    GuiTheme(const String& filename, const std::shared_ptr<TFont>& fallbackFont, float fallbackSize,
             const Color4& fallbackColor, const Color4& fallbackOutlineColor);

    /** Reads the payload: header, version, theme text, atlas image. */
    void loadTheme(BinaryInput& payload);
    /** Fills the records from the theme text. */
    void deserialize(const Any& any);

    /** Closes the quad primitive, draws the queues, and opens the primitive again. */
    void flushDelayed();
    void beginSkinQuads();
    /** Text height of a pane's caption. */
    float paneCaptionHeight(const GuiText& caption, PaneStyle style) const;
    Rect2D checkableToClickBounds(const Checkable& record, const Rect2D& bounds, const GuiText& caption) const;
    void renderCheckable(const Checkable& record, const Rect2D& bounds, bool enabled, bool focused, bool checked,
                         const GuiText& caption);

    String m_filename;

    Checkable m_checkBox;
    Checkable m_radioButton;
    Button m_button[buttonStyleCount];
    Window m_window[windowStyleCount];
    HSlider m_hSlider;
    VScrollBar m_vScrollBar;
    HScrollBar m_hScrollBar;
    Pane m_pane[paneStyleCount];
    WindowButton m_closeButton;
    TextBox m_textBox;
    Canvas m_canvas;
    DropDownList m_dropDownList;
    bool m_osxWindowButtons = false;
    StretchRectHV m_selection;
    TextStyle m_defaultTextStyle;
    TextStyle m_defaultDisabledTextStyle;

    mutable std::shared_ptr<Texture> m_texture;
    /** The decoded atlas until the texture takes it over. */
    mutable std::shared_ptr<Tarrow::Image> m_image;
    int m_atlasWidth = 0;
    int m_atlasHeight = 0;
    float m_textureMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    Table<std::shared_ptr<TFont>, Array<Text>> m_delayedText;
    int64_t m_delayedTextCount = 0;
    Table<std::shared_ptr<Texture>, Array<Image>> m_delayedImage;
    int64_t m_delayedImageCount = 0;
    bool m_inRendering = false;
    RenderDevice* m_renderDevice = nullptr;
    Array<Rect2D> m_clipStack;
    Array<CoordinateFrame> m_transformStack;
};

} // namespace Tarrow
