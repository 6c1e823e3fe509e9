// LAUNCH_SHADER: how rendering code runs a shader found by file pattern, inside a profiler event.
#pragma once

#include <GLTarrow/gpu/Profiler.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Shader.h>

/**
 LAUNCH_SHADER("Film_expose.*", args) resolves the pattern once per call site (the shader lives in
 a function-local static until exit) and applies it on the calling thread's current device.
*/
#define LAUNCH_SHADER(pattern, args)                                                                              \
    do {                                                                                                          \
        static const std::shared_ptr<::Tarrow::Shader> launchedShader = ::Tarrow::Shader::fromPattern(pattern);   \
        ::Tarrow::Profiler::beginEvent(launchedShader->name(), __FILE__, __LINE__);                               \
        ::Tarrow::RenderDevice::current()->apply(launchedShader, (args));                                         \
        ::Tarrow::Profiler::endEvent();                                                                           \
    } while (false)

/**
 LAUNCH_SHADER_AS("DepthOfField::circleOfConfusion", "DepthOfField_circleOfConfusion.pix", args) is
 LAUNCH_SHADER with an event name of the caller's: for a shader that several effects launch, so
 that each one's pass is timed under its own name.
*/
#define LAUNCH_SHADER_AS(eventName, pattern, args)                                                                \
    do {                                                                                                          \
        static const std::shared_ptr<::Tarrow::Shader> launchedShader = ::Tarrow::Shader::fromPattern(pattern);   \
        ::Tarrow::Profiler::beginEvent((eventName), __FILE__, __LINE__);                                          \
        ::Tarrow::RenderDevice::current()->apply(launchedShader, (args));                                         \
        ::Tarrow::Profiler::endEvent();                                                                           \
    } while (false)
