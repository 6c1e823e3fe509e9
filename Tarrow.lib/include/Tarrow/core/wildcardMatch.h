// Shell-style wildcard matching of file names ('*', '?', bracket sets), used by directory listings.
#pragma once

namespace Tarrow {

/** Flag bits of fnmatch; they may be or-ed together. */
enum WildcardFlags {
    /** A backslash is an ordinary character instead of quoting the next one. */
    FNMATCH_NO_ESCAPE = 1,
    /** '*', '?' and bracket sets never match '/'. */
    FNMATCH_PATH_NAME = 2,
    /** A '.' starting the name (or a component, with FNMATCH_PATH_NAME) must be matched literally. */
    FNMATCH_PERIOD = 4,
    /** The pattern may match a leading part of the name that is followed by '/'. */
    FNMATCH_LEADING_DIRECTORY = 8,
    /** Letters are compared without regard to ASCII case. */
    FNMATCH_CASE_FOLD = 16,
};

/**
 Returns 0 when name matches pattern and 1 otherwise. A set without its closing ']' makes the '['
 an ordinary character; without FNMATCH_NO_ESCAPE a trailing '\\' matches a '\\'. The file system
 lists with flags 7 (case-sensitive) or 23, so '*' never matches a name that begins with '.'.
*/
int fnmatch(const char* pattern, const char* name, int flags);

} // namespace Tarrow
