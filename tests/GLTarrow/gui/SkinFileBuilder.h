// Builds GUI skin files for tests: a complete theme text whose records can be replaced one by one,
// and a small atlas image, in the payload layout or as a whole compressed file.
#pragma once

#include "../draw/FontFileBuilder.h"

#include <cstdint>
#include <map>
#include <string>

namespace TarrowTest {

// records is a std::map, so themeText writes the keys in sorted order, not in the order the
// constructor sets them.
struct SkinFileBuilder {
    /** The atlas: a complete image file. */
    std::string atlas;
    // Written first in the payload, after its 32-bit length.
    std::string header = "test skin";
    /** Top-level keys and their record texts; replace or erase entries to make the file under test. */
    std::map<std::string, std::string> records;

    // Text of a Rect2D::xywh call with the given integers. The other helpers embed it wherever a
    // rectangle is expected.
    static std::string rect(int x, int y, int w, int h) {
        return "Rect2D::xywh(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " +
               std::to_string(h) + ")";
    }
    // A Fill record that uses one mode for both hmode and vmode, STRETCH unless another is given.
    static std::string fill(const std::string& source, const char* mode = "STRETCH") {
        return std::string("Fill { source = ") + source + "; hmode = \"" + mode + "\"; vmode = \"" + mode + "\"; }";
    }
    // Three 2-pixel-wide pieces side by side at x = 0, 2 and 4 on row y with height h, and only
    // the centre is a Fill. For example, stretchH(0, 6) gives left (0,0,2,6), centre (2,0,2,6) and
    // right (4,0,2,6).
    static std::string stretchH(int y, int h) {
        return "StretchRectH { left = " + rect(0, y, 2, h) + "; center = " + fill(rect(2, y, 2, h)) +
               "; right = " + rect(4, y, 2, h) + "; }";
    }
    // The vertical counterpart of stretchH: pieces 2 pixels tall at y = 0, 2 and 4 in column x
    // with width w, with only the centre filled.
    static std::string stretchV(int x, int w) {
        return "StretchRectV { top = " + rect(x, 0, w, 2) + "; center = " + fill(rect(x, 2, w, 2)) +
               "; bottom = " + rect(x, 4, w, 2) + "; }";
    }
    // Nine 2 x 2 pieces covering a 6 x 6 area: stretchH rows at y = 0 and y = 4, with three Fill
    // pieces between them.
    static std::string stretchHV() {
        return "StretchRectHV { top = " + stretchH(0, 2) + "; centerLeft = " + fill(rect(0, 2, 2, 2)) +
               "; centerCenter = " + fill(rect(2, 2, 2, 2)) + "; centerRight = " + fill(rect(4, 2, 2, 2)) +
               "; bottom = " + stretchH(4, 2) + "; }";
    }
    // topLeft takes (l, t) and bottomRight takes (r, b).
    static std::string pad(int l, int t, int r, int b) {
        return "Pad { topLeft = Vector2(" + std::to_string(l) + ", " + std::to_string(t) + "); bottomRight = Vector2(" +
               std::to_string(r) + ", " + std::to_string(b) + "); }";
    }
    // fonts is inserted as written before base, so it must be empty or end with its own ';', as
    // the menu's font text does. The defaults give a 20-pixel top border and 2-pixel client
    // padding.
    static std::string window(const std::string& fonts, const std::string& borderThickness = pad(1, 20, 1, 1),
                              const std::string& clientPad = pad(2, 2, 2, 2)) {
        // Every window uses the same stretchHV base. focused and defocused are offsets 8 pixels
        // apart along x.
        return "Window { " + fonts + " base = " + stretchHV() + "; borderPad = " + pad(0, 0, 0, 0) +
               "; borderThickness = " + borderThickness + "; clientPad = " + clientPad +
               "; focused = Vector2(0, 0); defocused = Vector2(8, 0); }";
    }
    // The six button states are Vector2 offsets at x = 0, 8, 16, 24, 32 and 40 along the top row.
    static std::string button(const std::string& fonts = "") {
        return "Button { " + fonts + " base = " + stretchHV() +
               "; textOffset = Vector2(0, 1); enabled = Button::Focus { focused = Button::Pair { down = Vector2(0, 0); "
               "up = Vector2(8, 0); }; defocused = Button::Pair { down = Vector2(16, 0); up = Vector2(24, 0); }; }; "
               "disabled = Button::Pair { down = Vector2(32, 0); up = Vector2(40, 0); }; }";
    }
    static std::string checkable() {
        // One Pair, checked at (0,8,4,4) and unchecked at (4,8,4,4), is reused for the focused,
        // defocused and disabled states.
        const std::string pair = "Checkable::Pair { checked = " + rect(0, 8, 4, 4) + "; unchecked = " + rect(4, 8, 4, 4) + "; }";
        return "Checkable { enabled = Checkable::Focus { focused = " + pair + "; defocused = " + pair +
               "; }; disabled = " + pair + "; textOffset = Vector2(3, 0); }";
    }
    static std::string pane(const std::string& fonts = "") {
        // The client pad is 1, 2, 3, 4, so each side has a different value and a swapped side
        // shows.
        return "Pane { " + fonts + " frame = " + stretchHV() + "; clientPad = " + pad(1, 2, 3, 4) + "; }";
    }
    // Only the top button can be replaced; every other part of the scroll bar is fixed.
    static std::string verticalScrollBar(const std::string& topButton = rect(0, 0, 6, 6)) {
        return "VScrollBar { topButton = " + topButton + "; bottomButton = " + rect(0, 0, 6, 6) +
               "; bar = VScrollBar::Bar { base = " + stretchV(0, 6) + "; }; thumb = VScrollBar::Thumb { base = " +
               stretchV(0, 6) + "; thumbEnabled = VScrollBar::Focus { focused = Vector2(0, 0); defocused = Vector2(8, 0); "
               "}; }; enabled = VScrollBar::Focus { focused = Vector2(0, 0); defocused = Vector2(8, 0); }; }";
    }
    static std::string horizontalScrollBar() {
        return "HScrollBar { leftButton = " + rect(0, 0, 6, 6) + "; rightButton = " + rect(0, 0, 6, 6) +
               "; bar = HScrollBar::Bar { base = " + stretchH(0, 6) + "; }; thumb = HScrollBar::Thumb { base = " +
               stretchH(0, 6) + "; thumbEnabled = HScrollBar::Focus { focused = Vector2(0, 0); defocused = Vector2(8, 0); "
               "}; }; enabled = HScrollBar::Focus { focused = Vector2(0, 0); defocused = Vector2(8, 0); }; }";
    }
    static std::string textBox(const std::string& fonts = "") {
        return "TextBox { " + fonts + " base = " + stretchHV() + "; textPad = " + pad(2, 1, 2, 1) +
               "; enabled = TextBox::Focus { focused = Vector2(0, 0); defocused = Vector2(8, 0); }; disabled = Vector2(16, 0); }";
    }
    // focusName sets the type name written before the enabled block. The default is
    // TextBox::Focus.
    static std::string canvas(const char* focusName = "TextBox::Focus") {
        return "Canvas { base = " + stretchHV() + "; pad = " + pad(1, 1, 1, 1) + "; enabled = " + focusName +
               " { focused = Vector2(0, 0); defocused = Vector2(8, 0); }; disabled = Vector2(16, 0); }";
    }

