// Skin files without a GPU: the style records and their text-style inheritance, derived values,
// refusals with their messages, the theme cache, and the skin the build paints.
#include "SkinFileBuilder.h"

#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/System.h>
#include <Tarrow/image/Image.h>

#include <ScopedProcessState.h>
#include <TemporaryDirectory.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace Tarrow {
namespace {

using TarrowTest::SkinFileBuilder;
using TarrowTest::TemporaryDirectory;

// The face the skins should resolve to, and the fallback font passed to every parse.
const String themeFontPath = String(TARROW_DATA_FILES_DIR) + "/font/arial.fnt";

// Reads the whole file as raw bytes; binary mode keeps them unchanged.
std::string readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A 64 x 32 PNG for the atlas.
std::string atlasPng(const TemporaryDirectory& directory) {
    // Each pixel gets a colour from its place (x * 4 up to 252, y * 8 up to 248, both inside a
    // byte), so the atlas is not blank; the tests below check only its size, 64 x 32.
    const std::shared_ptr<Image> image = Image::create(64, 32, ImageFormat::RGBA8());
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            image->set(Vector2int32(x, y), Color4uint8(uint8_t(x * 4), uint8_t(y * 8), 0, 255));
        }
    }
    // Written to disk and read back, because the builder holds the encoded PNG bytes.
    image->save(directory / "atlas.png");
    return readBytes(directory / "atlas.png");
}

// Each test starts from the builder's default records with the gradient atlas; tests edit or copy
// builder and parse it themselves.
class GuiThemeFile : public ::testing::Test {
protected:
    void SetUp() override {
        font = TFont::fromFile(themeFontPath);
        ASSERT_NE(font, nullptr) << themeFontPath << " is built with the fonts";
        builder.atlas = atlasPng(directory);
    }

    // Takes the skin as an argument, so a test can parse edited copies while builder keeps its
    // defaults. The name directory / "test.gtm" is what a ParseError reports as its file.
    std::shared_ptr<GuiTheme> parse(const SkinFileBuilder& skin) const {
        const std::string bytes = skin.payload();
        BinaryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), ENDIAN_LITTLE,
                          directory / "test.gtm");
        // 13, black and transparent are fallbacks: the skin's size 11 overrides the 13, and the
        // transparent outline remains because the skin gives none.
        return GuiTheme::fromBinaryInput(directory / "test.gtm", input, font, 13.0f, Color4(0, 0, 0, 1),
                                         Color4(0, 0, 0, 0));
    }

    // The message of the ParseError the skin raises, or "" when it loads.
    std::string failure(const SkinFileBuilder& skin) const {
        // Only ParseError is caught; any other exception passes to the caller.
        try {
            parse(skin);
        } catch (const ParseError& error) {
            return error.message;
        }
        return "";
    }

    TemporaryDirectory directory;
    std::shared_ptr<TFont> font;
    SkinFileBuilder builder{themeFontPath};
};

