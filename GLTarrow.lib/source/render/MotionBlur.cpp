// Motion blur: the noise texture, the tile buffers, the tile-max, neighbour-max and gather passes,
// and the debug overlay of tiles and their motion.
#include <GLTarrow/render/MotionBlur.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Profiler.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gpu/launchShader.h>
#include <GLTarrow/render/MotionBlurSettings.h>
#include <GLTarrow/scene/Camera.h>
#include <Tarrow/core/Random.h>
#include <Tarrow/image/Image4.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Vector2.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tarrow {

namespace {

// Velocity is read and written in the encoding of the screen-space position-change field.
constexpr GBuffer::Field VELOCITY = GBuffer::SS_POSITION_CHANGE;

} // namespace

std::shared_ptr<MotionBlur> MotionBlur::create() {
    return std::shared_ptr<MotionBlur>(new MotionBlur());
}

MotionBlur::~MotionBlur() = default;

// Half the chosen diameter in pixels, rounded up and at least 4; apply also uses it as the tile
// side. 1000 pixels at 0.05 gives 25, while 100 at 0.05 gives 2.5, which rounds up to 3 and is
// raised to 4.
int MotionBlur::maxBlurRadius(float maxBlurDiameterFraction, int screenExtent) {
    // A fraction such as 0.1 is not exact in binary: 1280 x 0.1 lands a hair above 128, and whether
    // that hair survives depends on the precision the product is kept in. A thousandth of a pixel
    // is no blur, so it is dropped before rounding up.
    const double radius = double(screenExtent) * double(maxBlurDiameterFraction) * 0.5;
    return std::max(4, int(std::ceil(radius - 1e-3)));
}

void MotionBlur::makeRandomBuffer() {
    // A fixed seed: the same noise in every run and every instance.
    std::vector<uint8_t> texels(32 * 32 * 3, 0);
    Random random(0xF018A4D2, true);
    for (int k = 0; k < 1024; ++k) {
        texels[size_t(1023 - k) * 3] = uint8_t(random.integer(0, 255));
    }
    m_randomBuffer = Texture::fromMemory("randomBuffer", texels.data(), ImageFormat::RGB8(), 32, 32, 1,
                                         ImageFormat::R8(), Texture::DIM_2D, Texture::Settings::buffer(),
                                         Texture::Preprocess::defaults());
}

// Tile counts round up so that partial tiles at the edge are covered: 1300 trimmed pixels with
// 64-pixel tiles give 21 tiles.
void MotionBlur::sizeBuffers(const std::shared_ptr<Texture>& velocity, int tileSide, const Vector2int16& trim) {
    const int width = velocity->width() - 2 * trim.x;
    const int height = velocity->height() - 2 * trim.y;
    const float inverseTile = 1.0f / float(tileSide);
    const int tilesX = int(std::ceil(float(width) * inverseTile));
    const int tilesY = int(std::ceil(float(height) * inverseTile));

    const ImageFormat* format = velocity->format();
    // Textures and framebuffers are made only on first use or when the velocity format changes;
    // otherwise they are only resized below.
    if (!m_tileMax || m_tileMax->format() != format) {
        const Texture::Settings& buffer = Texture::Settings::buffer();
        // The intermediate is sized height by tilesX. The first tileMax pass writes it, and the
        // second pass reads it into m_tileMax.
        m_tileMaxTemp = Texture::createEmpty("MotionBlur::m_tileMaxTemp", height, tilesX, format, Texture::DIM_2D, buffer);
        m_tileMaxTemp->visualization() = Texture::Visualization::unitVector();
        m_tileMaxTempFramebuffer = Framebuffer::create(m_tileMaxTemp);
        m_tileMax = Texture::createEmpty("MotionBlur::m_tileMax", tilesX, tilesY, format, Texture::DIM_2D, buffer);
        m_tileMax->visualization() = Texture::Visualization::unitVector();
        m_tileMaxFramebuffer = Framebuffer::create(m_tileMax);
        m_neighborMax =
            Texture::createEmpty("MotionBlur::m_neighborMax", tilesX, tilesY, format, Texture::DIM_2D, buffer);
        m_neighborMax->visualization() = m_tileMax->visualization();
        m_neighborMaxFramebuffer = Framebuffer::create(m_neighborMax);
    }
    // Resized on every call, because the tile counts follow the input size and the tile side.
    m_tileMaxTemp->resize(height, tilesX);
    m_tileMax->resize(tilesX, tilesY);
    m_neighborMax->resize(tilesX, tilesY);
}

