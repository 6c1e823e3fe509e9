// The prompt's dialog window through Xlib: one top-level window drawn with the core "fixed" font,
// no toolkit, no images, no text input. It runs its own event loop on its own display connection.
#include <Tarrow/platform/promptBackend.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>

namespace Tarrow::platform {

namespace {

// The dialog's layout in dialog units, as the report dialog has always been laid out.
constexpr int DIALOG_WIDTH = 340;
constexpr int DIALOG_HEIGHT = 220;
// The message field spans 2..338 of the 340 units across and 2..202 down; the buttons sit at
// 205..218, inside the 220-unit height.
constexpr int MESSAGE_X = 2;
constexpr int MESSAGE_Y = 2;
constexpr int MESSAGE_WIDTH = 336;
constexpr int MESSAGE_HEIGHT = 200;
constexpr int BUTTON_Y = 205;
constexpr int BUTTON_HEIGHT = 13;
// Only the first ten buttons answer; later ones are drawn and do nothing.
constexpr int ANSWERING_BUTTONS = 10;
// TEXT_PADDING is in pixels, TAB_WIDTH in character columns.
constexpr int TEXT_PADDING = 4;
constexpr int TAB_WIDTH = 8;

// Half-open box: the right and bottom edges lie outside, so a zero width or height contains
// nothing.
struct Rectangle {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

/** Splits the text into lines that fit the given number of columns, breaking at blanks when it can. */
std::vector<std::string> wrapLines(const std::string& text, size_t columns) {
    // At least one column, so the hard cut below always makes progress.
    columns = std::max<size_t>(columns, 1);
    std::vector<std::string> lines;
    std::string line;
    const auto finishLine = [&]() {
        while (line.size() > columns) {
            // rfind looks at positions up to columns, so a blank right after a full line still
            // counts: with 5 columns, "hello world" gives "hello" and "world", the blank dropped.
            size_t cut = line.rfind(' ', columns);
            // No blank, or only a leading one: cut hard at the column count.
            if (cut == std::string::npos || cut == 0) {
                lines.push_back(line.substr(0, columns));
                line.erase(0, columns);
            } else {
                lines.push_back(line.substr(0, cut));
                line.erase(0, cut + 1);
            }
        }
        // The remainder, possibly empty, so a blank text line, a trailing newline or empty text
        // each leave an empty line.
        lines.push_back(line);
        line.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            // "\r\n" is one break; a lone carriage return breaks the line too.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            finishLine();
        } else if (c == '\n') {
            finishLine();
        } else if (c == '\t') {
            // Pads to the next multiple of eight: a line of 3 gets 5 blanks, one of 8 gets 8.
            line.append(TAB_WIDTH - line.size() % TAB_WIDTH, ' ');
        } else {
            line.push_back(c);
        }
    }
    finishLine();
    return lines;
}

// Owns the font, window and graphics context but not the display; call create, then run once
// create succeeds.
class PromptWindow {
public:
    PromptWindow(Display* display, const std::string& title, const std::string& text,
                 const std::vector<std::string>& choices)
        : m_display(display), m_title(title), m_text(text), m_choices(choices) {}

    // Each handle is checked, so this also works after create stopped early with only some of them
    // set.
    ~PromptWindow() {
        if (m_gc != nullptr) {
            XFreeGC(m_display, m_gc);
        }
        if (m_window != 0) {
            XDestroyWindow(m_display, m_window);
        }
        if (m_font != nullptr) {
            XFreeFont(m_display, m_font);
        }
    }

    // Copying would free the same X resources twice.
    PromptWindow(const PromptWindow&) = delete;
    PromptWindow& operator=(const PromptWindow&) = delete;

