// The texture inspector window: its layout, the presets, the read-out refreshed every frame, the
// property rows, and closing with ESC.
#include <GLTarrow/gui/GuiTextureBoxInspector.h>

#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiScrollPane.h>
#include <GLTarrow/gui/GuiTextureBox.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/OSWindow.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Color4uint8.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarrow {

namespace {

// Texel columns map to a full turn and rows to a half turn when cube-map directions are computed.
constexpr float halfTurn = 3.14159265358979f;
// This bounds the two range boxes, so any float can be typed.
constexpr float infinity = std::numeric_limits<float>::infinity();

/** The texture's size at a mip level; levels of 31 and more are 1 x 1. */
void sizeAtLevel(int level, int width, int height, int& w, int& h) {
    // Shifting an int by 32 or more bits is undefined, so large levels return 1 x 1 before any
    // shift is made.
    if (level >= 31) {
        w = h = 1;
        return;
    }
    // A 512 x 256 texture is 64 x 32 at level 3. At level 9 its height would be 0 and is kept at
    // 1.
    w = std::max(1, width >> level);
    h = std::max(1, height >> level);
}

/** A read-out value label right of its caption label. */
GuiLabel* addReadout(GuiPane* pane, const String& caption, float captionWidth) {
    // Only the value label is returned; the caption label is held by the pane.
    GuiLabel* name = pane->addLabel(caption, TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE);
    name->setWidth(captionWidth);
    GuiLabel* value = pane->addLabel("", TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE);
    value->moveRightOf(name);
    value->setWidth(200.0f);
    return value;
}

} // namespace

// onEvent turns a list index straight into a Preset, so this order must follow that enum. Index 0
// is the resting entry.
const Array<String>& GuiTextureBoxInspector::presetCaptions() {
    static const Array<String> captions = {"<Click to load>",  "sRGB Image",       "Radiance",
                                           "Reflectivity",     "8-bit Normal/Dir", "Float Normal/Dir",
                                           "Depth Buffer",     "Bump Map (in Alpha)"};
    return captions;
}

// The order follows the rows of GuiTextureBox::colorShift's table, which is indexed by the
// Channels value.
const Array<String>& GuiTextureBoxInspector::channelCaptions() {
    static const Array<String> captions = {"RGB",           "R",
                                           "G",             "B",
                                           "R as Luminance", "G as Luminance",
                                           "B as Luminance", "A as Luminance",
                                           "RGB/3 as Luminance", "True Luminance"};
    return captions;
}

String GuiTextureBoxInspector::xyText(int x, int y) {
    return format("(%d, %d)", x, y);
}

String GuiTextureBoxInspector::uvText(int x, int y, int w, int h) {
    // Texel (128, 64) in a 256 x 256 texture gives "(0.5000, 0.2500)".
    return format("(%6.4f, %6.4f)", double(x) / double(w), double(y) / double(h));
}

String GuiTextureBoxInspector::xyzText(int x, int y, int w, int h) {
    // The view direction of that point of the unfolded cube.
    const float phi = 2.0f * halfTurn * float(x) / float(w);
    const float theta = halfTurn * float(y) / float(h);
    return format("(%6.4f, %6.4f, %6.4f)", double(std::cos(phi) * std::sin(theta)), double(std::cos(theta)),
                  double(std::sin(phi) * std::sin(theta)));
}

String GuiTextureBoxInspector::rgbaText(const Color4& c) {
    return format("(%6.4f, %6.4f, %6.4f, %6.4f)", double(c.r), double(c.g), double(c.b), double(c.a));
}

String GuiTextureBoxInspector::argbText(const Color4& c) {
    const Color4uint8 bytes(c);
    // The alpha byte is printed first, then red, green and blue.
    return format("0x%02x%02x%02x%02x", bytes.a, bytes.r, bytes.g, bytes.b);
}

String GuiTextureBoxInspector::statisticText(const Color4& c) {
    // A non-finite statistic is shown as "Unknown" rather than as a number.
    if (!c.isFinite()) {
        return "Unknown";
    }
    return format("(%6.3f, %6.3f, %6.3f, %6.3f)", double(c.r), double(c.g), double(c.b), double(c.a));
}

String GuiTextureBoxInspector::mipLevelText(int level, int width, int height) {
    int w, h;
    // A negative level is sized as level 0 but printed as given. -1 on a 512 x 256 texture reads
    // "-1" left-aligned in five columns, then "(512 x 256)".
    sizeAtLevel(std::max(0, level), width, height, w, h);
    return format("%-5d (%d x %d)", level, w, h);
}

