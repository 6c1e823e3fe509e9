// The OpenGL device: one context and its window, a mirror of the render state that skips redundant
// OpenGL calls, immediate-mode drawing, clearing and read-back, and the frame with its statistics.
#pragma once

#include <GLTarrow/gpu/AttributeArray.h>
#include <GLTarrow/gpu/PrimitiveType.h>
#include <GLTarrow/window/OSWindow.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/Stopwatch.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Color3.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Matrix4.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector2int16.h>
#include <Tarrow/math/Vector3.h>
#include <Tarrow/math/Vector4.h>

#include <GL/glew.h>

#include <cstdint>
#include <memory>

namespace Tarrow {

class Args;
class Framebuffer;
class Image;
class IndexStream;
class ImageFormat;
class Projection;
class Shader;
class TextOutput;
class Texture;
class VertexBuffer;

/**
 Construct on the thread that renders (the device becomes that thread's current device), init
 once, bracket frames with beginFrame/endFrame, cleanup, destroy. Render-state and drawing calls
 are valid between init and cleanup, on the constructing thread only.

 Every setter counts a request in the statistics and calls OpenGL only when the value differs from
 the mirrored state, counting the call too; a float differs only when it is less or greater, so NaN
 never counts as a change. 2-D coordinates put y = 0 at the top: while the window is the draw target
 the projection is flipped in y and viewport and scissor rows are converted to OpenGL's bottom-up
 rows.
*/
class RenderDevice {
public:
    /** Per-frame statistics; beginFrame zeroes all but the two smoothed values. */
    struct Stats {
        /** Requests to change cheap state, whether or not anything changed. */
        int32_t minorStateChanges = 0;
        /** OpenGL calls issued for cheap state. */
        int32_t minorOpenGLStateChanges = 0;
        /** Requests to change expensive state (camera, textures, buffers, clears, depth range). */
        int32_t majorStateChanges = 0;
        int32_t majorOpenGLStateChanges = 0;
        int32_t pushStates = 0;
        /** Primitives drawn, as countTriangles counts them. */
        uint32_t triangles = 0;
        double smoothTriangles = 0;
        /** 1 / duration of the last frame. */
        float frameRate = 0;
        float smoothFrameRate = 0;
    };

    /** The draw-buffer values are OpenGL's own; DRAW_COLORn only exist in application framebuffers. */
    enum DrawBuffer : GLenum {
        DRAW_NONE = GL_NONE,
        DRAW_FRONT_LEFT = GL_FRONT_LEFT,
        DRAW_FRONT_RIGHT = GL_FRONT_RIGHT,
        DRAW_BACK_LEFT = GL_BACK_LEFT,
        DRAW_BACK_RIGHT = GL_BACK_RIGHT,
        DRAW_FRONT = GL_FRONT,
        DRAW_BACK = GL_BACK,
        DRAW_LEFT = GL_LEFT,
        DRAW_RIGHT = GL_RIGHT,
        DRAW_FRONT_AND_BACK = GL_FRONT_AND_BACK,
        DRAW_COLOR0 = GL_COLOR_ATTACHMENT0,
        DRAW_COLOR1 = GL_COLOR_ATTACHMENT1,
        DRAW_COLOR2 = GL_COLOR_ATTACHMENT2,
        DRAW_COLOR3 = GL_COLOR_ATTACHMENT3,
        DRAW_COLOR4 = GL_COLOR_ATTACHMENT4,
        DRAW_COLOR5 = GL_COLOR_ATTACHMENT5,
        DRAW_COLOR6 = GL_COLOR_ATTACHMENT6,
        DRAW_COLOR7 = GL_COLOR_ATTACHMENT7,
        DRAW_COLOR8 = GL_COLOR_ATTACHMENT8,
        DRAW_COLOR9 = GL_COLOR_ATTACHMENT9,
        DRAW_COLOR10 = GL_COLOR_ATTACHMENT10,
        DRAW_COLOR11 = GL_COLOR_ATTACHMENT11,
        DRAW_COLOR12 = GL_COLOR_ATTACHMENT12,
        DRAW_COLOR13 = GL_COLOR_ATTACHMENT13,
        DRAW_COLOR14 = GL_COLOR_ATTACHMENT14,
        DRAW_COLOR15 = GL_COLOR_ATTACHMENT15
    };