void MotionBlur::apply(RenderDevice* rd, const std::shared_ptr<Texture>& color, const std::shared_ptr<Texture>& velocity,
                       const GBuffer::Encoding& velocityEncoding, const std::shared_ptr<Texture>& depth,
                       const std::shared_ptr<Camera>& camera, const Vector2int16& trimBandThickness) {
    // When the camera's settings are disabled nothing is drawn and no profiler event is opened.
    const MotionBlurSettings& settings = camera->motionBlurSettings();
    if (!settings.enabled()) {
        return;
    }
    Profiler::beginEvent("MotionBlur::apply", __FILE__, __LINE__);
    if (!m_randomBuffer) {
        makeRandomBuffer();
    }

    // The blur fraction is measured along the axis that the field of view is given for.
    const bool vertical = camera->projection().fieldOfViewDirection() == FOVDirection::VERTICAL;
    const int tileSide = maxBlurRadius(settings.maxBlurDiameterFraction(), vertical ? color->height() : color->width());
    // An odd count puts one sample on the pixel itself. A count below one would take no samples at all.
    const int requested = std::max(settings.numSamples(), 1);
    // A count of 4 becomes 5, 7 stays 7, and a count of 0 or less becomes 1.
    const int numSamplesOdd = requested % 2 == 1 ? requested : requested + 1;
    const float exposureTime = settings.exposureFraction();

    sizeBuffers(velocity, tileSide, trimBandThickness);

    // The input cannot be read while it is the texture being drawn, and the gather reads the colour
    // without the band: copy it in either case.
    const std::shared_ptr<Framebuffer> target = rd->drawFramebuffer();
    const bool drawingIntoColor = target && target->texture(GL_COLOR_ATTACHMENT0) == color;
    std::shared_ptr<Texture> source = color;
    // Otherwise the colour texture is sampled directly.
    if (drawingIntoColor || trimBandThickness.x != 0 || trimBandThickness.y != 0) {
        const int width = color->width() - 2 * trimBandThickness.x;
        const int height = color->height() - 2 * trimBandThickness.y;
        // The copy is reused and only resized when the format matches; a different format makes a
        // new texture.
        if (m_src && m_src->format() == color->format()) {
            m_src->resize(width, height);
        } else {
            m_src = Texture::createEmpty("MotionBlur::m_src", width, height, color->format(), Texture::DIM_2D,
                                         Texture::Settings::buffer());
        }
        Texture::copy(color, m_src, 0, 0, trimBandThickness, 0, rd, false);
        source = m_src;
    }

    Args tileArgs;
    // Velocity is read in its encoding and the tile maxima are written in that same encoding, so
    // every later pass decodes them alike.
    GBuffer::bindReadArgs(tileArgs, VELOCITY, velocity, velocityEncoding);
    GBuffer::bindWriteScaleBias(tileArgs, VELOCITY, velocityEncoding);
    tileArgs.setMacro("maxBlurRadius", tileSide);

    rd->push2D(m_tileMaxTempFramebuffer);
    rd->clear(true, true, true);
    // The first pass reads the full velocity texture shifted by the trim band; the second pass
    // reads the intermediate, which has no band, so its shift is zero.
    tileArgs.setUniform("inputShift", Vector2(float(trimBandThickness.x), float(trimBandThickness.y)));
    tileArgs.setRect(rd->viewport(), -1.0f);
    LAUNCH_SHADER("MotionBlur_tileMax.*", tileArgs);
    rd->popState();

    // Rebinding swaps the intermediate in for velocity; the write scale-bias and maxBlurRadius set
    // earlier stay in tileArgs.
    GBuffer::bindReadArgs(tileArgs, VELOCITY, m_tileMaxTemp, velocityEncoding);
    rd->push2D(m_tileMaxFramebuffer);
    rd->clear(true, true, true);
    tileArgs.setUniform("inputShift", Vector2(0.0f, 0.0f));
    tileArgs.setRect(rd->viewport(), -1.0f);
    LAUNCH_SHADER("MotionBlur_tileMax.*", tileArgs);
    rd->popState();

    rd->push2D(m_neighborMaxFramebuffer);
    // The neighbour buffer is cleared to all zeros before its pass.
    rd->setColorClearValue(Color4(0.0f, 0.0f, 0.0f, 0.0f));
    rd->clear(true, false, false);
    Args neighborArgs;
    GBuffer::bindReadArgs(neighborArgs, VELOCITY, m_tileMax, velocityEncoding);
    GBuffer::bindWriteScaleBias(neighborArgs, VELOCITY, velocityEncoding);
    neighborArgs.setRect(rd->viewport(), -1.0f);
    LAUNCH_SHADER("MotionBlur_neighborMax.*", neighborArgs);
    rd->popState();

    // The gather draws into whatever framebuffer the caller has bound, which is why the colour was
    // copied above when that framebuffer draws into it.
    gather(rd, source, m_neighborMax, velocity, velocityEncoding, depth, numSamplesOdd, tileSide, exposureTime,
           trimBandThickness);

    if (m_debugShowTiles) {
        rd->push2D();
        // The overlay reads m_neighborMax back to the CPU on every frame it is shown.
        drawTiles(rd, velocityEncoding, tileSide);
        rd->popState();
    }
    // Closes the beginEvent above; every path after that call reaches this line.
    Profiler::endEvent();
}

