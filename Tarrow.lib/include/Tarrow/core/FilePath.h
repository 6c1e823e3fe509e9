// Text operations on path names: environment references, separators, parent, base name,
// extension and roots. Nothing here touches the disk.
#pragma once

#include <string>
#include <vector>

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
     Throws a std::string message for a missing ')' or an undefined variable.
    */
    static std::string expandEnvironmentVariables(const std::string& path);

    /** Every '\\' replaced by '/'. */
    static std::string canonicalize(const std::string& path);

    /** a, '/' and b, except that no '/' is added after an empty a or one ending in '/', '\\' or ':'. */
    static std::string concat(const std::string& a, const std::string& b);

    /** The directory part with its final separator: "a/b/c" and "a/b/c/" give "a/b/"; "x" gives "". */
    static std::string parent(const std::string& path);

    /** The last component: the text after the last separator, else after the last ':'. */
    static std::string baseExt(const std::string& path);

    /** baseExt without its extension ("x.tar.gz" gives "x.tar"; ".rc" gives ""). */
    static std::string base(const std::string& path);

    /** The text after the last '.' anywhere in the path, so "dir.d/file" gives "d/file". */
    static std::string ext(const std::string& path);

    static bool containsWildcards(const std::string& path);

    /**
     True for "c:", "c:/", "//server", "//server/" and for the single separator "/", the root of
     this system's one tree. "c:/x" and "//server/share" are not roots.
    */
    static bool isRoot(const std::string& path);

    /** The path without a final separator, unless it is a root (so "/" stays "/"). */
    static std::string removeTrailingSlash(const std::string& path);

    /** The same split as parseFilename. */
    static void parse(const std::string& path, std::string& root, std::vector<std::string>& directories,
                      std::string& base, std::string& ext);
};

/** The text up to and including the last separator (else the last ':'); "" when there is none. */
std::string filenamePath(const std::string& path);

/** The text after the last separator (else the last ':'); the whole path when there is none. */
std::string filenameBaseExt(const std::string& path);

/** The base name of parseFilename: no directories, no extension. */
std::string filenameBase(const std::string& path);

/**
 Splits a path into its root ("c:/", "c:", "//", "/" or ""), its directory components, its base
 name and its extension (the text after a last '.' that no separator follows). A doubled
 separator leaves one separator at the front of the next component, as no component is empty.
*/
void parseFilename(const std::string& path, std::string& root, std::vector<std::string>& directories,
                   std::string& base, std::string& ext);

/** Joins a directory and a file name with the rule of FilePath::concat. */
std::string pathConcat(const std::string& directory, const std::string& file);

} // namespace Tarrow