std::shared_ptr<GuiTextureBoxInspector> GuiTextureBoxInspector::create(const String& caption,
                                                                      const std::shared_ptr<Texture>& texture,
                                                                      Texture::Visualization* settings,
                                                                      const std::shared_ptr<GuiWindow>& parentWindow) {
    alwaysAssert(texture != nullptr && settings != nullptr && parentWindow != nullptr,
                 "GuiTextureBoxInspector::create(): needs a texture, its settings and the opening window");
    // The window is made first and built afterwards, so the layout can size itself from the host
    // window.
    std::shared_ptr<GuiTextureBoxInspector> inspector(
        new GuiTextureBoxInspector(caption, texture, settings, parentWindow));
    const OSWindow* osWindow = parentWindow->manager() != nullptr ? parentWindow->manager()->window() : nullptr;
    // Without a reachable OS window, the layout assumes 1280 x 720.
    inspector->build(osWindow != nullptr ? osWindow->width() : 1280, osWindow != nullptr ? osWindow->height() : 720);
    return inspector;
}

// The window starts at 100 x 100; build packs it to its contents and centres it.
GuiTextureBoxInspector::GuiTextureBoxInspector(const String& caption, const std::shared_ptr<Texture>& texture,
                                               Texture::Visualization* settings,
                                               const std::shared_ptr<GuiWindow>& parentWindow)
    : GuiWindow(GuiText(caption), parentWindow->theme(), Rect2D::xyxy(0, 0, 100, 100), GuiTheme::WindowStyle::NORMAL,
                CLOSE_REMOVE),
      m_settings(settings), m_texture(texture), m_parentWindow(parentWindow) {}

GuiTextureBoxInspector::~GuiTextureBoxInspector() {
    m_parentWindow.reset();
}