// Each record sets only the keys it changes; every other value is copied from the top-level
// styles.
TEST_F(GuiThemeFile, controlsInheritTheTopLevelTextStylesAndOverrideOnlyWhatTheyGive) {
    builder.records["button"] = SkinFileBuilder::button("font = TextStyle { size = 17; };");
    builder.records["window"] = SkinFileBuilder::window("font = TextStyle { color = Color4(1, 0, 0, 1); };");
    builder.records["dialogWindow"] =
        SkinFileBuilder::window("font = TextStyle { size = 15; }; defocusedFont = TextStyle { size = 9; };");
    builder.records["textBox"] = SkinFileBuilder::textBox("font = TextStyle { size = 14; }; contentFont = TextStyle { size = 10; };");
    const std::shared_ptr<GuiTheme> theme = parse(builder);

    const GuiTheme::TextStyle& top = theme->defaultTextStyle();
    EXPECT_EQ(top.font, font) << "the face resolves to the font file";
    EXPECT_EQ(top.size, 11.0f);
    EXPECT_EQ(top.color, Color4(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_EQ(top.outlineColor, Color4(0, 0, 0, 0)) << "not in the skin: the fallback stays";

    const GuiTheme::TextStyle& disabled = theme->defaultDisabledTextStyle();
    EXPECT_EQ(disabled.font, font);
    EXPECT_EQ(disabled.size, 11.0f);
    EXPECT_EQ(disabled.color, Color4(0.5f, 0.5f, 0.5f, 1.0f));

    // The check box record has no font keys at all, so both its styles are the top-level ones.
    const GuiTheme::Checkable& checkBox = theme->checkBoxStyle();
    EXPECT_EQ(checkBox.textStyle.size, 11.0f) << "a record without font keys takes the top-level style";
    EXPECT_EQ(checkBox.disabledTextStyle.color, disabled.color);

    // The override sets only the size, so the face and colour stay the top-level ones, and the
    // disabled style keeps size 11 because the record gives no disabled override.
    const GuiTheme::Button& button = theme->buttonStyle(GuiTheme::ButtonStyle::NORMAL);
    EXPECT_EQ(button.textStyle.size, 17.0f);
    EXPECT_EQ(button.textStyle.font, font) << "a size-only override keeps the face";
    EXPECT_EQ(button.textStyle.color, top.color) << "and the colour";
    EXPECT_EQ(button.disabledTextStyle.size, 11.0f);

    // A colour-only override; the defocused style then copies the window's own style, not the
    // top-level one.
    const GuiTheme::Window& window = theme->windowStyle(GuiTheme::WindowStyle::NORMAL);
    EXPECT_EQ(window.textStyle.color, Color4(1, 0, 0, 1));
    EXPECT_EQ(window.defocusedTextStyle.color, Color4(1, 0, 0, 1)) << "no defocusedFont: the window's own font";
    // The dialog sets both styles, each overriding only the size.
    const GuiTheme::Window& dialog = theme->windowStyle(GuiTheme::WindowStyle::DIALOG);
    EXPECT_EQ(dialog.textStyle.size, 15.0f);
    EXPECT_EQ(dialog.defocusedTextStyle.size, 9.0f);

    // The content style starts from the box's own style (size 14), then only its size changes to
    // 10, so its colour is still the top-level one.
    const GuiTheme::TextBox& textBox = theme->textBoxStyle();
    EXPECT_EQ(textBox.textStyle.size, 14.0f);
    EXPECT_EQ(textBox.contentStyle.size, 10.0f);
    EXPECT_EQ(textBox.contentStyle.color, top.color) << "the content style starts from the box's own style";
}

TEST_F(GuiThemeFile, derivedValuesAndModes) {
    builder.records["window"] = SkinFileBuilder::window("", SkinFileBuilder::pad(1, 20, 1, 1), SkinFileBuilder::pad(2, 3, 4, 5));
    // centerLeft names its mode "tile" in lower case, centerCenter "TILE", and centerRight gives
    // no mode.
    builder.records["selection"] =
        "StretchRectHV { top = " + SkinFileBuilder::stretchH(0, 2) + "; centerLeft = " +
        SkinFileBuilder::fill(SkinFileBuilder::rect(0, 2, 2, 2), "tile") + "; centerCenter = " +
        SkinFileBuilder::fill(SkinFileBuilder::rect(2, 2, 2, 2), "TILE") + "; centerRight = " +
        SkinFileBuilder::fill(SkinFileBuilder::rect(4, 2, 2, 2)) + "; bottom = " + SkinFileBuilder::stretchH(4, 2) + "; }";
    // A plain string where a record would go; the skin still loads because this key is not read.
    builder.records["panel"] = "\"not read\"";
    // The top-left piece is 3 x 7, which sets the text box inset to 7 / 2 = 3.5.
    builder.records["textBox"] = "TextBox { base = StretchRectHV { top = StretchRectH { left = " +
                                 SkinFileBuilder::rect(0, 0, 3, 7) + "; center = " + SkinFileBuilder::fill(SkinFileBuilder::rect(3, 0, 1, 7)) +
                                 "; right = " + SkinFileBuilder::rect(4, 0, 3, 7) + "; }; centerLeft = " +
                                 SkinFileBuilder::fill(SkinFileBuilder::rect(0, 7, 3, 1)) + "; centerCenter = " +
                                 SkinFileBuilder::fill(SkinFileBuilder::rect(3, 7, 1, 1)) + "; centerRight = " +
                                 SkinFileBuilder::fill(SkinFileBuilder::rect(4, 7, 3, 1)) + "; bottom = " + SkinFileBuilder::stretchH(8, 2) +
                                 "; }; textPad = " + SkinFileBuilder::pad(0, 0, 0, 0) +
                                 "; enabled = TextBox::Focus { focused = Vector2(0, 0); defocused = Vector2(0, 0); }; disabled = Vector2(0, 0); }";
    const std::shared_ptr<GuiTheme> theme = parse(builder);

    // Border pad (1, 20)-(1, 1) plus client pad (2, 3)-(4, 5) gives the net pad: 1 + 2 = 3, 20 + 3
    // = 23, 1 + 4 = 5, 1 + 5 = 6.
    const GuiTheme::Pad& net = theme->windowStyle(GuiTheme::WindowStyle::NORMAL).netClientPad;
    EXPECT_EQ(net.topLeft, Vector2(3, 23));
    EXPECT_EQ(net.bottomRight, Vector2(5, 6));

    const GuiTheme::StretchRectHV& selection = theme->selectionStyle();
    EXPECT_EQ(selection.centerLeft.hmode, GuiTheme::Fill::STRETCH) << "only the exact word TILE tiles";
    // The single word "TILE" sets both directions.
    EXPECT_EQ(selection.centerCenter.hmode, GuiTheme::Fill::TILE);
    EXPECT_EQ(selection.centerCenter.vmode, GuiTheme::Fill::TILE);
    EXPECT_EQ(selection.centerCenter.source, Rect2D::xywh(2, 2, 2, 2));

    // The top button comes from the builder's default vertical scroll bar.
    EXPECT_EQ(theme->scrollBarWidth(), 6.0f) << "the height of the top button";
    EXPECT_EQ(theme->textBoxInset(), 3.5f) << "half the height of the text box's top-left piece";

    // The panel style is the menu style, whatever the skin says under "panel".
    const GuiTheme::Window& panel = theme->windowStyle(GuiTheme::WindowStyle::PANEL);
    const GuiTheme::Window& menu = theme->windowStyle(GuiTheme::WindowStyle::MENU);
    // These values come from the menu record: a border of (1, 3) and a caption size of 9.
    EXPECT_EQ(panel.borderThickness.topLeft, Vector2(1, 3));
    EXPECT_EQ(panel.netClientPad.topLeft, menu.netClientPad.topLeft);
    EXPECT_EQ(panel.textStyle.size, 9.0f);
    EXPECT_EQ(panel.base.top.left, menu.base.top.left);

    // The atlas size comes from the decoded PNG, not from the skin text.
    EXPECT_EQ(theme->atlasWidth(), 64);
    EXPECT_EQ(theme->atlasHeight(), 32);
    // The matrix scales pixels to texture coordinates: entries 0 and 5 on the diagonal scale x by
    // 1 / 64 and y by 1 / 32, and entry 15 stays 1.
    EXPECT_FLOAT_EQ(theme->textureMatrix()[0], 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(theme->textureMatrix()[5], 1.0f / 32.0f);
    EXPECT_EQ(theme->textureMatrix()[15], 1.0f);
}

// Each direction has its own mode, and the scroll bars take their thickness from the height of the
// top button, not its width: fills and buttons that are not square show which is read.
TEST_F(GuiThemeFile, eachFillDirectionAndTheScrollBarThicknessAreReadOnTheirOwn) {
    // The two fills differ in both modes, so reading hmode and vmode from the wrong key would fail
    // one of the checks below.
    const std::string tileAcross = "Fill { source = " + SkinFileBuilder::rect(2, 2, 2, 2) +
                                   "; hmode = \"TILE\"; vmode = \"STRETCH\"; }";
    const std::string tileDown = "Fill { source = " + SkinFileBuilder::rect(4, 2, 2, 2) +
                                 "; hmode = \"STRETCH\"; vmode = \"TILE\"; }";
    builder.records["selection"] = "StretchRectHV { top = " + SkinFileBuilder::stretchH(0, 2) +
                                   "; centerLeft = " + tileAcross + "; centerCenter = " + tileDown +
                                   "; centerRight = " + SkinFileBuilder::fill(SkinFileBuilder::rect(4, 2, 2, 2)) +
                                   "; bottom = " + SkinFileBuilder::stretchH(4, 2) + "; }";
    // A 5 x 9 top button: the thickness must be 9, the height, not 5, the width.
    builder.records["verticalScrollBar"] = SkinFileBuilder::verticalScrollBar(SkinFileBuilder::rect(0, 0, 5, 9));
    const std::shared_ptr<GuiTheme> theme = parse(builder);

    const GuiTheme::StretchRectHV& selection = theme->selectionStyle();
    EXPECT_EQ(selection.centerLeft.hmode, GuiTheme::Fill::TILE);
    EXPECT_EQ(selection.centerLeft.vmode, GuiTheme::Fill::STRETCH);
    EXPECT_EQ(selection.centerCenter.hmode, GuiTheme::Fill::STRETCH);
    EXPECT_EQ(selection.centerCenter.vmode, GuiTheme::Fill::TILE);
    EXPECT_EQ(theme->scrollBarWidth(), 9.0f) << "the height of a 5 x 9 top button";
}

TEST_F(GuiThemeFile, emptyImagesAndTheWindowButtonStyle) {
    // Every case keeps this empty top button; only the button style changes.
    builder.records["verticalScrollBar"] = SkinFileBuilder::verticalScrollBar("Rect2D::empty()");
    const struct {
        const char* style;
        bool osx;
    } cases[] = {{"\"osx\"", true}, {"\"OSX\"", false}, {"\"osx \"", false}, {"\"win\"", false}};
    for (const auto& c : cases) {
        // builder is edited in place, and each parse reads its current records.
        builder.records["windowButtonStyle"] = c.style;
        const std::shared_ptr<GuiTheme> theme = parse(builder);
        EXPECT_EQ(theme->osxWindowButtons(), c.osx) << c.style;
        EXPECT_EQ(theme->scrollBarWidth(), 0.0f) << "an empty top button makes scroll bars of width 0";
        EXPECT_TRUE(theme->verticalScrollBarStyle().topButton.isEmpty());
    }
}

TEST_F(GuiThemeFile, badRecordsAreParseErrorsWithTheirMessages) {
    // An empty message matches any message through endsWith, so the format and font rows check
    // only that a ParseError naming the file and a line is raised. The canvas row shows that
    // canvas focus records must be named TextBox::Focus.
    const struct {
        const char* key;
        std::string record; // empty: the key is removed
        const char* message;
    } cases[] = {
        {"canvas", SkinFileBuilder::canvas("Canvas::Focus"), "Name must be TextBox::Focus"},
        {"menu", "", "Key not found in operator[] lookup."},
        {"button", "Button { base = Fill { source = Rect2D::xywh(0, 0, 1, 1); hmode = \"TILE\"; vmode = \"TILE\"; }; }",
         "Name must be StretchRectHV"},
        {"format", "\"one\"", ""},
        {"font", "TextStyle { size = \"large\"; }", ""},
        {"simplePane", "Pane { frame = " + SkinFileBuilder::stretchHV() + "; }", "Key not found in operator[] lookup."},
    };
    for (const auto& c : cases) {
        // A copy per case, so each row breaks one record while the others stay valid.
        SkinFileBuilder skin = builder;
        if (c.record.empty()) {
            skin.records.erase(c.key);
        } else {
            skin.records[c.key] = c.record;
        }
        try {
            parse(skin);
            ADD_FAILURE() << c.key << " loaded";
        } catch (const ParseError& error) {
            EXPECT_TRUE(endsWith(error.message, c.message)) << c.key << ": " << error.message;
            EXPECT_EQ(error.filename, directory / "test.gtm") << c.key << ": the error names the skin file";
            // A positive line number places the error inside the skin text.
            EXPECT_GT(error.line, 0) << c.key;
        }
    }
    SkinFileBuilder missingFace = builder;
    missingFace.records["font"] = "TextStyle { face = \"no-such-font.fnt\"; }";
    // A face that does not exist raises FileNotFound, not ParseError.
    EXPECT_THROW(parse(missingFace), FileNotFound);
}

// The offsets below follow the payload as little-endian int32 words: header length, header, format
// version, then theme text length, text and the atlas bytes at the end.
TEST_F(GuiThemeFile, payloadLengthsAreCheckedAgainstTheBytesLeft) {
    const std::string good = builder.payload();
    const auto parseBytes = [&](const std::string& bytes) {
        BinaryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), ENDIAN_LITTLE, "cut.gtm");
        GuiTheme::fromBinaryInput("cut.gtm", input, font, 11.0f, Color4(0, 0, 0, 1), Color4(0, 0, 0, 0));
    };
    // Overwrites the four bytes at at with value, low byte first to match ENDIAN_LITTLE.
    const auto withInt32At = [&](size_t at, int32_t value) {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i) {
            bytes[at + size_t(i)] = char(uint32_t(value) >> (8 * i));
        }
        return bytes;
    };
    // 4 bytes of header length, the header, 4 bytes of version: the text length starts here.
    const size_t textLengthAt = 4 + builder.header.size() + 4;
    const auto follow = [](size_t bytes) { return " bytes, but only " + std::to_string(bytes) + " bytes follow"; };
    // Lengths are compared with what follows their own word: good.size() - 4 after the header
    // length, good.size() - textLengthAt - 4 after the text length; a negative length is reported
    // as written. A cut two bytes into the text length, one byte into the version or before any
    // byte of the header length each names the field it stops in, and dropping only the atlas
    // bytes leaves the text whole with nothing after it.
    const struct {
        std::string bytes;
        std::string message;
    } cases[] = {
        {withInt32At(0, 1 << 30), "declares a header of 1073741824" + follow(good.size() - 4)},
        {withInt32At(0, -5), "declares a header of -5" + follow(good.size() - 4)},
        {withInt32At(textLengthAt, int32_t(good.size())),
         "declares a theme text of " + std::to_string(good.size()) + follow(good.size() - textLengthAt - 4)},
        {good.substr(0, textLengthAt + 2), "ends before the length of its theme text"},
        {good.substr(0, textLengthAt), "ends before the length of its theme text"}, // the version is the last word
        {good.substr(0, textLengthAt - 1), "ends before its format version"},
        {std::string(4, '\0'), "ends before its format version"}, // an empty header and nothing else
        {good.substr(0, good.size() - builder.atlas.size()), "has no atlas image"},
        {good.substr(0, 3), "ends before the length of its header"},
        {std::string(), "ends before the length of its header"},
    };
    for (const auto& c : cases) {
        try {
            parseBytes(c.bytes);
            ADD_FAILURE() << "a damaged payload of " << c.bytes.size() << " bytes loaded";
        } catch (const ParseError& error) {
            EXPECT_EQ(error.filename, "cut.gtm");
            // Every message starts with "GuiTheme: " and the quoted name.
            EXPECT_EQ(error.message.find("GuiTheme: \"cut.gtm\" "), 0u) << error.message;
            EXPECT_TRUE(endsWith(error.message, c.message)) << error.message << "\nexpected: " << c.message;
        }
    }
    SkinFileBuilder emptyHeader = builder;
    emptyHeader.header.clear();
    // A zero-length header still parses.
    EXPECT_NE(parse(emptyHeader), nullptr) << "an empty header is a header";
    SkinFileBuilder badAtlas = builder;
    badAtlas.atlas = "not an image";
    // Undecodable atlas bytes raise Image::Error, not ParseError.
    EXPECT_THROW(parse(badAtlas), Image::Error);
}