    /** Fixed-function texture environment modes; TEX_CURRENT leaves the unit's mode as it is. */
    enum CombineMode : int32_t {
        TEX_REPLACE = 0,
        TEX_BLEND = 1,
        TEX_DECAL = 2,
        TEX_ADD = 3,
        TEX_MODULATE = 4,
        TEX_ADD_SIGNED = 5,
        TEX_SUBTRACT = 6,
        TEX_DOT3_RGB = 7,
        TEX_DOT3_RGBA = 8,
        TEX_CURRENT = 9
    };

    // Arguments that mean "leave this state as it is". GL_LESS is one of them, so a less-than
    // comparison cannot be chosen through the test setters: callers use GL_LEQUAL.
    static constexpr GLenum UNCHANGED_TEST = GL_LESS;
    static constexpr GLenum UNCHANGED_CULL_FACE = 0x409;
    static constexpr GLenum UNCHANGED_READ_BUFFER = 0x8D21;
    static constexpr GLenum UNCHANGED_DRAW_BUFFER = 0x8CF0; // GL_COLOR_ATTACHMENT16
    static constexpr int32_t UNCHANGED_RENDER_MODE = 3;
    static constexpr GLenum UNCHANGED_BLEND_FACTOR = GL_SRC_ALPHA_SATURATE;
    static constexpr GLenum UNCHANGED_BLEND_EQUATION = 0x800C;
    static constexpr GLenum UNCHANGED_STENCIL_OP = 0x150B;

    /** The device tracks this many fixed-function texture units (0 and 1). */
    static constexpr int TRACKED_TEXTURE_UNITS = 2;

    /** One tracked fixed-function texture unit. */
    struct TextureUnit {
        Vector4 texCoord{0.0f, 0.0f, 0.0f, 1.0f};
        /** Row-major; transposed when loaded into OpenGL. */
        float textureMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        int32_t combineMode = TEX_MODULATE;
        float LODBias = 0.0f;
    };

    /** The mirrored OpenGL state. Copies share the bound framebuffers and textures. */
    class RenderState {
    public:
        RenderState(int width = 1, int height = 1, int highestTextureUnitThatChanged = 2);

        /** In the draw target's 2-D convention (origin top-left while drawing to the window). */
        Rect2D viewport;
        Rect2D clip2D;
        bool useClip2D = false;
        bool depthWrite = true;
        bool colorWrite = true;
        bool alphaWrite = true;
        GLenum drawBuffer = GL_BACK;
        GLenum readBuffer = GL_BACK;
        /** Null is the window. */
        std::shared_ptr<Framebuffer> drawFramebuffer;
        std::shared_ptr<Framebuffer> readFramebuffer;
        GLenum depthTest = GL_LEQUAL;
        GLenum alphaTest = GL_ALWAYS;
        float alphaReference = 0.0f;
        float depthClearValue = 1.0f;
        Color4 colorClearValue{0.0f, 0.0f, 0.0f, 1.0f};
        /** 0 culls nothing. */
        GLenum cullFace = GL_BACK;
        bool sRGBConversion = false;
        GLenum stencilTest = GL_ALWAYS;
        int32_t stencilReference = 0;
        int32_t stencilClear = 0;
        GLenum frontStencilFail = GL_KEEP;
        GLenum frontZFail = GL_KEEP;
        GLenum frontZPass = GL_KEEP;
        GLenum backStencilFail = GL_KEEP;
        GLenum backZFail = GL_KEEP;
        GLenum backZPass = GL_KEEP;
        GLenum srcBlendFunc = GL_ONE;
        GLenum dstBlendFunc = GL_ZERO;
        GLenum blendEquation = GL_FUNC_ADD;
        GLenum shadeModel = GL_FLAT;
        /** 0 is off. */
        float polygonOffset = 0.0f;
        /** 0 solid, 1 wireframe, 2 points. */
        int32_t renderMode = 0;
        Color3 specular;
        float shininess = 15.0f;
        float lowDepthRange = 0.0f;
        float highDepthRange = 1.0f;
        float lineWidth = 1.0f;
        float pointSize = 1.0f;
        Color4 color{1.0f, 1.0f, 1.0f, 1.0f};
        Vector3 normal{0.0f, 0.0f, 0.0f};
        /** Highest texture unit touched since the last push; -1 for none. */
        int32_t highestTextureUnitThatChanged = 2;
        TextureUnit textureUnits[TRACKED_TEXTURE_UNITS];
        std::shared_ptr<Texture> textures[TRACKED_TEXTURE_UNITS];
        CoordinateFrame objectToWorldMatrix;
        CoordinateFrame cameraToWorldMatrix;
        CoordinateFrame cameraToWorldMatrixInverse;
        /** As set, without the window's y flip. */
        Matrix4 projectionMatrix;
        /** The draw target is the window. Only setDrawFramebuffer changes it; a restore never copies it. */
        bool invertY = true;
        /** A frame or the projection was set since the last push. */
        bool matricesChanged = true;
    };

