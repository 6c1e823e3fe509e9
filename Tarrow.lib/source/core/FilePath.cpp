// Path-name text operations: environment references, joining and splitting, roots.
#include <Tarrow/core/FilePath.h>

#include <cstdlib>

namespace Tarrow {

namespace {

// Both '/' and '\\' count as separators everywhere in this file, whatever the host system uses.
bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// The later of the last '/' and the last '\\', or npos.
size_t lastSeparator(const String& path) {
    // find_last_of gives the larger index of the two characters, so for "a\\b/c" the result is 3.
    return path.find_last_of("/\\");
}

// Index after which the last component starts: the last separator, else the last ':', else npos.
size_t lastComponentBoundary(const String& path) {
    const size_t separator = lastSeparator(path);
    // The ':' fallback makes "c:file" split after index 1, giving the last component "file".
    return separator != String::npos ? separator : path.rfind(':');
}

} // namespace

// Two forms are accepted: "$(NAME)" runs to the next ')', and bare "$NAME" runs to the next
// separator or the end. For "$HOME/x", the name is "HOME", the scan resumes at the '/', and the
// result is the value followed by "/x". Errors are thrown as a String.
String FilePath::expandEnvironmentVariables(const String& path) {
    // Without any '$' the path comes back unchanged, and no scan is made.
    if (path.find('$') == String::npos) {
        return path;
    }

    String result;
    size_t position = 0;
    for (;;) {
        const size_t dollar = path.find('$', position);
        if (dollar == String::npos) {
            result.append(path, position, String::npos);
            return result;
        }
        result.append(path, position, dollar - position);

        String name;
        if (dollar + 1 < path.size() && path[dollar + 1] == '(') {
            const size_t close = path.find(')', dollar + 2);
            if (close == String::npos) {
                throw String("Missing close paren in environment variable in \"") + path + "\"";
            }
            name = path.substr(dollar + 2, close - dollar - 2);
            position = close + 1;
        } else {
            // Only a separator ends a bare name, so in "$A.txt" the whole "A.txt" is looked up as
            // the variable name.
            size_t end = path.find_first_of("/\\", dollar + 1);
            if (end == String::npos) {
                end = path.size();
            }
            name = path.substr(dollar + 1, end - dollar - 1);
            position = end;
        }

        // A '$' at the end, "$/" or "$()" has no name and stays as a literal '$'.
        if (name.empty()) {
            result += '$';
            continue;
        }
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) {
            throw String("Environment variable \"") + name + "\" not defined for path \"" + path + "\"";
        }
        result += value;
    }
}

// Only the separator kind changes; doubled separators, "." and ".." are kept as they are.
String FilePath::canonicalize(const String& path) {
    String result = path;
    for (char& c : result) {
        if (c == '\\') {
            c = '/';
        }
    }
    return result;
}

// No separator is added after a trailing separator or a drive colon, so "c:" with "x" gives "c:x",
// and an empty a returns b unchanged.
String FilePath::concat(const String& a, const String& b) {
    if (a.empty()) {
        return b;
    }
    const char last = a.back();
    if (isSeparator(last) || last == ':') {
        return a + b;
    }
    return a + "/" + b;
}

String FilePath::parent(const String& path) {
    // The trailing separator is dropped only for the search; the index is still valid in the
    // original path. So "a/b/" gives "a/", and "/" stays "/" because a root keeps its separator.
    size_t boundary = lastSeparator(removeTrailingSlash(path));
    if (boundary == String::npos) {
        // With no separator the drive colon is the boundary: "c:x" gives "c:", and "x" gives an
        // empty string.
        boundary = path.rfind(':');
        if (boundary == String::npos) {
            return String();
        }
    }
    return path.substr(0, boundary + 1);
}

String FilePath::baseExt(const String& path) {
    return filenameBaseExt(path);
}

String FilePath::base(const String& path) {
    const String name = baseExt(path);
    const size_t dot = name.rfind('.');
    // The cut is at the last dot of the last component: "a.tar.gz" gives "a.tar", and ".bashrc"
    // gives an empty string.
    return dot == String::npos ? name : name.substr(0, dot);
}

String FilePath::ext(const String& path) {
    // The last '.' is searched in the whole path, not only in its last component; with no dot the
    // result is empty.
    const size_t dot = path.rfind('.');
    return dot == String::npos ? String() : path.substr(dot + 1);
}

