// Lexical resolution of "." and ".." components for paths and zip member names.
#include "core/pathComponents.h"

#include <Tarrow/core/FilePath.h>

#include <vector>

namespace Tarrow {

namespace {

// Splits after the root; false when a ".." would climb above the first component and climbing
// out is not allowed (with allowed, a leading ".." is kept instead).
bool resolveComponents(const String& text, size_t start, bool keepLeadingParents, std::vector<String>& parts) {
    // The loop uses <= so that a trailing slash yields one last empty part, which is then dropped.
    // For example, "a/" gives the parts "a" and "" and leaves ["a"].
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == String::npos) {
            end = text.size();
        }
        const String part = text.substr(start, end - start);
        if (part == "..") {
            // A ".." cancels the previous real component. A ".." that follows a kept leading ".."
            // is stacked on it, so "../../x" keeps both.
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (keepLeadingParents) {
                parts.push_back(part);
            } else {
                return false;
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return true;
}

String joinParts(const std::vector<String>& parts) {
    String joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            joined += '/';
        }
        joined += parts[i];
    }
    return joined;
}

} // namespace

String resolveDotComponents(const String& path) {
    if (path.empty()) {
        return path;
    }
    const String text = FilePath::canonicalize(path);
    size_t rootLength = 0;
    // Roots are checked in this order: "//", then a drive letter with a slash (length 3) or
    // without one (length 2), then a single "/".
    if (text.compare(0, 2, "//") == 0) {
        rootLength = 2;
    } else if (text.size() >= 2 && text[1] == ':') {
        rootLength = (text.size() >= 3 && text[2] == '/') ? 3 : 2;
    } else if (text[0] == '/') {
        rootLength = 1;
    }
    const String root = text.substr(0, rootLength);
    // A bare drive such as "c:" counts as relative, so leading ".." components stay after it.
    const bool absolute = !root.empty() && root.back() == '/';

    std::vector<String> parts;
    // With leading parents kept, resolveComponents never returns false, so returning the unchanged
    // text is only a fallback.
    if (!resolveComponents(text, rootLength, true, parts)) {
        return text;
    }
    if (absolute) {
        // Above the root there is only the root.
        while (!parts.empty() && parts.front() == "..") {
            parts.erase(parts.begin());
        }
    }
    String result = root + joinParts(parts);
    // Only a relative path can end up empty here. For example, "a/.." resolves to no parts and
    // becomes ".".
    if (result.empty()) {
        return ".";
    }
    // For example, "a/b/../" becomes "a" and then gets its slash back as "a/". A root-only result
    // such as "/" already ends in a slash and gets no second one.
    if (text.back() == '/' && result.back() != '/') {
        result += '/';
    }
    return result;
}

bool normalizeMemberName(const String& name, String& normalized) {
    const String text = FilePath::canonicalize(name);
    // Names like "/etc" or "c:x" are rejected before any resolving.
    if (text.empty() || text[0] == '/' || (text.size() >= 2 && text[1] == ':')) {
        return false;
    }
    std::vector<String> parts;
    // Here a climbing ".." makes the name fail instead of being kept. The empty check catches
    // names such as "./" or "a/..".
    if (!resolveComponents(text, 0, false, parts) || parts.empty()) {
        return false;
    }
    normalized = joinParts(parts);
    if (text.back() == '/') {
        normalized += '/';
    }
    return true;
}

} // namespace Tarrow