    RenderDevice();
    /** Releases members only; call cleanup first. */
    ~RenderDevice();

    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;

    /** The calling thread's device: the last one constructed on it, null when none is alive. */
    static RenderDevice* current();

    /** Opens a window of its own (destroyed again by cleanup) and initialises on it. */
    void init(const OSWindow::Settings& settings);

    /** Initialises on a window that the caller created and keeps owning. Its context must be current. */
    void init(OSWindow* window);

    /** Logs the shutdown; an owned window is destroyed together with every vertex buffer. */
    void cleanup();

    /** Performs the swap that the last endFrame scheduled, then zeroes the frame's counters. */
    void beginFrame();

    /** Measures the frame and schedules a swap for the next beginFrame when automatic swapping is on. */
    void endFrame();

    /** Swaps at once; a scheduled swap is then no longer pending. */
    void swapBuffers();

    /** A pending swap is performed before the setting changes. */
    void setAutoSwap(bool autoSwap);
    bool autoSwap() const { return m_autoSwap; }
    bool swapPending() const { return m_swapPending; }

    /** Writes the GPU and window description as Any-style text. */
    void describeSystem(TextOutput& t);

    OSWindow* window() const { return m_window; }
    const String& cardDescription() const { return m_cardDescription; }
    const Stats& stats() const { return m_stats; }
    const Stopwatch& swapBufferTimer() const { return m_swapTimer; }

    /**
     The frame-statistics step of endFrame for a frame of `frameSeconds` (<= 0 is taken as 0.0001 s):
     the frame rate, and the smoothed rate and triangle count blended by 0.6 per second of frame
     time (clamped to [0.001, 1]), reset outright by a jump of more than 18 %. Non-finite or
     negative smoothed values are clamped.
    */
    static void updateFrameStatistics(Stats& stats, double frameSeconds);

    /** The draw target's size: the bound framebuffer's, else the window's. */
    int width() const;
    int height() const;

    /** The draw target's colour format; null for a framebuffer without a colour attachment. */
    const ImageFormat* colorFormat() const;

    // ---- Render state ----------------------------------------------------------------------

