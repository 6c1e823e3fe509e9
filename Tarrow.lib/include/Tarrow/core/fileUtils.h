// Whole-file reading through the file system (plain files and zip members) and numbered file
// names for files written in series, such as screenshots.
#pragma once

#include <Tarrow/core/stringUtils.h>

namespace Tarrow {

/**
 The content of a file on disk or inside a zip archive ("data.zip/shaders/x.pix"), up to its first
 NUL byte. The name is looked up without regard to case. Throws a String message when the
 path does not exist, cannot be opened or read, or names an archive member that cannot be read;
 FileNotFound when the file vanishes between the existence test and the read.
*/
String readWholeFile(const String& path);

/**
 prefix, the local date ("2013-05-02"), '_', a number of at least three digits and suffix, such
 that no file in the prefix's directory has this name apart from its extension. The prefix and
 suffix are copied as they stand.
*/
String generateFilenameBase(const String& prefix, const String& suffix);

/** The same with the date text given, for callers that stamp files with a date of their own. */
String generateFilenameBase(const String& prefix, const String& suffix, const String& date);

} // namespace Tarrow