bool FilePath::containsWildcards(const String& path) {
    return path.find_first_of("*?") != String::npos;
}

// Accepted roots are "/", "\\", "c:", "c:/", "c:\\", and a server root such as "//srv" or
// "//srv/".
bool FilePath::isRoot(const String& path) {
    if (path.size() == 1) {
        // This system's file tree has a single root.
        return isSeparator(path[0]);
    }
    if (path.size() < 2) {
        return false;
    }
    // Any character before the ':' is accepted as a drive letter. A longer drive path such as
    // "c:/x" falls through and fails the two-separator test below.
    if (path[1] == ':') {
        if (path.size() == 2) {
            return true;
        }
        if (path.size() == 3 && isSeparator(path[2])) {
            return true;
        }
    }
    if (!(isSeparator(path[0]) && isSeparator(path[1]))) {
        return false;
    }
    // A server root: two separators, a name, and at most one separator that ends the path.
    const size_t slash = path.find('/', 3);
    if (slash != String::npos) {
        return slash == path.size() - 1;
    }
    const size_t backslash = path.find('\\', 3);
    return backslash == String::npos || backslash == path.size() - 1;
}

String FilePath::removeTrailingSlash(const String& path) {
    // At most one separator is removed, so "a//" becomes "a/".
    if (!path.empty() && isSeparator(path.back()) && !isRoot(path)) {
        return path.substr(0, path.size() - 1);
    }
    return path;
}

void FilePath::parse(const String& path, String& root, Array<String>& directories,
                     String& base, String& ext) {
    parseFilename(path, root, directories, base, ext);
}

String filenamePath(const String& path) {
    const size_t boundary = lastComponentBoundary(path);
    return boundary == String::npos ? String() : path.substr(0, boundary + 1);
}

String filenameBaseExt(const String& path) {
    const size_t boundary = lastComponentBoundary(path);
    // A path that ends in a separator yields an empty name: "a/b/" gives an empty string.
    return boundary == String::npos ? path : path.substr(boundary + 1);
}

String filenameBase(const String& path) {
    String root;
    Array<String> directories;
    String base;
    String ext;
    // This goes through the full parse, so unlike filenameBaseExt the extension is left out:
    // "d/x.txt" gives "x".
    parseFilename(path, root, directories, base, ext);
    return base;
}

void parseFilename(const String& path, String& root, Array<String>& directories,
                   String& base, String& ext) {
    // Outputs are cleared first, so a parse into reused variables never keeps values from an
    // earlier path.
    root.clear();
    directories.clear();
    base.clear();
    ext.clear();

    String rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        const size_t length = (rest.size() >= 3 && isSeparator(rest[2])) ? 3 : 2;
        root = rest.substr(0, length);
    } else if (rest.size() >= 2 && isSeparator(rest[0]) && isSeparator(rest[1])) {
        root = rest.substr(0, 2);
    } else if (!rest.empty() && isSeparator(rest[0])) {
        root = rest.substr(0, 1);
    }
    rest.erase(0, root.size());

    const size_t dot = rest.rfind('.');
    // An extension is taken only when the last dot lies in the last component. ".bashrc" therefore
    // gives an empty base with the extension "bashrc", and "a.b/c" gets no extension.
    if (dot != String::npos && rest.find_first_of("/\\", dot + 1) == String::npos) {
        ext = rest.substr(dot + 1);
        rest.erase(dot);
    }

    const size_t separator = lastSeparator(rest);
    if (separator == String::npos) {
        base = rest;
        rest.clear();
    } else if (separator + 1 < rest.size()) {
        base = rest.substr(separator + 1);
        rest.erase(separator);
    }

    // Trace for "/usr/lib/x.so": the root is "/", the extension is "so", the base is "x", and the
    // directories are "usr" and "lib".
    size_t start = 0;
    while (start < rest.size()) {
        // The search starts one past start, so each component is at least one character long, and
        // start skips the separator it found.
        size_t end = rest.find_first_of("/\\", start + 1);
        if (end == String::npos) {
            end = rest.size();
        }
        directories.append(rest.substr(start, end - start));
        start = end + 1;
    }
}

String pathConcat(const String& directory, const String& file) {
    return FilePath::concat(directory, file);
}

} // namespace Tarrow