    void setDepthWrite(bool depthWrite);
    void setColorWrite(bool colorWrite);
    void setAlphaWrite(bool alphaWrite);
    /** GL_ALWAYS with depth writes off disables the depth test; it is re-applied even when already set. */
    void setDepthTest(GLenum test);
    void setAlphaTest(GLenum test, float reference);
    /** GL_ALWAYS with every stencil operation GL_KEEP disables the stencil test. */
    void setStencilTest(GLenum test);
    /** Front fail, depth-fail and pass, then the back three; UNCHANGED_STENCIL_OP keeps one. */
    void setStencilOp(GLenum frontStencilFail, GLenum frontZFail, GLenum frontZPass, GLenum backStencilFail,
                      GLenum backZFail, GLenum backZPass);
    /** GL_ONE / GL_ZERO with an adding or subtracting equation turns blending off. */
    void setBlendFunc(GLenum source, GLenum destination, GLenum equation = GL_FUNC_ADD);
    /** GL_FRONT, GL_BACK, GL_FRONT_AND_BACK, or 0 to cull nothing. */
    void setCullFace(GLenum face);
    /** 0 turns the offset off. */
    void setPolygonOffset(float offset);
    /** 0 solid, 1 wireframe, 2 points. */
    void setRenderMode(int32_t mode);
    void setShadeModel(GLenum model);
    /** OpenGL receives at least the device's minimum line width; the state records the request. */
    void setLineWidth(float width);
    void setPointSize(float size);
    void setSpecularCoefficient(const Color3& specular);
    void setShininess(float shininess);
    /** Always sent; not counted. */
    void setColor(const Color4& color);
    /** Always sent. */
    void setNormal(const Vector3& normal);
    void setDepthClearValue(float depth);
    void setColorClearValue(const Color4& color);
    void setStencilClearValue(int32_t stencil);
    void setSRGBConversion(bool enabled);
    void setDepthRange(float low, float high);
    /** In the draw target's 2-D convention; whole pixels by rounding each edge (x + 0.5, truncated). */
    void setViewport(const Rect2D& viewport);
    /**
     Scissors to the rectangle widened to whole pixels. An empty rectangle (or one of area 0) clips
     everything away; one with an infinite corner turns clipping off.
    */
    void setClip2D(const Rect2D& clip);
    /** Clips a band of the given width (x) and height (y) away from every edge of the draw target. */
    void setGuardBandClip2D(const Vector2int16& band);
    /** With a draw framebuffer bound only recorded: the framebuffer's own list of colour buffers applies. */
    void setDrawBuffer(GLenum drawBuffer);
    /** With a read framebuffer bound, window buffers read GL_COLOR_ATTACHMENT0 and missing points nothing. */
    void setReadBuffer(GLenum readBuffer);
    /**
     Null is the window. Switching between a framebuffer and the window turns the y flip on or off,
     which reloads the projection, re-sends the viewport and the 2-D clip and exchanges front and
     back faces in the cull face and the stencil operations.
    */
    void setDrawFramebuffer(const std::shared_ptr<Framebuffer>& framebuffer);
    void setReadFramebuffer(const std::shared_ptr<Framebuffer>& framebuffer);
    /** Draws into and reads from the framebuffer; null is the window. */
    void setFramebuffer(const std::shared_ptr<Framebuffer>& framebuffer);
    /**
     Brings the bound framebuffers' attachments and buffers up to date. Every draw and clear of the
     device does it; code that draws straight through OpenGL (text) calls it first.
    */
    void syncDrawBuffers();
    void setObjectToWorldMatrix(const CoordinateFrame& frame);
    void setCameraToWorldMatrix(const CoordinateFrame& frame);
    void setProjectionMatrix(const Matrix4& projection);
    /** The projection's matrix for the current viewport. */
    void setProjectionMatrix(const Projection& projection);
    void setProjectionAndCameraMatrix(const Projection& projection, const CoordinateFrame& cameraToWorld);

    /** Lines narrower than this are widened when sent to OpenGL. */
    void setMinLineWidth(float width) { m_minLineWidth = width; }
    float minLineWidth() const { return m_minLineWidth; }

    const RenderState& renderState() const { return m_state; }
    const Rect2D& viewport() const { return m_state.viewport; }
    /** The clip rectangle while clipping is on, else the viewport. */
    Rect2D clip2D() const;
    bool depthWrite() const { return m_state.depthWrite; }
    bool colorWrite() const { return m_state.colorWrite; }
    bool alphaWrite() const { return m_state.alphaWrite; }
    GLenum depthTest() const { return m_state.depthTest; }
    GLenum alphaTestFunc() const { return m_state.alphaTest; }
    float alphaTestReference() const { return m_state.alphaReference; }
    GLenum cullFace() const { return m_state.cullFace; }
    bool invertY() const { return m_state.invertY; }
    /** diag(1, -1, 1, 1) while drawing to the window, else the identity. */
    const Matrix4& invertYMatrix() const;
    std::shared_ptr<Framebuffer> drawFramebuffer() const { return m_state.drawFramebuffer; }
    std::shared_ptr<Framebuffer> readFramebuffer() const { return m_state.readFramebuffer; }
    const CoordinateFrame& objectToWorldMatrix() const { return m_state.objectToWorldMatrix; }
    const CoordinateFrame& cameraToWorldMatrix() const { return m_state.cameraToWorldMatrix; }
    CoordinateFrame objectToCameraMatrix() const;
    /** Without the window's y flip. */
    const Matrix4& projectionMatrix() const { return m_state.projectionMatrix; }
    Matrix4 modelViewProjectionMatrix() const;

    /**
     The point in viewport pixels (no y flip), depth in z and 1 / w in w: positive w means in front
     of the camera. A Vector3 is taken as (x, y, z, 1).
    */
    Vector4 project(const Vector4& point) const;
    Vector4 project(const Vector3& point) const;

    // ---- Drawing, clearing and read-back ------------------------------------------------------

    void beginPrimitive(PrimitiveType primitive);
    void sendVertex(const Vector2& vertex);
    void sendVertex(const Vector3& vertex);
    void sendVertex(const Vector4& vertex);
    /** Counts the primitive's vertices and triangles. */
    void endPrimitive();

