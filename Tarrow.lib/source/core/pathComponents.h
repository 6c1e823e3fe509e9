// Lexical path clean-up shared by the file system and the zip reader, so every operation resolves
// "." and ".." the same way whether the path ends on disk or inside an archive.
#pragma once

#include <Tarrow/core/stringUtils.h>

namespace Tarrow {

/**
 The path with backslashes as slashes, empty and "." components dropped and each ".." taking
 away the component before it. A ".." at the start of a relative path stays; one directly below
 the root is dropped. The root ("/", "//", "c:/") and a trailing slash are kept; a relative path
 that resolves to nothing becomes ".".
*/
String resolveDotComponents(const String& path);

/**
 The canonical name of a zip member ("./a/../b.txt" is "b.txt"), keeping a folder member's
 trailing slash. False for names that are absolute, carry a drive letter, climb out of the
 archive with "..", or resolve to nothing: archive tools refuse to extract those.
*/
bool normalizeMemberName(const String& name, String& normalized);

} // namespace Tarrow
