// A GUI view of one GPU texture: zoomed and panned, drawn through a visualisation shader that picks
// channels, remaps a value range and undoes a document gamma; it reads back the texel under the
// mouse, saves what it shows, and opens an inspector window.
#pragma once

#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiContainer.h>
#include <GLTarrow/gui/GuiText.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/Matrix4.h>
#include <Tarrow/math/Vector2int16.h>

#include <functional>
#include <memory>

namespace Tarrow {

class Args;
class GuiPane;
class GuiTextureBoxInspector;
class ImageFormat;
class Shader;

/**
 Two modes, chosen when the box is made. Not embedded (a texture browser's thumbnails): a framed
 view with the caption and the size over the image; a click opens the texture's inspector.
 Embedded (inside the inspector): a canvas with a tool bar (save, zoom in, fit, 1:1, zoom out),
 dragging pans, and the texel under the mouse is read back each frame.

 The display maps the texture's rectangle (twice as wide for a cube map, shown unfolded) to
 centre(clip bounds) + zoom * (texel - texture centre + offset): zoom is screen pixels per texel,
 offset the texture centre's place relative to the view centre, in texels.
*/
class GuiTextureBox : public GuiContainer {
public:
    /** Asks for the name to save under, starting from `name`; false (or a blank name) cancels. */
    using FilenamePrompt = std::function<bool(GuiWindow* window, String& name)>;

    GuiTextureBox(GuiContainer* parent, const GuiText& caption, const std::shared_ptr<Texture>& texture,
                  bool embeddedMode);
    /** Closes an inspector opened from this box: it edits this box's settings. */
    ~GuiTextureBox() override;

    /** The click rectangle becomes the viewing area; the tool bar sits at the bottom right. */
    void setRect(const Rect2D& r) override;
    void findControlUnderMouse(const Vector2& point, GuiControl*& control) override;
    void render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const override;
    bool onEvent(const TEvent& event) override;

    /**
     Nothing for the texture already shown. Otherwise closes the inspector, takes the texture's own
     visualisation, and fits the view when there was no texture before.
    */
    void setTexture(const std::shared_ptr<Texture>& texture);
    const std::shared_ptr<Texture>& texture() const { return m_texture; }

    /** Stores the settings and loads the shader the texture needs. Requires a texture. */
    void setVisualization(const Texture::Visualization& settings);
    const Texture::Visualization& visualization() const { return m_settings; }

    /** The largest view of the texture's aspect that fits; zoom 1 without a texture. Recentres. */
    void zoomToFit();
    /** By the square root of 2; the texel at the view centre stays there. */
    void zoomIn();
    void zoomOut();
    /** One screen pixel per texel, recentred. */
    void zoomTo1();

    /** Sizes the box so that its viewing area has the given size. */
    void setSizeFromInterior(const Vector2& interiorSize);
    /**
     The height that the caption and the size line, written over the bottom of the view when the
     box is not embedded, take with their backing: a view lower than this cuts them off.
    */
    float captionLinesHeight(const GuiTheme& theme) const;

    /**
     Proposes a name, asks for it in a modal file dialog, and writes the visualised texture there.
     A cancelled or blank answer writes nothing; a name that cannot be written is reported on the
     console and writes nothing. Returns whether a file was written.
    */
    bool save();
    /**
     "<date>-<caption>-<n>.png" with the caption's blanks, quotes, dots, slashes and colons made
     underscores ("image" when nothing is left) and n the first number whose file does not exist.
    */
    String proposedFilename() const;
    /**
     Writes what the box shows (channels, range and gamma applied) at the texture's size, a cube
     map unfolded at 4w x 2h, into an RGB8 image file; the extension picks the format.
    */
    void saveImage(const String& filename) const;

    /** Replaces the file dialog every box's save asks through (an empty prompt brings the dialog back). */
    static void setFilenamePrompt(const FilenamePrompt& prompt);

