// Path-name text operations: environment references, joining and splitting, roots.
#include <Tarrow/core/FilePath.h>

#include <cstdlib>

namespace Tarrow {

namespace {

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// The later of the last '/' and the last '\\', or npos.
size_t lastSeparator(const std::string& path) {
    return path.find_last_of("/\\");
}

// Index after which the last component starts: the last separator, else the last ':', else npos.
size_t lastComponentBoundary(const std::string& path) {
    const size_t separator = lastSeparator(path);
    return separator != std::string::npos ? separator : path.rfind(':');
}

} // namespace

std::string FilePath::expandEnvironmentVariables(const std::string& path) {
    if (path.find('$') == std::string::npos) {
        return path;
    }

    std::string result;
    size_t position = 0;
    for (;;) {
        const size_t dollar = path.find('$', position);
        if (dollar == std::string::npos) {
            result.append(path, position, std::string::npos);
            return result;
        }
        result.append(path, position, dollar - position);

        std::string name;
        if (dollar + 1 < path.size() && path[dollar + 1] == '(') {
            const size_t close = path.find(')', dollar + 2);
            if (close == std::string::npos) {
                throw std::string("Missing close paren in environment variable in \"") + path + "\"";
            }
            name = path.substr(dollar + 2, close - dollar - 2);
            position = close + 1;
        } else {
            size_t end = path.find_first_of("/\\", dollar + 1);
            if (end == std::string::npos) {
                end = path.size();
            }
            name = path.substr(dollar + 1, end - dollar - 1);
            position = end;
        }

        if (name.empty()) {
            result += '$';
            continue;
        }
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) {
            throw std::string("Environment variable \"") + name + "\" not defined for path \"" + path + "\"";
        }
        result += value;
    }
}

std::string FilePath::canonicalize(const std::string& path) {
    std::string result = path;
    for (char& c : result) {
        if (c == '\\') {
            c = '/';
        }
    }
    return result;
}

std::string FilePath::concat(const std::string& a, const std::string& b) {
    if (a.empty()) {
        return b;
    }
    const char last = a.back();
    if (isSeparator(last) || last == ':') {
        return a + b;
    }
    return a + "/" + b;
}

std::string FilePath::parent(const std::string& path) {
    size_t boundary = lastSeparator(removeTrailingSlash(path));
    if (boundary == std::string::npos) {
        boundary = path.rfind(':');
        if (boundary == std::string::npos) {
            return std::string();
        }
    }
    return path.substr(0, boundary + 1);
}

std::string FilePath::baseExt(const std::string& path) {
    return filenameBaseExt(path);
}

std::string FilePath::base(const std::string& path) {
    const std::string name = baseExt(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string FilePath::ext(const std::string& path) {
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

bool FilePath::containsWildcards(const std::string& path) {
    return path.find_first_of("*?") != std::string::npos;
}

bool FilePath::isRoot(const std::string& path) {
    if (path.size() == 1) {
        // This system's file tree has a single root.
        return isSeparator(path[0]);
    }
    if (path.size() < 2) {
        return false;
    }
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
    if (slash != std::string::npos) {
        return slash == path.size() - 1;
    }
    const size_t backslash = path.find('\\', 3);
    return backslash == std::string::npos || backslash == path.size() - 1;
}

std::string FilePath::removeTrailingSlash(const std::string& path) {
    if (!path.empty() && isSeparator(path.back()) && !isRoot(path)) {
        return path.substr(0, path.size() - 1);
    }
    return path;
}

void FilePath::parse(const std::string& path, std::string& root, std::vector<std::string>& directories,
                     std::string& base, std::string& ext) {
    parseFilename(path, root, directories, base, ext);
}

std::string filenamePath(const std::string& path) {
    const size_t boundary = lastComponentBoundary(path);
    return boundary == std::string::npos ? std::string() : path.substr(0, boundary + 1);
}

std::string filenameBaseExt(const std::string& path) {
    const size_t boundary = lastComponentBoundary(path);
    return boundary == std::string::npos ? path : path.substr(boundary + 1);
}

std::string filenameBase(const std::string& path) {
    std::string root;
    std::vector<std::string> directories;
    std::string base;
    std::string ext;
    parseFilename(path, root, directories, base, ext);
    return base;
}

void parseFilename(const std::string& path, std::string& root, std::vector<std::string>& directories,
                   std::string& base, std::string& ext) {
    root.clear();
    directories.clear();
    base.clear();
    ext.clear();

    std::string rest = path;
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
    if (dot != std::string::npos && rest.find_first_of("/\\", dot + 1) == std::string::npos) {
        ext = rest.substr(dot + 1);
        rest.erase(dot);
    }

    const size_t separator = lastSeparator(rest);
    if (separator == std::string::npos) {
        base = rest;
        rest.clear();
    } else if (separator + 1 < rest.size()) {
        base = rest.substr(separator + 1);
        rest.erase(separator);
    }

    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find_first_of("/\\", start + 1);
        if (end == std::string::npos) {
            end = rest.size();
        }
        directories.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
}

std::string pathConcat(const std::string& directory, const std::string& file) {
    return FilePath::concat(directory, file);
}

} // namespace Tarrow
