// The window a texture box opens: the texture large in an embedded, pannable view, the controls of
// its visualisation, the texel under the mouse in four forms, and the texture's properties.
#pragma once

#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <Tarrow/core/Array.h>

#include <memory>
#include <utility>

namespace Tarrow {

class GuiDropDownList;
class GuiLabel;
class GuiTextureBox;

/**
 Edits the visualisation settings of the box that opened it in place, so both views show the same
 thing. It lives until its close button, ESC, a new texture in the opening box, or the opening
 box's end; the box detaches it first in the last case, after which it edits nothing.
*/
class GuiTextureBoxInspector : public GuiWindow {
public:
    /** The presets of "Vis. Preset", after its resting entry "<Click to load>". */
    enum Preset { PRESET_NONE = 0, SRGB_IMAGE, RADIANCE, REFLECTIVITY, NORMAL_8BIT, NORMAL_FLOAT, DEPTH_BUFFER, BUMP_IN_ALPHA };

    /** Centred on the OS window of the opening window's manager, and visible. */
    static std::shared_ptr<GuiTextureBoxInspector> create(const String& caption, const std::shared_ptr<Texture>& texture,
                                                         Texture::Visualization* settings,
                                                         const std::shared_ptr<GuiWindow>& parentWindow);
    ~GuiTextureBoxInspector() override;

    /** Draws the window, then takes the settings into the view and refreshes the read-out for the next frame. */
    void render(RenderDevice* renderDevice) const override;
    /** ESC closes the inspector; choosing a preset applies it and puts the list back on "<Click to load>". */
    bool onEvent(const TEvent& event) override;

    /** Sets the settings record to the preset's values ("Radiance" takes the texture's largest finite maximum). */
    void applyPreset(Preset preset);

    /** The opening box is going: the settings record is no longer there to edit. */
    void detach() { m_settings = nullptr; }

    GuiTextureBox* textureBox() const { return m_textureBox; }
    GuiDropDownList* presetList() const { return m_presetList; }
    GuiDropDownList* channelList() const { return m_channelList; }
    const std::shared_ptr<Texture>& texture() const { return m_texture; }

    /** The preset captions in list order, "<Click to load>" first. */
    static const Array<String>& presetCaptions();
    /** The channel captions in value order ("RGB" ... "True Luminance"). */
    static const Array<String>& channelCaptions();

    /** The read-out texts of a texel at (x, y) of a w x h texture (cube map: a direction instead of uv). */
    static String xyText(int x, int y);
    static String uvText(int x, int y, int w, int h);
    static String xyzText(int x, int y, int w, int h);
    static String rgbaText(const Color4& c);
    static String argbText(const Color4& c);
    /** "(%6.3f, ...)" when all four are finite, else "Unknown". */
    static String statisticText(const Color4& c);
    /** "%-5d (%d x %d)": the level and the texture's size there. */
    static String mipLevelText(int level, int width, int height);

    /** The property rows (caption, value) as built into the window. */
    const Array<std::pair<String, String>>& properties() const { return m_properties; }
    /** The read-out labels' current texts: xy, uv or xyz, rgba, ARGB. */
    String xyLabelText() const;
    String uvOrXyzLabelText() const;
    String rgbaLabelText() const;
    String argbLabelText() const;

protected:
    GuiTextureBoxInspector(const String& caption, const std::shared_ptr<Texture>& texture,
                           Texture::Visualization* settings, const std::shared_ptr<GuiWindow>& parentWindow);

private:
    /** One float of the settings record, reached through the inspector so that a detached one edits nothing. */
    class SettingsField {
    public:
        SettingsField(GuiTextureBoxInspector* owner, float Texture::Visualization::*member)
            : m_owner(owner), m_member(member) {}
        float get() const { return m_owner->m_settings != nullptr ? m_owner->m_settings->*m_member : 0.0f; }
        void set(float value) {
            if (m_owner->m_settings != nullptr) {
                m_owner->m_settings->*m_member = value;
            }
        }

    private:
        GuiTextureBoxInspector* m_owner;
        float Texture::Visualization::*m_member;
    };

    /** The channels as an int for the list, written back clamped to the enumeration. */
    class ChannelsField {
    public:
        explicit ChannelsField(GuiTextureBoxInspector* owner) : m_owner(owner) {}
        int get() const { return m_owner->m_settings != nullptr ? int(m_owner->m_settings->channels) : 0; }
        void set(int value) {
            if (m_owner->m_settings != nullptr && value >= 0 && value <= int(Texture::Visualization::Luminance)) {
                m_owner->m_settings->channels = Texture::Visualization::Channels(value);
            }
        }

    private:
        GuiTextureBoxInspector* m_owner;
    };

    void build(int osWidth, int osHeight);
    void addProperty(class GuiPane* pane, const String& caption, const String& value, float captionWidth = 130.0f,
                     float moveDown = 0.0f);

    Texture::Visualization* m_settings;
    std::shared_ptr<Texture> m_texture;
    GuiTextureBox* m_textureBox = nullptr;
    std::shared_ptr<GuiWindow> m_parentWindow;
    GuiDropDownList* m_presetList = nullptr;
    GuiDropDownList* m_channelList = nullptr;
    GuiLabel* m_xyLabel = nullptr;
    GuiLabel* m_uvLabel = nullptr;
    GuiLabel* m_xyzLabel = nullptr;
    GuiLabel* m_rgbaLabel = nullptr;
    GuiLabel* m_argbLabel = nullptr;
    Array<std::pair<String, String>> m_properties;
    SettingsField m_gammaField{this, &Texture::Visualization::documentGamma};
    SettingsField m_minField{this, &Texture::Visualization::min};
    SettingsField m_maxField{this, &Texture::Visualization::max};
    ChannelsField m_channelsField{this};
};

} // namespace Tarrow