    /**
     Opens a block of array draws: every array set inside it must come from one VertexBuffer, which
     is bound once. The client array state is restored by endIndexedPrimitives.
    */
    void beginIndexedPrimitives();
    void endIndexedPrimitives();
    /** Binds the array's vertex buffer unless it is the block's buffer already. */
    void bindVertexBufferOf(const AttributeArray& v);
    void setVertexArray(const AttributeArray& v);
    void setNormalArray(const AttributeArray& v);
    void setColorArray(const AttributeArray& v);
    /** An array without elements disables the unit's texture coordinates. */
    void setTexCoordArray(int unit, const AttributeArray& v);
    void setVertexAttribArray(unsigned int attributeIndex, const AttributeArray& v);
    /**
     The usual set at once: arrays without elements are switched off, as are the texture coordinates
     of units above those given and the colour array.
    */
    void setVertexArrays(const AttributeArray& vertex, const AttributeArray& normal, const AttributeArray& texCoord0,
                         const AttributeArray& texCoord1);
    /** Draws the stream's indices (nothing for an empty stream) and counts the triangles of every instance. */
    void sendIndices(PrimitiveType primitive, const IndexStream& indices, int instances = 1, bool instanced = false);

    /**
     Draws from the bound vertex arrays with indices of 1, 2 or 4 bytes, from client memory or, with
     an element buffer bound, at that byte offset into it. Counts nothing: sendIndices counts.
    */
    void drawElements(PrimitiveType primitive, int indexBytes, int indexCount, const void* indices, int instances = 1,
                      bool instanced = false);
    /** Draws `vertexCount` vertices of the bound arrays from `firstVertex` on. */
    void drawArrays(PrimitiveType primitive, int vertexCount, int firstVertex = 0);
    /** Draws vertices 0 to vertexCount - 1 of the bound arrays, `instances` times. */
    void sendSequentialIndices(PrimitiveType primitive, int vertexCount, int instances = 1);

    /**
     Runs the shader with args: its program variant for the macros, every uniform and stream, then
     the draw or dispatch args implies (streams, CPU data, the rectangle, a compute grid). A shader
     that failed to load, or has no program after the failure prompt, only logs that it was skipped.
    */
    void apply(const std::shared_ptr<Shader>& shader, const Args& args);

    /** The primitives that `vertexCount` vertices make: points, lines, triangles or two per quad. */
    static uint32_t trianglesOf(PrimitiveType primitive, int vertexCount);

    /** Adds the primitives that `vertexCount` vertices make to the frame's triangle count. */
    void countTriangles(PrimitiveType primitive, int vertexCount);

    /**
     Clears with the state's clear values. Colour and depth writes that are off are turned on for
     the clear and off again; the alpha mask is left as it is, so alpha keeps its value while alpha
     writes are off.
    */
    void clear(bool clearColor = true, bool clearDepth = true, bool clearStencil = true);

    // ---- State stack and 2-D mode ------------------------------------------------------------

    /** Saves the whole state; the matching popState restores it. */
    void pushState();
    /**
     The same, then renders into the framebuffer (when not null) without clipping and with a
     viewport of its size.
    */
    void pushState(const std::shared_ptr<Framebuffer>& framebuffer);
    /**
     Restores the state of the matching push, sending only what differs: the texture units touched
     since the push, and the matrices only when one was set since the push.
    */
    void popState();
    /**
     A pushed level for drawing in pixels of the current viewport: y grows downwards, depth writes
     are off, the depth test passes everything and nothing is culled. Closed with popState.
    */
    void push2D();
    /** The same in the given viewport's pixels. */
    void push2D(const Rect2D& viewport);
    /**
     Into the framebuffer (null: the window), over its whole size; a null framebuffer or one without
     size gives the window's size.
    */
    void push2D(const std::shared_ptr<Framebuffer>& framebuffer);
    void push2D(const std::shared_ptr<Framebuffer>& framebuffer, const Rect2D& viewport);

    // ---- Fixed-function texture units (0 and 1) ----------------------------------------------