    /** Opens the inspector window for the texture, or brings the open one forward. Needs a texture. */
    void showInspector();
    std::shared_ptr<GuiTextureBoxInspector> inspector() const { return m_inspector.lock(); }

    /** The part of a box rectangle the canvas takes: all of it, or above the tool bar when embedded. */
    Rect2D viewRect(const Rect2D& bounds) const;

    /** Draws the whole visualised texture into `target` (device pixels of the current 2-D frame). */
    void drawTexture(RenderDevice* renderDevice, const Rect2D& target) const;

    /** Rebuilds the size caption when the texture's size or format changed. */
    void updateSizeCaption();
    /** "512x256 RGBA8", or "256² RGBA8" for a square texture (² the Latin-1 byte 0xB2). */
    const GuiText& sizeCaption() const { return m_sizeCaption; }

    /** Where the texture is drawn, in the parent's client coordinates; empty without a texture. */
    Rect2D drawRect() const;
    /** The viewing area in the parent's client coordinates. */
    const Rect2D& clipBounds() const { return m_clipBounds; }
    float zoom() const { return m_zoom; }
    const Vector2& offset() const { return m_offset; }
    bool embedded() const { return m_embeddedMode; }
    bool dragging() const { return m_dragging; }
    GuiPane* toolbar() const { return m_toolbar; }
    bool toolbarPinned() const { return m_toolbarPinned; }
    /** Unpinned, the tool bar shows only while its pane morphs. */
    void setToolbarPinned(bool pinned);

    /** The last texel read back under the mouse and its coordinates ((-1, -1) before the first). */
    const Color4& readbackTexel() const { return m_readbackTexel; }
    const Vector2int16& readbackXY() const { return m_readbackXY; }
    /** Reads back the texel under `point` (parent client coordinates) when it lies on the texture. */
    void readBackAt(const Vector2& point, RenderDevice* renderDevice = nullptr);

    /** Marks the faces' edges of a cube map; bound to the inspector's "Show Cube Edges". */
    bool& showCubemapEdges() { return m_showCubemapEdges; }
    bool showCubemapEdges() const { return m_showCubemapEdges; }

    /** The row of the colour-shift table for a channels value: row i makes displayed channel i. */
    static const Matrix4& colorShift(Texture::Visualization::Channels channels);
    /** Fills the macro and uniforms of one draw. */
    void setShaderArgs(Args& args, bool isCubeMap) const;

private:
    /** The tool bar's save button. */
    void saveFromToolbar() { save(); }
    /** The shader for the current texture, loaded (and shared between boxes) on first need. */
    const std::shared_ptr<Shader>& shaderFor(bool isCubeMap) const;
    /** The texture's extent as drawn: w x h, or 2w x h for a cube map. */
    Vector2 drawnExtent() const;

    std::shared_ptr<Texture> m_texture;
    std::weak_ptr<GuiTextureBoxInspector> m_inspector;
    Texture::Visualization m_settings;
    Rect2D m_clipBounds;
    bool m_showInfo;
    bool m_showCubemapEdges = false;
    GuiText m_sizeCaption;
    Vector2int16 m_lastSize = Vector2int16(0, 0);
    const ImageFormat* m_lastFormat = nullptr;
    GuiPane* m_toolbar = nullptr;
    /** Pinned from the start: nothing else would ever show the tool bar. */
    bool m_toolbarPinned = true;
    mutable std::shared_ptr<Shader> m_shader;
    mutable std::shared_ptr<Shader> m_cubeMapShader;
    float m_zoom = 1.0f;
    Vector2 m_offset = Vector2(0.0f, 0.0f);
    bool m_dragging = false;
    Vector2 m_dragStart = Vector2(0.0f, 0.0f);
    Vector2 m_offsetAtDragStart = Vector2(0.0f, 0.0f);
    Color4 m_readbackTexel = Color4(0.0f, 0.0f, 0.0f, 0.0f);
    Vector2int16 m_readbackXY = Vector2int16(-1, -1);
    bool m_embeddedMode;
};

} // namespace Tarrow
