// Everything the core library offers, for programs that want one include.
#pragma once

#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Random.h>
#include <Tarrow/core/TMutex.h>
#include <Tarrow/core/commandLine.h>
#include <Tarrow/core/fileUtils.h>
#include <Tarrow/core/wildcardMatch.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/platform/Clock.h>
#include <Tarrow/platform/clipboard.h>
#include <Tarrow/platform/debugOutput.h>
#include <Tarrow/platform/fileAccess.h>
#include <Tarrow/platform/processInfo.h>
#include <Tarrow/platform/processorInfo.h>
#include <Tarrow/platform/promptBackend.h>
#include <Tarrow/platform/threadName.h>