void GuiTextureBoxInspector::build(int w, int h) {
    GuiPane* root = pane();
    const bool isCubeMap = m_texture->dimension() == Texture::DIM_CUBE_MAP;

    // `true` is embeddedMode, which gives the tool bar, drag panning and texel read-back.
    m_textureBox = root->addTextureBox("", m_texture, true);
    // The box takes the host size less room for the controls, so 1280 x 720 gives 905 x 520.
    m_textureBox->setSize(float(w - 375), float(h - 200));
    // The box is fitted again now that its size is final.
    m_textureBox->zoomToFit();
    root->pack();

    // The controls reach the record through this window, which lets go of it when the box goes.
    const auto field = [](SettingsField& f) { return Pointer<float>(&f, &SettingsField::get, &SettingsField::set); };

    // The list keeps its own index: it rests on "<Click to load>" and a choice is applied once.
    m_presetList = root->addDropDownList("Vis. Preset", presetCaptions(), Pointer<int>());
    m_presetList->moveBy(5.0f, 0.0f);

    GuiPane* settingsPane = root->addPane("", GuiTheme::PaneStyle::NONE);
    m_channelList = settingsPane->addDropDownList(
        "Channels", channelCaptions(), Pointer<int>(&m_channelsField, &ChannelsField::get, &ChannelsField::set));
    GuiLabel* document = settingsPane->addLabel("Document", TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE);
    document->setWidth(65.0f);
    const std::shared_ptr<TFont> greek = TFont::fromFile(System::findDataFile("greek.fnt"));
    GuiNumberBox<float>* gamma = settingsPane->addControl(new GuiNumberBox<float>(
        settingsPane, GuiText("g", greek), field(m_gammaField), GuiText(),
        GuiTheme::SliderScale::LINEAR_SLIDER, 0.1f, 15.0f, 0.0f));
    gamma->setCaptionWidth(15.0f);
    // The units are empty: the value field takes all but a sliver of their room.
    gamma->setUnitsWidth(5.0f);
    gamma->setWidth(150.0f);
    gamma->moveRightOf(document);
    GuiNumberBox<float>* low = settingsPane->addControl(
        new GuiNumberBox<float>(settingsPane, "Range", field(m_minField), GuiText(),
                                GuiTheme::SliderScale::NO_SLIDER, -infinity, infinity, 0.0f));
    // Without units the fields take the units' room: an unbounded value needs all it can get.
    low->setUnitsWidth(0.0f);
    low->setWidth(140.0f);
    GuiNumberBox<float>* high = settingsPane->addControl(
        new GuiNumberBox<float>(settingsPane, "-", field(m_maxField), GuiText(),
                                GuiTheme::SliderScale::NO_SLIDER, -infinity, infinity, 0.0f));
    high->setCaptionWidth(10.0f);
    high->setUnitsWidth(0.0f);
    high->setWidth(95.0f);
    high->moveRightOf(low);
    settingsPane->pack();
    settingsPane->setWidth(230.0f);

    GuiPane* readoutPane = root->addPane("", GuiTheme::PaneStyle::NONE);
    m_xyLabel = addReadout(readoutPane, "xy =", 30.0f);
    m_xyLabel->setWidth(70.0f);
    GuiLabel* directionCaption = readoutPane->addLabel(isCubeMap ? "xyz =" : "uv =", TFont::ANCHOR_LEFT,
                                                       TFont::ANCHOR_MIDDLE);
    directionCaption->moveRightOf(m_xyLabel);
    directionCaption->setWidth(30.0f);
    GuiLabel* direction = readoutPane->addLabel("", TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE);
    direction->moveRightOf(directionCaption);
    direction->setWidth(isCubeMap ? 160.0f : 120.0f);
    (isCubeMap ? m_xyzLabel : m_uvLabel) = direction;
    m_rgbaLabel = addReadout(readoutPane, "rgba =", 55.0f);
    m_rgbaLabel->moveBy(-13.0f, 0.0f);
    m_argbLabel = addReadout(readoutPane, "ARGB =", 55.0f);
    GuiLabel* note = readoutPane->addLabel(GuiText("Before gamma correction", nullptr, 8.0f), TFont::ANCHOR_LEFT,
                                           TFont::ANCHOR_MIDDLE);
    note->moveBy(5.0f, -5.0f);
    if (isCubeMap) {
        // The box bound here is the flag that setShaderArgs reads for the cube-map edge threshold.
        readoutPane->addCheckBox("Show Cube Edges", Pointer<bool>(&m_textureBox->showCubemapEdges()),
                                 GuiTheme::CheckBoxStyle::NORMAL);
    }
    readoutPane->pack();
    readoutPane->moveRightOf(settingsPane);
    readoutPane->moveBy(0.0f, -35.0f);
    root->pack();

    GuiScrollPane* scrollPane = root->addScrollPane(true, false, 0);
    GuiPane* propertyPane = scrollPane->viewPane();
    // Property rows are fixed strings made once here, so later changes to the texture do not reach
    // them.
    const Texture::Settings& s = m_texture->settings();
    const int tw = m_texture->width();
    const int th = m_texture->height();
    addProperty(propertyPane, "Format:", m_texture->format() != nullptr ? m_texture->format()->name() : String());
    addProperty(propertyPane, "Size:", format("%dx%d", tw, th));
    addProperty(propertyPane, "Wrap Mode:", toString(s.wrapMode));
    addProperty(propertyPane, "Dimension:", Texture::toString(m_texture->dimension()));
    addProperty(propertyPane, "Depth Read Mode:", Texture::toString(s.depthReadMode));
    // The wider caption fits the longer label, and the 20 extra pixels start a new group of rows.
    addProperty(propertyPane, "Interpolate Mode:", Texture::toString(s.interpolateMode), 130.0f, 20.0f);
    addProperty(propertyPane, "Autoupdate MIP-map:", s.autoMipMap ? "true" : "false");
    addProperty(propertyPane, "Min MIP-level:", mipLevelText(s.minMipMap, tw, th));
    addProperty(propertyPane, "Max MIP-level:", mipLevelText(s.maxMipMap, tw, th));
    addProperty(propertyPane, "Max Anisotropy:", format("%g", double(s.maxAnisotropy)));
    // Statistic rows use narrower captions, and Min starts its group 20 pixels lower.
    addProperty(propertyPane, "Min Value:", statisticText(m_texture->min()), 80.0f, 20.0f);
    addProperty(propertyPane, "Mean Value:", statisticText(m_texture->mean()), 80.0f);
    addProperty(propertyPane, "Max Value:", statisticText(m_texture->max()), 80.0f);
    propertyPane->pack();
    scrollPane->pack();
    scrollPane->moveRightOf(readoutPane);
    scrollPane->moveBy(0.0f, 10.0f);
    scrollPane->setHeight(110.0f);
    scrollPane->setWidth(295.0f);

    pack();
    const Vector2 centre = Vector2(float(w), float(h)) * 0.5f;
    // The window is centred on the host. For 1280 x 720 and a 900 x 600 window, it moves to (190,
    // 60).
    moveTo(centre - (rect().center() - rect().min()));
    setVisible(true);
}