TEST_F(GuiThemeFile, cacheSharesLiveThemesByNameAndForgetsFailures) {
    // Cleared first, so themes cached by earlier tests do not count.
    GuiTheme::clearCache();
    const std::string path = directory.write("skin.gtm", builder.file());
    // Written before the first load: the file system caches the folder's listing.
    SkinFileBuilder broken = builder;
    broken.records.erase("selection");
    const std::string brokenPath = directory.write("broken.gtm", broken.file());
    std::shared_ptr<GuiTheme> first = GuiTheme::fromFile(path, font);
    // The same path gives the same object while it is alive, and it becomes the last theme loaded.
    EXPECT_EQ(GuiTheme::fromFile(path, font), first);
    EXPECT_EQ(GuiTheme::lastThemeLoaded(), first);

    const std::string otherSpelling = directory.path() + "/./skin.gtm";
    // "/./" names the same file but is a different key, so a second entry and a second theme
    // object.
    const std::shared_ptr<GuiTheme> second = GuiTheme::fromFile(otherSpelling, font);
    EXPECT_NE(second, first) << "names are not normalised";
    EXPECT_EQ(GuiTheme::cacheSize(), 2);

    first.reset();
    EXPECT_EQ(GuiTheme::cacheSize(), 1) << "the cache holds themes weakly";
    // Reloading after the drop creates a new theme under the same key.
    const std::shared_ptr<GuiTheme> reloaded = GuiTheme::fromFile(path, font);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->filename(), path);

    try {
        GuiTheme::fromFile(directory / "missing.gtm", font);
        ADD_FAILURE() << "a missing skin loaded";
    } catch (const FileNotFound& error) {
        EXPECT_EQ(error.message, "Cannot find " + directory / "missing.gtm");
    }
    // The broken skin lacks its selection record, so the load raises ParseError.
    EXPECT_THROW(GuiTheme::fromFile(brokenPath, font), ParseError);
    EXPECT_EQ(GuiTheme::lastThemeLoaded(), reloaded) << "a failed load leaves the last theme as it was";
    // The two entries are second and reloaded.
    EXPECT_EQ(GuiTheme::cacheSize(), 2) << "and caches nothing";
    // Cleared again, so later tests start with an empty cache.
    GuiTheme::clearCache();
}