    /**
     Binds the texture on the unit and, on a fixed-function unit, enables its target alone; null
     disables every target of a fixed-function unit. The same texture object again does nothing.
    */
    void setTexture(int unit, const std::shared_ptr<Texture>& texture);
    /** Always sent. */
    void setTexCoord(int unit, const Vector4& texCoord);
    /** Taken as (s, t, 0, 1). */
    void setTexCoord(int unit, const Vector2& texCoord);
    /** A CombineMode; modes whose extension is missing fall back to GL_BLEND. */
    void setTextureCombineMode(int unit, int32_t mode);
    /** 16 floats in row-major order; sent only when they differ bytewise from the unit's. */
    void setTextureMatrix(int unit, const float matrix[16]);
    void setTextureMatrix(int unit, const Matrix4& matrix);
    /** Sends without comparing; leaves OpenGL's matrix mode at GL_TEXTURE. */
    void forceSetTextureMatrix(int unit, const float matrix[16]);
    void setTextureLODBias(int unit, float bias);

    /** The draw target's size read from the current read buffer, as RGB8 or RGBA8; flipInY puts row 0 at the top. */
    std::shared_ptr<Image> screenshotImage(bool getAlpha = false, bool flipInY = true);

    /**
     Replaces the texture's level 0 with the rectangle of the current read buffer. Rows count from
     OpenGL's bottom row while reading the window; with a read framebuffer the rectangle's rows are
     taken from the top of the viewport. A null format keeps the texture's.
    */
    void copyTextureFromScreen(const std::shared_ptr<Texture>& texture, const Rect2D& rectangle,
                               const ImageFormat* format = nullptr);

private:
    /** Sends the viewport without comparing; rows follow the draw target's convention. */
    void forceSetViewport(const Rect2D& viewport);
    void forceSetProjectionMatrix(const Matrix4& projection);
    /**
     OpenGL writes depth only while its test is enabled, so GL_ALWAYS is enabled or disabled by the
     depth mask: called whenever the mask changes.
    */
    void reapplyAlwaysDepthTest();
    void applyCullFace(GLenum face);
    void applyStencilTest(GLenum test, int32_t reference);
    void applyStencilOp(GLenum frontStencilFail, GLenum frontZFail, GLenum frontZPass, GLenum backStencilFail,
                        GLenum backZFail, GLenum backZPass);
    /** Makes the unit OpenGL's active texture unit, where multitexturing exists. */
    void selectTextureUnit(int unit);
    /** Records that the open state level touched the unit, so the pop restores it. */
    void noteTextureUnitChanged(int unit);
    /**
     Binds the unit's mirrored texture again after something else (a shader launch) bound another
     texture on it, so OpenGL holds what the mirror says and setTexture may keep skipping unchanged
     textures.
    */
    void rebindMirroredTexture(int unit);
    /** Makes the current state equal to `s` through the setters: only what differs reaches OpenGL. */
    void setState(const RenderState& s);
    void syncReadBuffer(bool alreadyBound);
    /** The read buffer to send for the state's value while a read framebuffer is bound. */
    GLenum framebufferReadBuffer(GLenum readBuffer) const;
    void setVideoMode();
    void resetState();
    void logCapabilities(const OSWindow::Settings& requested);
    /** Height of the draw target, for converting rows. */
    int targetHeight() const;
    /** The swap, timed. */
    void timedSwap();

    OSWindow* m_window = nullptr;
    bool m_deleteWindow = false;
    int32_t m_beginEndFrame = 0;
    bool m_autoSwap = true;
    bool m_swapPending = false;
    int32_t m_currentPrimitive = 0;
    int32_t m_currentPrimitiveVertexCount = 0;
    String m_cardDescription;
    double m_lastTime = 0;
    Stats m_stats;
    Stopwatch m_swapTimer{"Stopwatch"};
    GLuint m_lastBoundTexture[TRACKED_TEXTURE_UNITS] = {0, 0};
    float m_minLineWidth = 0.0f;
    bool m_inPrimitive = false;
    bool m_inIndexedPrimitive = false;
    /** The buffer shared by the arrays of the open indexed-primitive block. */
    std::shared_ptr<VertexBuffer> m_currentVertexBuffer;
    /** The texture-coordinate arrays setVertexArrays was given, kept for the block. */
    Array<AttributeArray> m_tempArrays;
    /** The highest unit whose texture coordinates setVertexArrays enabled. */
    int32_t m_highestTexCoordArray = -1;
    int32_t m_numTextureUnits = 0;
    int32_t m_numTextures = 0;
    int32_t m_numTextureCoords = 0;
    RenderState m_state;
    Array<RenderState> m_stateStack;
};

} // namespace Tarrow
