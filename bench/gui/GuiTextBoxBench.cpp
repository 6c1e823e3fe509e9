// What a click in a text box costs as its text grows: placing the cursor against measuring the
// whole text once with the font. The two grow together when the cursor is found in one pass.
#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiTextBox.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/BinaryInput.h>

#include "GLTarrow/gui/SkinFileBuilder.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace Tarrow;

const std::string fontPath = std::string(TARROW_BENCH_DATA_FILES_DIR) + "/font/arial.fnt";

std::string longText(int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        text += char('a' + (i * 7) % 26);
    }
    return text;
}

struct TextBoxScene {
    explicit TextBoxScene(int length) : text(longText(length)) {
        font = TFont::fromFile(fontPath);
        TarrowTest::SkinFileBuilder skin(fontPath);
        skin.atlas = std::string("P6\n1 1\n255\n") + std::string("\x10\x20\x30", 3);
        const std::string bytes = skin.payload();
        BinaryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), ENDIAN_LITTLE,
                          "bench.gtm");
        theme = GuiTheme::fromBinaryInput("bench.gtm", input, font, 11.0f, Color4(0, 0, 0, 1), Color4(0, 0, 0, 0));
        window = GuiWindow::create("Bench", theme, Rect2D::xywh(0, 0, 400, 100), GuiTheme::WindowStyle::NORMAL);
        box = window->pane()->addControl(new GuiTextBox(window->pane(), "", &bound));
        // Typed in, as a user (or a paste) would fill the field.
        TEvent character;
        character.character.type = TEventType::CHAR_INPUT;
        for (char c : text) {
            character.character.unicode = uint16_t(c);
            box->onEvent(character);
        }
    }

    std::string text;
    std::string bound;
    std::shared_ptr<TFont> font;
    std::shared_ptr<GuiTheme> theme;
    std::shared_ptr<GuiWindow> window;
    GuiTextBox* box = nullptr;
};

// The cursor at the end (the field scrolled to it), then a click in the middle of the field.
void BM_TextBoxClick(benchmark::State& state) {
    TextBoxScene scene(int(state.range(0)));
    TEvent end;
    end.key.type = TEventType::KEY_DOWN;
    end.key.sym = TKey::END;
    TEvent click;
    click.button.type = TEventType::MOUSE_BUTTON_UP;
    click.button.x = uint16_t(scene.box->rect().center().x);
    click.button.y = uint16_t(scene.box->rect().center().y);
    for (auto _ : state) {
        scene.box->onEvent(end);
        scene.box->onEvent(click);
        benchmark::DoNotOptimize(scene.box->cursorPosition());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TextBoxClick)->Arg(2000)->Arg(20000);

// The peer: one measurement of the whole text, the least a click far into it can cost.
void BM_MeasureWholeText(benchmark::State& state) {
    TextBoxScene scene(int(state.range(0)));
    const GuiTheme::TextStyle& style = scene.theme->defaultTextStyle();
    for (auto _ : state) {
        benchmark::DoNotOptimize(style.font->bounds(scene.text, style.size));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MeasureWholeText)->Arg(2000)->Arg(20000);

} // namespace