void GuiTextureBoxInspector::addProperty(GuiPane* pane, const String& caption, const String& value,
                                         float captionWidth, float moveDown) {
    GuiLabel* name = pane->addLabel(caption, TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE);
    name->setWidth(captionWidth);
    name->moveBy(0.0f, moveDown);
    GuiLabel* shown = pane->addLabel(value, TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE);
    shown->moveRightOf(name);
    shown->setWidth(200.0f);
    // Each caption and value pair is also kept in m_properties, alongside its labels.
    m_properties.append(std::make_pair(caption, value));
}

void GuiTextureBoxInspector::applyPreset(Preset preset) {
    if (m_settings == nullptr) {
        return;
    }
    Texture::Visualization& v = *m_settings;
    switch (preset) {
    case SRGB_IMAGE: v = Texture::Visualization::sRGB(); break;
    case RADIANCE: {
        v = Texture::Visualization::defaults();
        // The range top is set to the largest of red, green and blue in the texture's max, so the
        // brightest channel reaches the top. A non-finite max keeps the default.
        const Color4& largest = m_texture->max();
        if (largest.isFinite()) {
            v.max = std::max(largest.r, std::max(largest.g, largest.b));
        }
        break;
    }
    case REFLECTIVITY:
    // Reflectivity and 8-bit normals share the default visualisation.
    case NORMAL_8BIT: v = Texture::Visualization::defaults(); break;
    case NORMAL_FLOAT: v = Texture::Visualization::unitVector(); break;
    case DEPTH_BUFFER: v = Texture::Visualization::depthBuffer(); break;
    case BUMP_IN_ALPHA: v = Texture::Visualization::bumpInAlpha(); break;
    case PRESET_NONE: break;
    }
}

void GuiTextureBoxInspector::render(RenderDevice* renderDevice) const {
    GuiWindow::render(renderDevice);

    // For the next frame: the view follows the record, the labels the texel under the mouse.
    if (m_settings != nullptr) {
        // The record goes into the box every frame, so edits made through the controls or a preset
        // show on the next frame.
        m_textureBox->setVisualization(*m_settings);
    }
    // readbackXY keeps the last texel read, so the labels still show it after the mouse leaves the
    // image.
    const Vector2int16& xy = m_textureBox->readbackXY();
    const int w = m_texture->width();
    const int h = m_texture->height();
    m_xyLabel->setCaption(xyText(xy.x, xy.y));
    if (m_uvLabel != nullptr) {
        m_uvLabel->setCaption(uvText(xy.x, xy.y, w, h));
    }
    if (m_xyzLabel != nullptr) {
        m_xyzLabel->setCaption(xyzText(xy.x, xy.y, w, h));
    }
    m_rgbaLabel->setCaption(rgbaText(m_textureBox->readbackTexel()));
    m_argbLabel->setCaption(argbText(m_textureBox->readbackTexel()));
}

bool GuiTextureBoxInspector::onEvent(const TEvent& event) {
    // The window's own handling comes first.
    if (GuiWindow::onEvent(event)) {
        return true;
    }
    // ESC is consumed even when there is no manager to remove the window from.
    if (event.type == TEventType::KEY_DOWN && event.key.sym == TKey::ESCAPE) {
        if (m_manager != nullptr) {
            m_manager->remove(sharedThis<GuiTextureBoxInspector>());
        }
        return true;
    }
    // Index 0 is the resting entry. Resetting to it after a preset is applied lets the same preset
    // be picked again and fire again.
    if (event.type == TEventType::GUI_ACTION && event.gui.control == m_presetList && m_presetList->selectedIndex() >= 1) {
        applyPreset(Preset(m_presetList->selectedIndex()));
        m_presetList->setSelectedIndex(0);
        return true;
    }
    return false;
}

String GuiTextureBoxInspector::xyLabelText() const {
    return m_xyLabel->caption().text();
}

String GuiTextureBoxInspector::uvOrXyzLabelText() const {
    // Exactly one of the two labels is set in build.
    return (m_uvLabel != nullptr ? m_uvLabel : m_xyzLabel)->caption().text();
}

String GuiTextureBoxInspector::rgbaLabelText() const {
    return m_rgbaLabel->caption().text();
}

String GuiTextureBoxInspector::argbLabelText() const {
    return m_argbLabel->caption().text();
}

} // namespace Tarrow
