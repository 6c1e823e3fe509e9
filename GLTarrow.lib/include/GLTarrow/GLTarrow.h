// Everything the OpenGL library offers (and the core library beneath it), for programs that want one include.
#pragma once

#include <Tarrow/Tarrow.h>

#include <GLTarrow/app/Draw.h>
#include <GLTarrow/app/OSWindow.h>
#include <GLTarrow/app/Profiler.h>
#include <GLTarrow/app/Surface2D.h>
#include <GLTarrow/app/TConsole.h>
#include <GLTarrow/app/TEvent.h>
#include <GLTarrow/app/TFont.h>
#include <GLTarrow/app/TKey.h>
#include <GLTarrow/app/UserInput.h>
#include <GLTarrow/app/VideoOutput.h>
#include <GLTarrow/app/Widget.h>
#include <GLTarrow/app/WidgetManager.h>
#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/AttributeArray.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/GLFenceSync.h>
#include <GLTarrow/gpu/GLPixelTransferBuffer.h>
#include <GLTarrow/gpu/IndexStream.h>
#include <GLTarrow/gpu/PrimitiveType.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Renderbuffer.h>
#include <GLTarrow/gpu/ScaledTexture.h>
#include <GLTarrow/gpu/ShaderPreprocessor.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gpu/VertexBuffer.h>
#include <GLTarrow/gpu/glEnumNames.h>
#include <GLTarrow/gpu/glUtilities.h>
#include <GLTarrow/gui/GuiContainer.h>
#include <GLTarrow/gui/GuiControl.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/platform/GLFWWindow.h>
#include <GLTarrow/platform/glContext.h>