    /** A valid skin whose fonts are the given font file (an absolute path). */
    explicit SkinFileBuilder(const std::string& fontPath) {
        // The font path goes into the theme as a quoted string.
        const std::string face = "face = \"" + fontPath + "\";";
        records["format"] = "1";
        // Only the main font names a face and size; disabledFont sets only a colour.
        records["font"] = "TextStyle { " + face + " size = 11; color = Color4(0.1, 0.2, 0.3, 1); }";
        records["disabledFont"] = "TextStyle { color = Color4(0.5, 0.5, 0.5, 1); }";
        records["checkBox"] = checkable();
        records["radioButton"] = checkable();
        records["button"] = button();
        records["toolButton"] = button();
        records["closeButton"] = "WindowButton { base = " + rect(0, 0, 16, 16) +
                                 "; focusedDown = Vector2(0, 16); focusedUp = Vector2(16, 16); defocused = Vector2(32, 16); "
                                 "windowDefocused = Vector2(48, 16); }";
        records["windowButtonStyle"] = "\"win\"";
        // The four window kinds get identical records with no font of their own.
        for (const char* key : {"window", "toolWindow", "dialogWindow", "drawer"}) {
            records[key] = window("");
        }
        // The menu carries its own 9-point font and a 3-pixel top border instead of 20.
        records["menu"] = window("font = TextStyle { size = 9; };", pad(1, 3, 1, 1));
        // The slider's bar and thumb states are offsets 8 pixels apart along x, like the other
        // controls.
        records["horizontalSlider"] =
            "HSlider { bar = HSlider::Bar { base = " + stretchH(0, 4) +
            "; enabled = Vector2(0, 0); disabled = Vector2(8, 0); }; thumb = HSlider::Thumb { base = " + rect(0, 0, 6, 8) +
            "; enabled = HSlider::Thumb::Focus { focused = Vector2(0, 0); defocused = Vector2(8, 0); }; disabled = Vector2(16, 0); }; }";
        records["simplePane"] = pane();
        records["ornatePane"] = pane();
        records["textBox"] = textBox();
        records["dropDownList"] = "DropDownList { base = " + stretchH(0, 8) + "; textPad = " + pad(2, 1, 8, 1) +
                                  "; enabled = DropDownList::Focus { focused = DropDownList::Pair { down = Vector2(0, 0); "
                                  "up = Vector2(8, 0); }; defocused = Vector2(16, 0); }; disabled = Vector2(24, 0); }";
        records["canvas"] = canvas();
        records["selection"] = stretchHV();
        records["verticalScrollBar"] = verticalScrollBar();
        records["horizontalScrollBar"] = horizontalScrollBar();
    }

    // Writes "{", then each record as "    key = value;" on its own line in key order, then "}".
    // For example, the format record becomes "    format = 1;".
    std::string themeText() const {
        std::string text = "{\n";
        for (const auto& [key, value] : records) {
            text += "    " + key + " = " + value + ";\n";
        }
        return text + "}\n";
    }

    /** The decompressed payload. */
    std::string payload() const {
        std::string out;
        const auto put32 = [&](int32_t v) {
            for (int i = 0; i < 4; ++i) {
                // Writes the low byte first, so the 32-bit fields are little-endian on any host.
                out.push_back(char(uint32_t(v) >> (8 * i)));
            }
        };
        // Payload layout: header length, header, a fixed field holding 7, theme text length, theme
        // text, then the atlas bytes with no length.
        put32(int32_t(header.size()));
        out += header;
        put32(7);
        const std::string text = themeText();
        put32(int32_t(text.size()));
        out += text;
        // The atlas has no length field, so it runs to the end of the payload.
        return out + atlas;
    }

    /** The file as stored: compressed behind its length. */
    std::string file() const { return FontFileBuilder::compress(payload()); }
};

} // namespace TarrowTest