    bool create() {
        // Falls back to any font matching the wildcard; with none at all create fails and no
        // window is made.
        m_font = XLoadQueryFont(m_display, "fixed");
        if (m_font == nullptr) {
            m_font = XLoadQueryFont(m_display, "*");
        }
        if (m_font == nullptr) {
            return false;
        }
        // The widest glyph serves as every character's cell width; both values stay at least 1
        // because layout and drawText divide by them.
        m_characterWidth = std::max<int>(m_font->max_bounds.width, 1);
        m_lineHeight = std::max(m_font->ascent + m_font->descent, 1);
        // A dialog unit is a quarter of the font's character width and an eighth of its height.
        m_unitX = double(m_characterWidth) / 4.0;
        m_unitY = double(m_lineHeight) / 8.0;

        const int screen = DefaultScreen(m_display);
        // With a font 6 wide and 13 high, a unit is 1.5 by 1.625 pixels and the dialog 510 by 358.
        const int width = pixelsX(DIALOG_WIDTH);
        const int height = pixelsY(DIALOG_HEIGHT);
        // Centred on the default screen, pinned to the top-left corner when the screen is smaller.
        const int x = std::max(0, (DisplayWidth(m_display, screen) - width) / 2);
        const int y = std::max(0, (DisplayHeight(m_display, screen) - height) / 2);

        m_black = BlackPixel(m_display, screen);
        m_white = WhitePixel(m_display, screen);
        // A colour that cannot be allocated falls back to white or black.
        m_face = colour(screen, 0xD4D0, 0xD0C8, 0xC8C0, m_white);
        m_shadow = colour(screen, 0x8080, 0x8080, 0x8080, m_black);

        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), x, y, unsigned(width),
                                       unsigned(height), 1, m_black, m_face);
        // Exposure for repainting, keys, and both button events, since a click counts only when
        // press and release hit the same button.
        XSelectInput(m_display, m_window,
                     ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);

        XSizeHints* hints = XAllocSizeHints();
        if (hints != nullptr) {
            // Minimum and maximum equal the size, asking the window manager not to resize it;
            // layout runs only once.
            hints->flags = PPosition | PSize | PMinSize | PMaxSize;
            hints->x = x;
            hints->y = y;
            hints->width = hints->min_width = hints->max_width = width;
            hints->height = hints->min_height = hints->max_height = height;
            XSetWMNormalHints(m_display, m_window, hints);
            XFree(hints);
        }
        // The legacy name and the UTF-8 _NET_WM_NAME property both carry the title.
        XStoreName(m_display, m_window, m_title.c_str());
        const Atom netWmName = XInternAtom(m_display, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        XChangeProperty(m_display, m_window, netWmName, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(m_title.data()), int(m_title.size()));
        // Taking part in the close protocol keeps the window manager from killing the process;
        // the close box itself gives no answer.
        m_deleteWindow = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(m_display, m_window, &m_deleteWindow, 1);

        m_gc = XCreateGC(m_display, m_window, 0, nullptr);
        XSetFont(m_display, m_gc, m_font->fid);

        // Layout precedes mapping so the first Expose draws the final geometry.
        layout();
        XMapRaised(m_display, m_window);
        XFlush(m_display);
        return true;
    }

    /** Handles events until a choice is made. */
    int run() {
        // Blocks on the next event; returns only with a non-negative answer from handle.
        for (;;) {
            XEvent event;
            XNextEvent(m_display, &event);
            const int answer = handle(event);
            if (answer >= 0) {
                return answer;
            }
        }
    }

private:
    int pixelsX(int units) const {
        return int(std::lround(units * m_unitX));
    }
    int pixelsY(int units) const {
        return int(std::lround(units * m_unitY));
    }

    unsigned long colour(int screen, unsigned short red, unsigned short green, unsigned short blue,
                         unsigned long fallback) {
        XColor colour{};
        colour.red = red;
        colour.green = green;
        colour.blue = blue;
        colour.flags = DoRed | DoGreen | DoBlue;
        if (XAllocColor(m_display, DefaultColormap(m_display, screen), &colour) == 0) {
            return fallback;
        }
        return colour.pixel;
    }

    void layout() {
        m_messageArea = {pixelsX(MESSAGE_X), pixelsY(MESSAGE_Y), pixelsX(MESSAGE_WIDTH), pixelsY(MESSAGE_HEIGHT)};
        // With the 6 by 13 font the field is 504 by 325 pixels, giving (504 - 8) / 6 = 82 columns
        // and (325 - 8) / 13 = 24 visible lines.
        const int columns = (m_messageArea.width - 2 * TEXT_PADDING) / m_characterWidth;
        m_lines = wrapLines(m_text, size_t(std::max(columns, 1)));
        m_visibleLines = std::max(1, (m_messageArea.height - 2 * TEXT_PADDING) / m_lineHeight);

        m_buttons.clear();
        // One rectangle per placement, in dialog units scaled to pixels, all on the same row.
        for (const PromptButtonPlacement& placement : promptButtonPlacements(int(m_choices.size()))) {
            m_buttons.push_back(
                {pixelsX(placement.x), pixelsY(BUTTON_Y), pixelsX(placement.width), pixelsY(BUTTON_HEIGHT)});
        }
    }

    void scrollBy(int lines) {
        // The top line stays within 0..lines - visible: 30 lines with 24 visible allow 0 to 6.
        const int last = std::max(0, int(m_lines.size()) - m_visibleLines);
        m_firstLine = std::clamp(m_firstLine + lines, 0, last);
        draw();
    }