// Every image the theme can draw from our skin must lie inside the atlas in every state.
class SkinRectangles {
public:
    // Atlas bounds in pixels from (0, 0), taken from the theme's decoded atlas.
    SkinRectangles(const GuiTheme& theme) : m_bounds(Rect2D::xywh(0, 0, float(theme.atlasWidth()), float(theme.atlasHeight()))) {}

    // A rectangle passes if it has area and both its corners lie inside the atlas after each state
    // offset. The overloads below break fills and stretch rectangles down to this one, naming each
    // piece by a dotted path.
    void check(const std::string& what, const Rect2D& rect, std::initializer_list<Vector2> offsets) {
        EXPECT_FALSE(rect.isEmpty()) << what;
        EXPECT_GT(rect.width(), 0.0f) << what;
        EXPECT_GT(rect.height(), 0.0f) << what;
        for (const Vector2& offset : offsets) {
            const Rect2D moved = Rect2D::xyxy(rect.min() + offset, rect.max() + offset);
            EXPECT_TRUE(m_bounds.contains(moved.min()) && m_bounds.contains(moved.max()))
                << what << " moved by (" << offset.x << ", " << offset.y << ") leaves the atlas";
        }
    }
    void check(const std::string& what, const GuiTheme::Fill& fill, std::initializer_list<Vector2> offsets) {
        check(what, fill.source, offsets);
    }
    void check(const std::string& what, const GuiTheme::StretchRectH& s, std::initializer_list<Vector2> offsets) {
        check(what + ".left", s.left, offsets);
        check(what + ".center", s.center, offsets);
        check(what + ".right", s.right, offsets);
    }
    void check(const std::string& what, const GuiTheme::StretchRectV& s, std::initializer_list<Vector2> offsets) {
        check(what + ".top", s.top, offsets);
        check(what + ".center", s.center, offsets);
        check(what + ".bottom", s.bottom, offsets);
    }
    void check(const std::string& what, const GuiTheme::StretchRectHV& s, std::initializer_list<Vector2> offsets) {
        check(what + ".top", s.top, offsets);
        check(what + ".centerLeft", s.centerLeft, offsets);
        check(what + ".centerCenter", s.centerCenter, offsets);
        check(what + ".centerRight", s.centerRight, offsets);
        check(what + ".bottom", s.bottom, offsets);
    }

private:
    Rect2D m_bounds;
};

