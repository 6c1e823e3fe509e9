// The "Texture Browser": any live texture of the program, chosen by name and shown in a texture box.
#pragma once

#include <GLTarrow/gui/GuiWindow.h>
#include <Tarrow/core/Array.h>

#include <functional>
#include <memory>
#include <string>

namespace Tarrow {

class GuiDropDownList;
class GuiTextureBox;
class Texture;

/**
 The list is a snapshot sorted by name (unnamed textures first, under their address); "Refresh"
 rebuilds it. Textures are held weakly: one that died is dropped when it is selected or at the
 next refresh, and the first live one is shown instead. Closing the window removes it.
*/
class TextureBrowserWindow : public GuiWindow {
public:
    /** Appends weak references to the textures to browse. */
    using TextureSource = std::function<void(Array<std::weak_ptr<Texture>>&)>;

    /** Browses every registered texture (Texture::allTextures) unless another source is given. */
    static std::shared_ptr<TextureBrowserWindow> create(const std::shared_ptr<GuiTheme>& theme,
                                                        const TextureSource& source = TextureSource());

    /**
     Docks at the right edge of the manager's OS window, 40 pixels down, lowering a view too tall
     for the OS window to what fits below that.
    */
    void setManager(WidgetManager* manager) override;

    void refresh();
    void textureChanged();

    int textureIndex() const { return m_textureIndex; }
    void setTextureIndex(int index) { m_textureIndex = index; }
    const Array<std::string>& textureNames() const { return m_textureNames; }
    GuiTextureBox* textureBox() const { return m_textureBox; }
    GuiDropDownList* textureList() const { return m_textureList; }

private:
    TextureBrowserWindow(const std::shared_ptr<GuiTheme>& theme, const TextureSource& source);
    void getTextureList();
    void removeTexture(int index);
    void show(const std::shared_ptr<Texture>& texture, float& aspect);
    /**
     A view 400 wide and as high as the texture's aspect makes it, but never lower than the
     caption lines and, once the OS window is known, never taller than fits on it below the
     docking place; packs, and moves a browser that now runs past the bottom up onto the screen.
    */
    void sizeView();

    TextureSource m_source;
    int m_textureIndex = 0;
    GuiDropDownList* m_textureList = nullptr;
    GuiTextureBox* m_textureBox = nullptr;
    Array<std::string> m_textureNames;
    Array<std::weak_ptr<Texture>> m_textures;
    /** Height over width of the texture shown; 0.5 without one. */
    float m_aspect = 0.5f;
};

} // namespace Tarrow
