// Text operations on path names: environment references, separators, parent, base name,
// extension and roots. Nothing here touches the disk.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/stringUtils.h>

namespace Tarrow {

/**
 Static operations on path text. '/' and '\\' are both separators and ':' ends a drive prefix,
 so paths written on any system can be taken apart; the canonical form uses '/'.
*/
class FilePath {
public:
    FilePath() = delete;

    /**
     Replaces every "$(NAME)" and every "$NAME" (the name running to the next separator) by the
     variable's value. "$()" and a '$' before a separator or at the end stay a literal '$'.
     Throws a String message for a missing ')' or an undefined variable.
    */
    static String expandEnvironmentVariables(const String& path);

    /** Every '\\' replaced by '/'. */
    static String canonicalize(const String& path);

    /** a, '/' and b, except that no '/' is added after an empty a or one ending in '/', '\\' or ':'. */
    static String concat(const String& a, const String& b);

    /** The directory part with its final separator: "a/b/c" and "a/b/c/" give "a/b/"; "x" gives "". */
    static String parent(const String& path);

    /** The last component: the text after the last separator, else after the last ':'. */
    static String baseExt(const String& path);

    /** baseExt without its extension ("x.tar.gz" gives "x.tar"; ".rc" gives ""). */
    static String base(const String& path);

    /** The text after the last '.' anywhere in the path, so "dir.d/file" gives "d/file". */
    static String ext(const String& path);

    static bool containsWildcards(const String& path);

    /**
     True for "c:", "c:/", "//server", "//server/" and for the single separator "/", the root of
     this system's one tree. "c:/x" and "//server/share" are not roots.
    */
    static bool isRoot(const String& path);

    /** The path without a final separator, unless it is a root (so "/" stays "/"). */
    static String removeTrailingSlash(const String& path);

    /** The same split as parseFilename. */
    static void parse(const String& path, String& root, Array<String>& directories,
                      String& base, String& ext);
};

/** The text up to and including the last separator (else the last ':'); "" when there is none. */
String filenamePath(const String& path);

/** The text after the last separator (else the last ':'); the whole path when there is none. */
String filenameBaseExt(const String& path);

/** The base name of parseFilename: no directories, no extension. */
String filenameBase(const String& path);

/**
 Splits a path into its root ("c:/", "c:", "//", "/" or ""), its directory components, its base
 name and its extension (the text after a last '.' that no separator follows). A doubled
 separator leaves one separator at the front of the next component, as no component is empty.
*/
void parseFilename(const String& path, String& root, Array<String>& directories,
                   String& base, String& ext);

/** Joins a directory and a file name with the rule of FilePath::concat. */
String pathConcat(const String& directory, const String& file);

} // namespace Tarrow