TEST(GuiThemeSkin, ourSkinLoadsWithEveryImageInsideTheAtlas) {
    std::shared_ptr<TFont> fallback;
    std::shared_ptr<GuiTheme> theme;
    {
        const TarrowTest::ScopedProcessState restored;
        // The app data dir is set only inside this block, while the skin and its face load; the
        // ScopedProcessState object lives for the same block.
        System::setAppDataDir(TARROW_DATA_FILES_DIR "/");
        fallback = TFont::fromFile(themeFontPath);
        theme = GuiTheme::fromFile(String(TARROW_DATA_FILES_DIR) + "/gui/osx-10.7.gtm", fallback, 11.0f,
                                   Color4(0, 0, 0, 1), Color4(0, 0, 0, 0));
    }
    ASSERT_NE(theme, nullptr);
    ASSERT_NE(theme->defaultTextStyle().font, nullptr);
    // Comparing names accepts a font object loaded apart from the fallback.
    EXPECT_EQ(theme->defaultTextStyle().font->name(), fallback->name()) << "the skin's face is arial.fnt";

    SkinRectangles atlas(*theme);
    for (const auto style : {GuiTheme::ButtonStyle::NORMAL, GuiTheme::ButtonStyle::TOOL}) {
        const GuiTheme::Button& b = theme->buttonStyle(style);
        // The base pieces must stay inside the atlas under every state offset of the button.
        atlas.check("button", b.base,
                    {b.enabled.focused.down, b.enabled.focused.up, b.enabled.defocused.down, b.enabled.defocused.up,
                     b.disabled.down, b.disabled.up});
    }
    for (const GuiTheme::Checkable* c : {&theme->checkBoxStyle(), &theme->radioButtonStyle()}) {
        for (const Rect2D& box : {c->enabled.focused.checked, c->enabled.focused.unchecked, c->enabled.defocused.checked,
                                  c->enabled.defocused.unchecked, c->disabled.checked, c->disabled.unchecked}) {
            atlas.check("check box", box, {Vector2(0, 0)});
            // Each state image of a check box or radio button has the size of its disabled checked
            // image.
            EXPECT_EQ(box.extent(), c->disabled.checked.extent()) << "every state image has one size";
        }
    }
    const GuiTheme::WindowButton& close = theme->closeButtonStyle();
    atlas.check("close button", close.base, {close.focusedUp, close.focusedDown, close.defocused, close.windowDefocused});
    // Every window style up to and including PANEL.
    for (int style = 0; style <= int(GuiTheme::WindowStyle::PANEL); ++style) {
        const GuiTheme::Window& w = theme->windowStyle(GuiTheme::WindowStyle(style));
        atlas.check("window " + std::to_string(style), w.base, {w.focused, w.defocused});
        EXPECT_GT(w.netClientPad.topLeft.y, w.borderThickness.topLeft.y) << "the client area starts below the title";
    }
    const float title = theme->windowStyle(GuiTheme::WindowStyle::NORMAL).borderThickness.topLeft.y;
    // A title at least as high as the close image keeps the button at full size instead of halving
    // it.
    EXPECT_GE(title, close.base.height()) << "the close button fits the title at full size";
    // The title must also be at least 1.5 times the caption size.
    EXPECT_GE(title, theme->windowStyle(GuiTheme::WindowStyle::NORMAL).textStyle.size * 1.5f) << "and so does the caption";
    EXPECT_LE(theme->windowStyle(GuiTheme::WindowStyle::MENU).borderThickness.topLeft.y, 4.0f) << "menus show no title";
    for (const auto style : {GuiTheme::PaneStyle::SIMPLE, GuiTheme::PaneStyle::ORNATE}) {
        atlas.check("pane", theme->paneStyle(style).frame, {Vector2(0, 0)});
    }
    const GuiTheme::HSlider& slider = theme->horizontalSliderStyle();
    atlas.check("slider bar", slider.bar.base, {slider.bar.enabled, slider.bar.disabled});
    atlas.check("slider thumb", slider.thumb.base,
                {slider.thumb.enabled.focused, slider.thumb.enabled.defocused, slider.thumb.disabled});
    const GuiTheme::VScrollBar& v = theme->verticalScrollBarStyle();
    for (const Rect2D& r : {v.topButton, v.bottomButton}) {
        atlas.check("vertical scroll button", r, {v.enabled.focused, v.enabled.defocused});
        // 15 x 15, matching the scroll bar width 15 checked below, which is the height of the top
        // button.
        EXPECT_EQ(r.extent(), Vector2(15, 15));
    }
    atlas.check("vertical scroll bar", v.bar.base, {v.enabled.focused, v.enabled.defocused});
    atlas.check("vertical thumb", v.thumb.base, {v.thumb.thumbEnabled.focused, v.thumb.thumbEnabled.defocused});
    const GuiTheme::HScrollBar& h = theme->horizontalScrollBarStyle();
    for (const Rect2D& r : {h.leftButton, h.rightButton}) {
        atlas.check("horizontal scroll button", r, {h.enabled.focused, h.enabled.defocused});
        EXPECT_EQ(r.extent(), Vector2(15, 15));
    }
    atlas.check("horizontal scroll bar", h.bar.base, {h.enabled.focused, h.enabled.defocused});
    atlas.check("horizontal thumb", h.thumb.base, {h.thumb.thumbEnabled.focused, h.thumb.thumbEnabled.defocused});
    EXPECT_EQ(theme->scrollBarWidth(), 15.0f);
    const GuiTheme::TextBox& t = theme->textBoxStyle();
    atlas.check("text box", t.base, {t.enabled.focused, t.enabled.defocused, t.disabled});
    const GuiTheme::Canvas& k = theme->canvasStyle();
    atlas.check("canvas", k.base, {k.enabled.focused, k.enabled.defocused, k.disabled});
    const GuiTheme::DropDownList& d = theme->dropDownListStyle();
    atlas.check("drop-down list", d.base, {d.enabled.focused.down, d.enabled.focused.up, d.enabled.defocused, d.disabled});
    // The selection has no state offsets, so only the zero offset is checked.
    atlas.check("selection", theme->selectionStyle(), {Vector2(0, 0)});
}

} // namespace
} // namespace Tarrow
