// How a texture box turns texels into screen colours (the two visualisation shaders, shared by
// every box, and their arguments), and saving what it shows.
#include <GLTarrow/gui/GuiTextureBox.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/Profiler.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Shader.h>
#include <GLTarrow/gui/FileDialog.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/consolePrint.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/image/Image.h>

#include <cctype>

namespace Tarrow {

namespace {

// Every box shares the two programs while any box holds them; the first box that needs one after
// all holders are gone loads it again.
std::weak_ptr<Shader> s_shader2D;
std::weak_ptr<Shader> s_shaderCubeMap;

// The prompt is a function-local static, created on first use and empty until setFilenamePrompt
// sets it.
GuiTextureBox::FilenamePrompt& filenamePrompt() {
    static GuiTextureBox::FilenamePrompt prompt;
    return prompt;
}

// An empty string counts as blank.
bool isBlank(const String& text) {
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

} // namespace

const Matrix4& GuiTextureBox::colorShift(Texture::Visualization::Channels channels) {
    // This matrix is returned for any Channels value outside the table.
    static const Matrix4 zero = Matrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // Three equal rows: one weighted sum of the texel shown as grey.
    static const auto grey = [](float r, float g, float b, float a) {
        // The fourth row is zero, so alpha gets no weight from the texel.
        return Matrix4(r, g, b, a, r, g, b, a, r, g, b, a, 0, 0, 0, 0);
    };
    // Each matrix's rows give one output channel as weights of the texel's r, g, b and a. The
    // first keeps r, g and b as they are, and the second keeps red alone.
    static const Matrix4 table[] = {
        Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0),
        Matrix4(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
        Matrix4(0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
        Matrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0),
        grey(1, 0, 0, 0),
        grey(0, 1, 0, 0),
        grey(0, 0, 1, 0),
        grey(0, 0, 0, 1),
        grey(0.33333334f, 0.33333334f, 0.33333334f, 0),
        // The Rec. 709 luma weights.
        grey(0.2126f, 0.7152f, 0.0722f, 0),
    };
    const int index = int(channels);
    // An out-of-range value falls back to the zero matrix instead of indexing past the table.
    return index >= 0 && index < int(sizeof(table) / sizeof(table[0])) ? table[index] : zero;
}

const std::shared_ptr<Shader>& GuiTextureBox::shaderFor(bool isCubeMap) const {
    // This is a reference to the member, so the first call fills this box's holder and later calls
    // skip the shared lookup.
    std::shared_ptr<Shader>& held = isCubeMap ? m_cubeMapShader : m_shader;
    if (held == nullptr) {
        std::weak_ptr<Shader>& shared = isCubeMap ? s_shaderCubeMap : s_shader2D;
        // Locking reuses a program that another box still holds.
        held = shared.lock();
        if (held == nullptr) {
            held = Shader::fromFiles(System::findDataFile(isCubeMap ? "GuiTextureBox/GuiTextureBox_Cubemap.pix"
                                                                    : "GuiTextureBox/GuiTextureBox_2D.pix"));
            // The shared link is weak, so the program is freed once the last box holding it lets
            // go.
            shared = held;
        }
    }
    return held;
}

void GuiTextureBox::setVisualization(const Texture::Visualization& settings) {
    m_settings = settings;
    alwaysAssert(GLCaps::supports_GL_ARB_shading_language_100(),
                 "GuiTextureBox requires GLSL shader support for these GuiTextureBox::Settings");
    alwaysAssert(m_texture != nullptr, "GuiTextureBox::setVisualization(): no texture is set");
    if (m_texture != nullptr) {
        // The matching program is loaded here rather than at the first draw.
        shaderFor(m_texture->dimension() == Texture::DIM_CUBE_MAP);
    }
}

void GuiTextureBox::setShaderArgs(Args& args, bool isCubeMap) const {
    // The macro lets one program source serve rectangle textures as well.
    args.setMacro("IS_GL_TEXTURE_RECTANGLE", m_texture->dimension() == Texture::DIM_2D_RECT ? 1 : 0);
    args.setUniform("texture", m_texture);
    args.setUniform("adjustGamma", m_settings.documentGamma * 0.45454544f);
    // The range [min, max] goes in as an offset of -min and a factor of 1 / (max - min). Min 2 and
    // max 6 give -2 and 0.25.
    args.setUniform("bias", -m_settings.min);
    // An empty range would scale by infinity: it is shown as a range of 1 from min on.
    const float range = m_settings.max - m_settings.min;
    args.setUniform("scale", range != 0.0f ? 1.0f / range : 1.0f);
    args.setUniform("invertIntensity", m_settings.invertIntensity);
    args.setUniform("colorShift", colorShift(m_settings.channels));
    if (isCubeMap) {
        args.setUniform("edgeThreshold",
                        m_showCubemapEdges ? 2.0f - 10.0f / float(m_texture->width()) : 3.0f);
    }
}

void GuiTextureBox::drawTexture(RenderDevice* renderDevice, const Rect2D& target) const {
    if (m_texture == nullptr || target.isEmpty()) {
        return;
    }
    // The shader's output replaces the pixels.
    renderDevice->setAlphaTest(GL_ALWAYS, 0.0f);
    renderDevice->setBlendFunc(GL_ONE, GL_ZERO, GL_FUNC_ADD);

    // Depth textures are shown as values, not as comparison results.
    const Texture::DepthReadMode readMode = m_texture->settings().depthReadMode;
    // The texture's own read mode is restored after the draw.
    m_texture->setDepthReadMode(Texture::DEPTH_NORMAL);

    const bool isCubeMap = m_texture->dimension() == Texture::DIM_CUBE_MAP;
    const std::shared_ptr<Shader>& shader = shaderFor(isCubeMap);
    renderDevice->setTexture(0, m_texture);
    Args args;
    setShaderArgs(args, isCubeMap);
    args.setRect(target, -1.0f);
    // The profiler event is named after the program in use.
    Profiler::beginEvent(shader->name(), __FILE__, __LINE__);
    renderDevice->apply(shader, args);
    Profiler::endEvent();

    m_texture->setDepthReadMode(readMode);
    // Texture unit 0 is left unbound after the draw.
    renderDevice->setTexture(0, nullptr);
}

String GuiTextureBox::proposedFilename() const {
    String base = m_caption.text();
    // Characters that would split a path, a name or an extension become underscores. "Depth: 1.0"
    // becomes "Depth__1_0".
    for (char& c : base) {
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '"' || c == '\'' || c == '.' || c == '/' ||
            c == ':' || c == '\\') {
            c = '_';
        }
    }
    if (base.empty()) {
        base = "image";
    }
    // The current date goes in front of the caption text.
    base = System::currentDateString() + "-" + base;
    // The first number without an existing file wins. If "-0.png" exists, "-1.png" is tried, and
    // so on with no upper bound.
    for (int n = 0;; ++n) {
        const String name = format("%s-%d.png", base.c_str(), n);
        if (!FileSystem::exists(name, false)) {
            return name;
        }
    }
}

void GuiTextureBox::setFilenamePrompt(const FilenamePrompt& prompt) {
    // The prompt is one static shared by every box.
    filenamePrompt() = prompt;
}

bool GuiTextureBox::save() {
    if (m_texture == nullptr) {
        return false;
    }
    String name = proposedFilename();
    bool accepted = false;
    // A set prompt takes the place of the file dialog. With neither a prompt nor a window, nothing
    // is saved.
    if (filenamePrompt()) {
        // The prompt may change `name` before it is checked.
        accepted = filenamePrompt()(m_window, name);
    } else if (m_window != nullptr) {
        accepted = FileDialog::create(m_window->sharedThis<GuiWindow>(), "")->getFilename(name, "Enter Filename");
    }
    // A blank answer is a cancel: there is no file called "".
    if (!accepted || isBlank(name)) {
        return false;
    }
    // A name that cannot be written (a missing folder, a type no codec writes) is reported and
    // saves nothing; the user may save again under another name.
    try {
        saveImage(name);
    } catch (const Image::Error& e) {
        consolePrintf("GuiTextureBox::save(): cannot save \"%s\": %s\n", name.c_str(), e.reason.c_str());
        return false;
    }
    return true;
}

void GuiTextureBox::saveImage(const String& filename) const {
    alwaysAssert(m_texture != nullptr, "GuiTextureBox::saveImage(): no texture is set");
    const bool isCubeMap = m_texture->dimension() == Texture::DIM_CUBE_MAP;
    // A cube map is rendered into a target four faces wide and two high.
    const int w = isCubeMap ? 4 * m_texture->width() : m_texture->width();
    const int h = isCubeMap ? 2 * m_texture->height() : m_texture->height();
    const std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create("GuiTextureBox: save");
    const std::shared_ptr<Texture> color = Texture::createEmpty("GuiTextureBox: save", w, h, ImageFormat::RGB8(),
                                                                Texture::DIM_2D, Texture::Settings::video());
    framebuffer->set(GL_COLOR_ATTACHMENT0, color);

    RenderDevice* renderDevice = RenderDevice::current();
    renderDevice->push2D(framebuffer);
    // The clear is white, so any part the texture does not cover comes out white.
    renderDevice->setColorClearValue(Color4(1.0f, 1.0f, 1.0f, 1.0f));
    renderDevice->clear(true, true, true);
    // The whole viewport is the target, so the texture fills the saved image.
    drawTexture(renderDevice, renderDevice->viewport());
    // The device state pushed for the framebuffer is restored before the read-back.
    renderDevice->popState();

    color->toImage(ImageFormat::AUTO(), 0, 0)->save(filename);
}

} // namespace Tarrow
