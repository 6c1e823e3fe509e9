// The fixed-function texture units 0 and 1: bound textures, texture coordinates, texture matrices,
// combine modes and level-of-detail bias, each mirrored and restored by the state stack.
#include <GLTarrow/gpu/RenderDevice.h>

#include "renderDeviceInternal.h"

#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gpu/glUtilities.h>
#include <Tarrow/core/debugAssert.h>

#include <algorithm>
#include <cstring>

namespace Tarrow {

namespace {

/** Asked once per process, on the first combine-mode change. */
struct CombineExtensions {
    // Each flag is true when GLCaps reports the extension. The flags choose between a combine mode
    // and its GL_BLEND fallback in environmentMode.
    bool textureEnvCombine = false;
    bool textureEnvAdd = false;
    bool textureEnvDot3 = false;
};

const CombineExtensions& combineExtensions() {
    // This is a function-local static, so the three GLCaps queries run once, on the first call.
    // Every later call returns the same answers.
    static const CombineExtensions extensions{GLCaps::supports("GL_ARB_texture_env_combine"),
                                              GLCaps::supports("GL_EXT_texture_env_add"),
                                              GLCaps::supports("GL_ARB_texture_env_dot3")};
    return extensions;
}

/** The environment mode for a combine mode; false for values outside 0-8. */
bool environmentMode(int32_t mode, GLint& result) {
    const CombineExtensions& has = combineExtensions();
    switch (mode) {
    case RenderDevice::TEX_REPLACE: result = GL_REPLACE; return true;
    case RenderDevice::TEX_BLEND: result = GL_BLEND; return true;
    case RenderDevice::TEX_DECAL: result = GL_DECAL; return true;
    // Each extended mode falls back to GL_BLEND when its flag is false. For example, TEX_DOT3_RGB
    // on a driver without the dot3 extension gets GL_BLEND.
    case RenderDevice::TEX_ADD: result = has.textureEnvCombine ? GL_ADD : GL_BLEND; return true;
    case RenderDevice::TEX_MODULATE: result = GL_MODULATE; return true;
    case RenderDevice::TEX_ADD_SIGNED: result = has.textureEnvAdd ? GL_ADD_SIGNED : GL_BLEND; return true;
    case RenderDevice::TEX_SUBTRACT: result = has.textureEnvAdd ? GL_SUBTRACT : GL_BLEND; return true;
    case RenderDevice::TEX_DOT3_RGB: result = has.textureEnvDot3 ? GL_DOT3_RGB : GL_BLEND; return true;
    case RenderDevice::TEX_DOT3_RGBA: result = has.textureEnvDot3 ? GL_DOT3_RGBA : GL_BLEND; return true;
    // The caller then skips glTexEnvi, so OpenGL keeps its previous environment mode even though
    // the mirror has already recorded the new value.
    default: return false;
    }
}

void checkUnit(int unit) {
    // Valid units are 0 up to, but not including, TRACKED_TEXTURE_UNITS. These are the indices of
    // every per-unit array used below.
    alwaysAssert(unit >= 0 && unit < RenderDevice::TRACKED_TEXTURE_UNITS,
                 "RenderDevice: only texture units 0 and 1 are tracked");
}

} // namespace

void RenderDevice::selectTextureUnit(int unit) {
    // Without multitexture no unit is selected, so every per-unit call below acts on the single
    // unit OpenGL has.
    if (GLCaps::supports_GL_ARB_multitexture()) {
        glActiveTextureARB(GLenum(GL_TEXTURE0 + unit));
    }
}

void RenderDevice::noteTextureUnitChanged(int unit) {
    // This keeps the largest unit index touched so far. For example, changing unit 1 and then unit
    // 0 leaves it at 1.
    m_state.highestTextureUnitThatChanged = std::max(m_state.highestTextureUnitThatChanged, int32_t(unit));
}

// It binds the mirrored texture unconditionally and records its name in m_lastBoundTexture. Unlike
// setTexture, it neither enables nor disables any target.
void RenderDevice::rebindMirroredTexture(int unit) {
    checkUnit(unit);
    const std::shared_ptr<Texture>& texture = m_state.textures[unit];
    selectTextureUnit(unit);
    if (texture == nullptr) {
        // Every target of an empty fixed-function unit is off, so what is bound there draws nothing.
        m_lastBoundTexture[unit] = 0;
        return;
    }
    glBindTexture(texture->openGLTextureTarget(), texture->openGLID());
    m_lastBoundTexture[unit] = texture->openGLID();
}

void RenderDevice::setTexture(int unit, const std::shared_ptr<Texture>& texture) {
    checkUnit(unit);
    // Setting the same pointer again costs nothing and counts no state change.
    if (texture == m_state.textures[unit]) {
        return;
    }
    ++m_stats.majorStateChanges;
    ++m_stats.majorOpenGLStateChanges;
    // The unit may hold the last reference to the old texture, whose name must outlive the switch.
    const std::shared_ptr<Texture> previous = m_state.textures[unit];
    m_state.textures[unit] = texture;
    noteTextureUnitChanged(unit);
    selectTextureUnit(unit);

    // Only units below m_numTextureUnits have their targets disabled and enabled. Higher units
    // just get the binding.
    const bool fixedFunction = unit < m_numTextureUnits;
    if (fixedFunction) {
        glDisableAllTextures();
    }
    if (texture != nullptr) {
        const GLenum target = texture->openGLTextureTarget();
        // m_lastBoundTexture caches the OpenGL name bound on each unit, so rebinding the same name
        // is skipped.
        if (texture->openGLID() != m_lastBoundTexture[unit]) {
            glBindTexture(target, texture->openGLID());
            m_lastBoundTexture[unit] = texture->openGLID();
        }
        if (fixedFunction) {
            glEnable(target);
        }
    } else {
        // Recording 0 means that the next non-null texture's bind is skipped only if its name is
        // also 0.
        m_lastBoundTexture[unit] = 0;
    }
}

void RenderDevice::setTexCoord(int unit, const Vector4& texCoord) {
    // Nothing here checks for redundancy. Every call reaches OpenGL and counts one minor change.
    checkUnit(unit);
    m_state.textureUnits[unit].texCoord = texCoord;
    if (GLCaps::supports_GL_ARB_multitexture()) {
        glMultiTexCoord4fvARB(GLenum(GL_TEXTURE0 + unit), &texCoord.x);
    } else {
        // This branch ignores unit and sets the coordinate of the only unit.
        glTexCoord4fv(&texCoord.x);
    }
    noteTextureUnitChanged(unit);
    ++m_stats.minorStateChanges;
    ++m_stats.minorOpenGLStateChanges;
}

void RenderDevice::setTexCoord(int unit, const Vector2& texCoord) {
    // The 2D coordinate gets r = 0 and q = 1. For example, (0.5, 0.25) becomes (0.5, 0.25, 0, 1).
    setTexCoord(unit, Vector4(texCoord.x, texCoord.y, 0.0f, 1.0f));
}

void RenderDevice::setTextureCombineMode(int unit, int32_t mode) {
    checkUnit(unit);
    ++m_stats.minorStateChanges;
    // TEX_CURRENT keeps whatever mode the unit has. minorStateChanges is counted even when the
    // call ends here, but the OpenGL count only after this point.
    if (mode == TEX_CURRENT || mode == m_state.textureUnits[unit].combineMode) {
        return;
    }
    ++m_stats.minorOpenGLStateChanges;
    noteTextureUnitChanged(unit);
    m_state.textureUnits[unit].combineMode = mode;
    selectTextureUnit(unit);
    GLint environment = 0;
    if (environmentMode(mode, environment)) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, environment);
    }
}