    void moveFocus(int step) {
        if (!m_buttons.empty()) {
            const int count = int(m_buttons.size());
            // The second modulo keeps the index non-negative: focus 0, step -1, 3 buttons gives
            // (-1 + 3) % 3 = 2.
            m_focus = ((m_focus + step) % count + count) % count;
            draw();
        }
    }

    /** The answer for pressing button i: its index, or -1 for the buttons that do nothing. */
    int press(int index) const {
        return index >= 0 && index < int(m_buttons.size()) && index < ANSWERING_BUTTONS ? index : -1;
    }

    // The first button containing the point wins; -1 when none does.
    int buttonAt(int x, int y) const {
        for (size_t i = 0; i < m_buttons.size(); ++i) {
            if (m_buttons[i].contains(x, y)) {
                return int(i);
            }
        }
        return -1;
    }

    int handle(XEvent& event) {
        switch (event.type) {
        case Expose:
            // Only the last event of an exposure series repaints, and draw repaints the whole
            // window.
            if (event.xexpose.count == 0) {
                draw();
            }
            break;
        case ButtonPress:
            if (event.xbutton.button == Button1) {
                // Remembers the button under the pointer, -1 for none; the wheel buttons scroll
                // three lines.
                m_pressed = buttonAt(event.xbutton.x, event.xbutton.y);
            } else if (event.xbutton.button == Button4) {
                scrollBy(-3);
            } else if (event.xbutton.button == Button5) {
                scrollBy(3);
            }
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1) {
                const int released = buttonAt(event.xbutton.x, event.xbutton.y);
                const int pressed = m_pressed;
                m_pressed = -1;
                // Releasing elsewhere, or pressing outside any button, gives no answer.
                if (released >= 0 && released == pressed) {
                    return press(released);
                }
            }
            break;
        case KeyPress:
            return handleKey(event.xkey);
        default:
            break;
        }
        return -1;
    }

    int handleKey(XKeyEvent& key) {
        char characters[8] = {};
        KeySym symbol = NoSymbol;
        // Gives both the keysym and the typed text, which the digit check below reads.
        XLookupString(&key, characters, int(sizeof(characters)), &symbol, nullptr);
        switch (symbol) {
        case XK_Return:
        case XK_KP_Enter:
        case XK_space:
            // Presses the focused button; focus starts on the first.
            return press(m_focus);
        case XK_Tab:
            // Shift+Tab goes back here; servers that send ISO_Left_Tab for it reach the next case.
            moveFocus((key.state & ShiftMask) != 0 ? -1 : 1);
            return -1;
        case XK_ISO_Left_Tab:
        case XK_Left:
            moveFocus(-1);
            return -1;
        case XK_Right:
            moveFocus(1);
            return -1;
        case XK_Up:
            scrollBy(-1);
            return -1;
        case XK_Down:
            scrollBy(1);
            return -1;
        case XK_Page_Up:
            scrollBy(-m_visibleLines);
            return -1;
        case XK_Page_Down:
            scrollBy(m_visibleLines);
            return -1;
        default:
            break;
        }
        // Only the first typed byte counts: '0' answers with the first button and '9' with the
        // tenth, the last that answers.
        if (characters[0] >= '0' && characters[0] <= '9') {
            return press(characters[0] - '0');
        }
        return -1;
    }

    // Two-tone edge drawn just inside the area: top and left in one colour, bottom and right in
    // the other; shadow over white sinks the message field, white over black raises a button.
    void drawFrame(const Rectangle& area, unsigned long topLeft, unsigned long bottomRight) {
        const int right = area.x + area.width - 1;
        const int bottom = area.y + area.height - 1;
        XSetForeground(m_display, m_gc, topLeft);
        XDrawLine(m_display, m_window, m_gc, area.x, area.y, right, area.y);
        XDrawLine(m_display, m_window, m_gc, area.x, area.y, area.x, bottom);
        XSetForeground(m_display, m_gc, bottomRight);
        XDrawLine(m_display, m_window, m_gc, right, area.y, right, bottom);
        XDrawLine(m_display, m_window, m_gc, area.x, bottom, right, bottom);
    }

    void drawText(int x, int baseline, const std::string& text, int maximumWidth) {
        // Clips by whole characters, not pixels: a width of 500 with 6-pixel characters shows 83.
        const size_t fits = size_t(std::max(0, maximumWidth / m_characterWidth));
        const std::string shown = text.substr(0, fits);
        XDrawString(m_display, m_window, m_gc, x, baseline, shown.data(), int(shown.size()));
    }

