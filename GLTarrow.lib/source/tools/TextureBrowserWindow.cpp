// The texture browser: the sorted snapshot of live textures and the view of the chosen one.
#include <GLTarrow/tools/TextureBrowserWindow.h>

#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiTextureBox.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/OSWindow.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/core/stringUtils.h>

#include <algorithm>
#include <cstdint>

namespace Tarrow {

namespace {

/** How far below the OS window's top edge the browser docks. */
constexpr float dockTop = 40.0f;
/** The viewing area's width, which the texture's shape gives its height. */
constexpr float viewWidth = 400.0f;

} // namespace

std::shared_ptr<TextureBrowserWindow> TextureBrowserWindow::create(const std::shared_ptr<GuiTheme>& theme,
                                                                   const TextureSource& source) {
    return std::shared_ptr<TextureBrowserWindow>(new TextureBrowserWindow(theme, source));
}

TextureBrowserWindow::TextureBrowserWindow(const std::shared_ptr<GuiTheme>& theme, const TextureSource& source)
    : GuiWindow("Texture Browser", theme, Rect2D::xywh(5.0f, 54.0f, 200.0f, 0.0f), GuiTheme::WindowStyle::NORMAL,
                CLOSE_REMOVE),
      m_source(source ? source : TextureSource(&Texture::allTextures)) {
    getTextureList();
    m_textureIndex = 0;
    GuiPane* root = pane();
    root->beginRow();
    m_textureList = root->addDropDownList(GuiText(), m_textureNames, &m_textureIndex,
                                          GuiControl::Callback(this, &TextureBrowserWindow::textureChanged));
    root->addButton("Refresh", GuiControl::Callback(this, &TextureBrowserWindow::refresh));
    root->endRow();
    m_textureBox = root->addTextureBox(GuiText(), nullptr, false);
    m_textureBox->setSizeFromInterior(Vector2(viewWidth, 200.0f));
    textureChanged();
    pack();
}

void TextureBrowserWindow::setManager(WidgetManager* manager) {
    GuiWindow::setManager(manager);
    if (manager != nullptr && manager->window() != nullptr) {
        // Now that the screen is known, a view it cannot hold is made lower.
        sizeView();
        const float osWidth = float(manager->window()->width());
        setRect(Rect2D::xywh(osWidth - rect().width(), dockTop, rect().width(), rect().height()));
    }
}

void TextureBrowserWindow::sizeView() {
    // The caption and the size line are written over the view's bottom: a view lower than they
    // are (a texture a texel high) would cut them off.
    const float least = m_textureBox->captionLinesHeight(*theme());
    float height = std::max(viewWidth * m_aspect, least);
    if (manager() != nullptr && manager()->window() != nullptr) {
        // A tall texture gets the height the screen leaves under the docking place, beside the
        // window's title, its controls and its borders (measured at the least height).
        m_textureBox->setSizeFromInterior(Vector2(viewWidth, least));
        pack();
        const float besides = rect().height() - least;
        const float room = float(manager()->window()->height()) - dockTop - besides;
        height = std::max(least, std::min(height, room));
    }
    m_textureBox->setSizeFromInterior(Vector2(viewWidth, height));
    m_textureBox->zoomToFit();
    pack();
    // A browser moved down the screen rises as far as it grew past the bottom.
    if (manager() != nullptr && manager()->window() != nullptr) {
        const float overrun = rect().y1() - float(manager()->window()->height());
        if (overrun > 0.0f) {
            moveTo(Vector2(rect().x0(), std::max(0.0f, rect().y0() - overrun)));
        }
    }
}

void TextureBrowserWindow::getTextureList() {
    m_textures.clear();
    m_textureNames.clear();
    m_source(m_textures);
    // Expired entries first, then by name; they are dropped by the walk below.
    std::sort(m_textures.begin(), m_textures.end(),
              [](const std::weak_ptr<Texture>& a, const std::weak_ptr<Texture>& b) {
                  const std::shared_ptr<Texture> ta = a.lock();
                  const std::shared_ptr<Texture> tb = b.lock();
                  if (ta == nullptr || tb == nullptr) {
                      return ta == nullptr && tb != nullptr;
                  }
                  return ta->name() < tb->name();
              });
    for (int i = 0; i < m_textures.size();) {
        const std::shared_ptr<Texture> texture = m_textures[i].lock();
        if (texture == nullptr) {
            m_textures.remove(i);
            continue;
        }
        m_textureNames.append(!texture->name().empty()
                                  ? std::string(texture->name())
                                  : format("Texture@0x%lx", (unsigned long)(uint32_t)(uintptr_t)texture.get()));
        ++i;
    }
}

void TextureBrowserWindow::removeTexture(int index) {
    alwaysAssert(index >= 0 && index < m_textures.size(), "Tried to remove texture with invalid index");
    alwaysAssert(m_textures.size() == m_textureNames.size(), "Texture and name list out of sync");
    m_textures.remove(index);
    m_textureNames.remove(index);
}

void TextureBrowserWindow::show(const std::shared_ptr<Texture>& texture, float& aspect) {
    m_textureBox->setTexture(texture);
    m_textureBox->setCaption(GuiText(texture->name()));
    // A texture without texels has no shape: it gets the view of no texture.
    const bool empty = texture->width() <= 0 || texture->height() <= 0;
    aspect = empty ? 0.5f : float(texture->height()) / float(texture->width());
}

void TextureBrowserWindow::textureChanged() {
    alwaysAssert(m_textures.size() == m_textureNames.size(), "Texture and name list out of sync");
    float aspect = 0.5f;
    const bool names = m_textureIndex >= 0 && m_textureIndex < m_textures.size();
    const std::shared_ptr<Texture> chosen = names ? m_textures[m_textureIndex].lock() : nullptr;
    if (chosen != nullptr) {
        show(chosen, aspect);
    } else {
        bool removed = false;
        if (names) {
            removeTexture(m_textureIndex);
            removed = true;
        }
        m_textureIndex = 0;
        for (;;) {
            if (m_textures.size() == 0) {
                m_textureIndex = -1;
                m_textureBox->setTexture(nullptr);
                aspect = 0.5f;
                break;
            }
            const std::shared_ptr<Texture> first = m_textures[0].lock();
            if (first != nullptr) {
                show(first, aspect);
                break;
            }
            removeTexture(0);
            removed = true;
        }
        if (removed && m_textureList != nullptr) {
            m_textureList->setList(m_textureNames);
        }
    }
    alwaysAssert(m_textures.size() == m_textureNames.size(), "Texture and name list out of sync");
    m_aspect = aspect;
    sizeView();
}

void TextureBrowserWindow::refresh() {
    getTextureList();
    m_textureList->setList(m_textureNames);
    textureChanged();
}

} // namespace Tarrow