void RenderDevice::setTextureMatrix(int unit, const float matrix[16]) {
    checkUnit(unit);
    // Bytewise, so that a NaN element compares equal to itself and -0 differs from +0.
    if (std::memcmp(matrix, m_state.textureUnits[unit].textureMatrix, sizeof(float) * 16) != 0) {
        forceSetTextureMatrix(unit, matrix);
    }
}

void RenderDevice::setTextureMatrix(int unit, const Matrix4& matrix) {
    float rows[16];
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Matrix4 is read as [row][column] and flattened row-major. For example, matrix[1][3]
            // lands in rows[7].
            rows[row * 4 + column] = matrix[row][column];
        }
    }
    setTextureMatrix(unit, rows);
}

void RenderDevice::forceSetTextureMatrix(int unit, const float matrix[16]) {
    checkUnit(unit);
    ++m_stats.minorStateChanges;
    ++m_stats.minorOpenGLStateChanges;
    noteTextureUnitChanged(unit);
    float* stored = m_state.textureUnits[unit].textureMatrix;
    // memmove still copies correctly when matrix is this unit's own stored array.
    std::memmove(stored, matrix, sizeof(float) * 16);
    selectTextureUnit(unit);
    float columnMajor[16];
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // glLoadMatrixf reads column-major order, so the stored row-major matrix is
            // transposed. For example, stored[3] (row 0, column 3) goes to columnMajor[12].
            columnMajor[column * 4 + row] = stored[row * 4 + column];
        }
    }
    // The matrix mode stays GL_TEXTURE: every other matrix load of the device selects its mode first.
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(columnMajor);
}

void RenderDevice::setTextureLODBias(int unit, float bias) {
    checkUnit(unit);
    ++m_stats.minorStateChanges;
    if (!renderDevice::differs(bias, m_state.textureUnits[unit].LODBias)) {
        return;
    }
    noteTextureUnitChanged(unit);
    selectTextureUnit(unit);
    m_state.textureUnits[unit].LODBias = bias;
    ++m_stats.minorOpenGLStateChanges;
    // GL_TEXTURE_FILTER_CONTROL applies to the active unit, which is why the unit is selected
    // first.
    glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, bias);
}

} // namespace Tarrow