    void draw() {
        // Everything is repainted from scratch on each call.
        XClearWindow(m_display, m_window);

        // The message: a sunken white field with the visible lines.
        XSetForeground(m_display, m_gc, m_white);
        XFillRectangle(m_display, m_window, m_gc, m_messageArea.x, m_messageArea.y, unsigned(m_messageArea.width),
                       unsigned(m_messageArea.height));
        drawFrame(m_messageArea, m_shadow, m_white);
        XSetForeground(m_display, m_gc, m_black);
        const int textWidth = m_messageArea.width - 2 * TEXT_PADDING;
        // Stops at the visible count or at the end of the text, whichever comes first.
        for (int row = 0; row < m_visibleLines && m_firstLine + row < int(m_lines.size()); ++row) {
            const int baseline = m_messageArea.y + TEXT_PADDING + row * m_lineHeight + m_font->ascent;
            drawText(m_messageArea.x + TEXT_PADDING, baseline, m_lines[size_t(m_firstLine + row)], textWidth);
        }
        if (int(m_lines.size()) > m_visibleLines) {
            // A thin bar on the right shows which part of a long report is in view.
            const int trackHeight = m_messageArea.height - 4;
            const int barHeight = std::max(4, trackHeight * m_visibleLines / int(m_lines.size()));
            const int barY = m_messageArea.y + 2 + (trackHeight - barHeight) * m_firstLine /
                                                       std::max(1, int(m_lines.size()) - m_visibleLines);
            XSetForeground(m_display, m_gc, m_shadow);
            // Three pixels wide, leaving one pixel between it and the frame's right line.
            XFillRectangle(m_display, m_window, m_gc, m_messageArea.x + m_messageArea.width - 5, barY, 3,
                           unsigned(barHeight));
        }

        for (size_t i = 0; i < m_buttons.size(); ++i) {
            const Rectangle& button = m_buttons[i];
            drawFrame(button, m_white, m_black);
            if (int(i) == m_focus) {
                // The focus ring is a black frame 2 pixels inside the button.
                const Rectangle inner{button.x + 2, button.y + 2, button.width - 4, button.height - 4};
                drawFrame(inner, m_black, m_black);
            }
            XSetForeground(m_display, m_gc, m_black);
            const std::string& label = m_choices[i];
            const int labelWidth = int(label.size()) * m_characterWidth;
            // Centred, but at least 3 pixels in; with a 21-pixel button, ascent 11 and descent 2,
            // the baseline falls (21 + 11 - 2) / 2 = 15 below the top.
            const int x = button.x + std::max(3, (button.width - labelWidth) / 2);
            const int baseline = button.y + (button.height + m_font->ascent - m_font->descent) / 2;
            drawText(x, baseline, label, button.width - 6);
        }
        XFlush(m_display);
    }

    // Not owned: windowPrompt opens and closes the display.
    Display* m_display;
    std::string m_title;
    std::string m_text;
    std::vector<std::string> m_choices;

    XFontStruct* m_font = nullptr;
    Window m_window = 0;
    GC m_gc = nullptr;
    Atom m_deleteWindow = 0;
    unsigned long m_black = 0;
    unsigned long m_white = 0;
    unsigned long m_face = 0;
    unsigned long m_shadow = 0;

    int m_characterWidth = 1;
    int m_lineHeight = 1;
    double m_unitX = 1;
    double m_unitY = 1;

    Rectangle m_messageArea;
    std::vector<Rectangle> m_buttons;
    std::vector<std::string> m_lines;
    int m_visibleLines = 1;
    int m_firstLine = 0;
    int m_focus = 0;
    // -1 while no button press is in progress.
    int m_pressed = -1;
};

} // namespace

// Returns the index of the pressed button, or -1 when no display can be opened or the window
// cannot be created.
int windowPrompt(const std::string& title, const std::string& text, const std::vector<std::string>& choices) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return -1;
    }
    // A prompt without choices could never be answered; it gets the one button the text form's
    // "Press any key..." stands for.
    const std::vector<std::string> buttons = choices.empty() ? std::vector<std::string>{"Ok"} : choices;
    int answer = -1;
    {
        // The inner scope destroys the window and its X resources before the display connection
        // closes.
        PromptWindow window(display, title, text, buttons);
        if (window.create()) {
            answer = window.run();
        }
    }
    XCloseDisplay(display);
    return answer;
}

} // namespace Tarrow::platform
