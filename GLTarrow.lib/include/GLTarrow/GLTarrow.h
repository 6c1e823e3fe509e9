// Everything the OpenGL library offers (and the core library beneath it), for programs that want one include.
#pragma once

#include <Tarrow/Tarrow.h>
