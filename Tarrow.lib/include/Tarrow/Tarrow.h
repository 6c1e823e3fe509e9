// Everything the core library offers, for programs that want one include.
#pragma once

#include <Tarrow/core/commandLine.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/platform/processInfo.h>