void MotionBlur::gather(RenderDevice* rd, const std::shared_ptr<Texture>& sourceColor,
                        const std::shared_ptr<Texture>& /* neighborMax: read from the member */,
                        const std::shared_ptr<Texture>& velocity, const GBuffer::Encoding& velocityEncoding,
                        const std::shared_ptr<Texture>& depth, int numSamplesOdd, int tileSide, float exposureTime,
                        const Vector2int16& trimBandThickness) {
    // Clears the bound target's colour and clips to the guard band before the gather shader writes
    // the blurred result.
    rd->push2D();
    rd->clear(true, false, false);
    rd->setGuardBandClip2D(trimBandThickness);
    Args args;
    GBuffer::bindReadArgs(args, VELOCITY, velocity, velocityEncoding);
    args.setUniform("neighborMaxBuffer", m_neighborMax);
    args.setUniform("colorBuffer", sourceColor);
    args.setUniform("randomBuffer", m_randomBuffer);
    args.setUniform("exposureTime", exposureTime);
    args.setUniform("depthBuffer", depth);
    args.setUniform("trimBandThickness", trimBandThickness);
    args.setMacro("numSamplesOdd", numSamplesOdd);
    args.setMacro("maxBlurRadius", tileSide);
    args.setRect(rd->viewport(), -1.0f);
    LAUNCH_SHADER("MotionBlur_gather.*", args);
    rd->popState();
}

void MotionBlur::drawTiles(RenderDevice* rd, const GBuffer::Encoding& velocityEncoding, int tileSide) {
    // Sets no texture on unit 0 before the lines are drawn.
    rd->setTexture(0, nullptr);
    const std::shared_ptr<Image4> motion = m_neighborMax->toImage4();
    const float width = float(rd->width());
    const float height = float(rd->height());

    rd->setColor(Color4(0.0f, 0.0f, 0.0f, 1.0f));
    rd->beginPrimitive(PrimitiveType::LINES);
    // Black grid lines every tileSide pixels across the whole target.
    for (int x = 0; float(x) < width; x += tileSide) {
        rd->sendVertex(Vector2(float(x), 0.0f));
        rd->sendVertex(Vector2(float(x), height));
    }
    for (int y = 0; float(y) < height; y += tileSide) {
        rd->sendVertex(Vector2(0.0f, float(y)));
        rd->sendVertex(Vector2(width, float(y)));
    }
    rd->endPrimitive();

    rd->setColor(Color4(1.0f, 1.0f, 1.0f, 1.0f));
    rd->setLineWidth(3.0f);
    rd->beginPrimitive(PrimitiveType::LINES);
    for (int j = 0; j < int(motion->height()); ++j) {
        for (int i = 0; i < int(motion->width()); ++i) {
            const Color4 texel = motion->get(i, j);
            // Each line starts at its tile's centre: tile (2, 0) with 64-pixel tiles is centred at
            // (160, 32).
            const Vector2 centre(float(tileSide) * (float(i) + 0.5f), float(tileSide) * (float(j) + 0.5f));
            // Decoded as the read path does, texel * scale + bias; with the default motion
            // encoding of 64 and -32, a texel of 0.5 decodes to 0.
            const Vector2 decoded(texel.r * velocityEncoding.scale + velocityEncoding.bias,
                                  texel.g * velocityEncoding.scale + velocityEncoding.bias);
            rd->sendVertex(centre);
            rd->sendVertex(centre + decoded);
        }
    }
    rd->endPrimitive();
}

} // namespace Tarrow
