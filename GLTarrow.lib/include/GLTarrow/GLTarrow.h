// Everything the OpenGL library offers (and the core library beneath it), for programs that want one include.
#pragma once

#include <Tarrow/Tarrow.h>

#include <GLTarrow/app/TEvent.h>
#include <GLTarrow/app/TKey.h>
#include <GLTarrow/app/VideoOutput.h>
#include <GLTarrow/gpu/glEnumNames.h>
#include <GLTarrow/gpu/glUtilities.h>
