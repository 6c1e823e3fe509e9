// The launch of a shader on the device: program and uniforms, then the draw or dispatch the
// argument record asks for.
#include <GLTarrow/gpu/RenderDevice.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/Shader.h>
#include <GLTarrow/gpu/VertexBuffer.h>

#include <Tarrow/core/Log.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/math/Rect2D.h>

namespace Tarrow {

namespace {

/** Bit u is set when the program samples a texture on unit u (u below 32). */
uint32_t samplerUnits(const Shader::ShaderProgram& program) {
    uint32_t units = 0;
    for (const auto& entry : program.uniforms()) {
        const Shader::ShaderProgram::UniformDeclaration& declaration = entry.value;
        if (!declaration.inactive && declaration.unit >= 0 && declaration.unit < 32 &&
            Shader::ShaderProgram::isSamplerType(GLenum(declaration.type))) {
            units |= uint32_t(1) << declaration.unit;
        }
    }
    return units;
}

} // namespace

void RenderDevice::apply(const std::shared_ptr<Shader>& shader, const Args& args) {
    alwaysAssert(shader != nullptr, "RenderDevice::apply(): no shader");
    if (!shader->usable()) {
        // The user chose to go on after the shader failed to load: the launch draws nothing.
        logPrintf("RenderDevice::apply(): skipped %s, which did not load completely\n", shader->name().c_str());
        return;
    }
    const std::shared_ptr<Shader::ShaderProgram> program = shader->bindForLaunch(args, this);
    if (!program) {
        logPrintf("RenderDevice::apply(): skipped %s, which has no program for these macros\n",
                  shader->name().c_str());
        return;
    }

    const Shader::DomainType mode = shader->domainType(args);
    switch (mode) {
    case Shader::INVALID:
        alwaysAssert(false, "Invalid Shader/Args Configuration, no domain type is valid. This can be caused by either "
                            "not specifying any computation, or by mixing modes");
        break;
    case Shader::CPU_ATTRIBUTES:
        args.renderImmediate();
        break;
    case Shader::COMPUTE_GRID:
        glDispatchCompute(GLuint(args.computeGridDim().x), GLuint(args.computeGridDim().y),
                          GLuint(args.computeGridDim().z));
        break;
    case Shader::COMPUTE_INDIRECT:
        glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, args.indirectBuffer()->openGLName());
        glDispatchComputeIndirect(GLintptr(args.indirectOffset()));
        glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
        break;
    case Shader::RECTANGLE: {
        const Rect2D& rect = args.rect();
        const float x0 = rect.x0();
        const float y0 = rect.y0();
        const float x1 = rect.x1();
        const float y1 = rect.y1();
        const float z = args.rectDepth();
        // Straight to OpenGL: the quad is not counted in the frame statistics.
        beginPrimitive(PrimitiveType::QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex3f(x0, y0, z);
        glTexCoord2f(0.0f, 1.0f);
        glVertex3f(x0, y1, z);
        glTexCoord2f(1.0f, 1.0f);
        glVertex3f(x1, y1, z);
        glTexCoord2f(1.0f, 0.0f);
        glVertex3f(x1, y0, z);
        endPrimitive();
        break;
    }
    case Shader::INDEXED:
    case Shader::SEQUENTIAL:
    case Shader::DRAW_INDIRECT: {
        beginIndexedPrimitives();
        shader->bindStreamArgs(*program, args, this);
        const PrimitiveType primitive = args.primitiveType();
        switch (mode) {
        case Shader::INDEXED:
            sendIndices(primitive, args.indexStream(), args.numInstances(), true);
            break;
        case Shader::SEQUENTIAL:
            sendSequentialIndices(primitive, args.numIndices(), args.numInstances());
            break;
        default:
            glBindBuffer(GL_DRAW_INDIRECT_BUFFER, args.indirectBuffer()->openGLName());
            glDrawArraysIndirect(GLenum(primitive), reinterpret_cast<const void*>(intptr_t(args.indirectOffset())));
            glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
            break;
        }
        endIndexedPrimitives();
        break;
    }
    }
    glUseProgram(0);

    // The launch bound its samplers straight through OpenGL; the fixed-function units it used get
    // their mirrored textures back, so the mirror stays true for the drawing that follows.
    const uint32_t units = samplerUnits(*program);
    if (units != 0) {
        for (int unit = 0; unit < TRACKED_TEXTURE_UNITS; ++unit) {
            if ((units & (uint32_t(1) << unit)) != 0) {
                rebindMirroredTexture(unit);
            }
        }
        selectTextureUnit(0);
    }
}

} // namespace Tarrow
