// Wildcard matching of file names with '*', '?', bracket sets and escapes.
#include <Tarrow/core/wildcardMatch.h>

#include <cstring>
#include <vector>

namespace Tarrow {

namespace {

// UNTERMINATED marks a '[' with no closing ']'; matchFrom then treats that '[' as a literal
// character.
enum class SetResult { MATCH, NO_MATCH, UNTERMINATED };

// Only ASCII capitals fold, and only under FNMATCH_CASE_FOLD. Pattern and name characters both
// pass through the same fold.
unsigned char fold(unsigned char c, int flags) {
    if ((flags & FNMATCH_CASE_FOLD) && c >= 'A' && c <= 'Z') {
        return static_cast<unsigned char>(c - 'A' + 'a');
    }
    return c;
}

// A '.' at the start of the name, or of a component when '/' separates components, is only
// matched by a literal '.' under FNMATCH_PERIOD.
bool isLeadingPeriod(const char* position, const char* nameStart, int flags) {
    if (*position != '.' || !(flags & FNMATCH_PERIOD)) {
        return false;
    }
    return position == nameStart || ((flags & FNMATCH_PATH_NAME) && position[-1] == '/');
}

// pattern points just after '['; on a match or mismatch *next is set after the closing ']'.
SetResult matchSet(const char* pattern, unsigned char test, int flags, const char** next) {
    // A '!' or '^' right after '[' inverts the set; the result is flipped at the end.
    const bool negate = (*pattern == '!' || *pattern == '^');
    if (negate) {
        ++pattern;
    }
    test = fold(test, flags);

    bool found = false;
    // The first member is read before the loop tests for ']', which is why "[]a]" contains ']' as
    // a member.
    unsigned char c = static_cast<unsigned char>(*pattern++);
    // The first member may be ']' and is then an ordinary character.
    do {
        if (c == '\\' && !(flags & FNMATCH_NO_ESCAPE)) {
            c = static_cast<unsigned char>(*pattern++);
        }
        if (c == '\0') {
            return SetResult::UNTERMINATED;
        }
        // Under FNMATCH_PATH_NAME, a '/' inside a set makes the whole set fail.
        if (c == '/' && (flags & FNMATCH_PATH_NAME)) {
            return SetResult::NO_MATCH;
        }
        c = fold(c, flags);

        // A range needs a character after '-' that is not ']'. So "[a-]" holds 'a' and '-', while
        // "[a-c]" holds a to c. Bounds are compared after folding, so with case folding "[a-c]"
        // also accepts 'B'.
        unsigned char last = *pattern == '-' ? static_cast<unsigned char>(pattern[1]) : '\0';
        if (last != '\0' && last != ']') {
            pattern += 2;
            if (last == '\\' && !(flags & FNMATCH_NO_ESCAPE)) {
                last = static_cast<unsigned char>(*pattern++);
                if (last == '\0') {
                    return SetResult::UNTERMINATED;
                }
            }
            last = fold(last, flags);
            if (c <= test && test <= last) {
                found = true;
            }
        } else if (c == test) {
            found = true;
        }
        c = static_cast<unsigned char>(*pattern++);
    } while (c != ']');

    *next = pattern;
    // found != negate works as an exclusive or: a member hit in a negated set counts as a miss.
    return found != negate ? SetResult::MATCH : SetResult::NO_MATCH;
}

// Each '*' tries the rest of the pattern at every later position of the name, so a pattern with many
// stars that fails would retry the same (pattern, name) pairs exponentially often. The outcome of
// matching from a pair depends on nothing else, so the failed pairs are remembered.
class FailedPairs {
public:
    // m_nameLength includes the terminator, because name positions can reach the NUL.
    FailedPairs(const char* pattern, const char* name)
        : m_pattern(pattern), m_name(name), m_nameLength(std::strlen(name) + 1) {}

    // The table stays empty until the first failure, so matches that never fail allocate nothing.
    bool contains(const char* pattern, const char* name) const {
        return !m_failed.empty() && m_failed[index(pattern, name)];
    }

    void insert(const char* pattern, const char* name) {
        if (m_failed.empty()) {
            // One bit per pair of pattern position and name position, terminators included. For
            // example, pattern "*a*b" (5 positions) and name "xyz" (4 positions) give 20 bits.
            m_failed.assign((std::strlen(m_pattern) + 1) * m_nameLength, false);
        }
        m_failed[index(pattern, name)] = true;
    }

private:
    size_t index(const char* pattern, const char* name) const {
        // The row is the pattern offset and the column is the name offset, both measured from the
        // starts given to the constructor.
        return size_t(pattern - m_pattern) * m_nameLength + size_t(name - m_name);
    }

    const char* m_pattern;
    const char* m_name;
    size_t m_nameLength;
    std::vector<bool> m_failed;
};

// Returns 0 for a match and 1 otherwise. nameStart stays at the start of the whole name, for the
// leading-period rule.
int matchFrom(const char* pattern, const char* name, const char* nameStart, int flags, FailedPairs& failed) {
    for (;;) {
        char c = *pattern++;
        switch (c) {
        case '\0':
            // Under FNMATCH_LEADING_DIRECTORY, the pattern may end at a '/' in the name, so "a"
            // matches "a/b".
            if ((flags & FNMATCH_LEADING_DIRECTORY) && *name == '/') {
                return 0;
            }
            return *name == '\0' ? 0 : 1;

        case '?':
            if (*name == '\0' || (*name == '/' && (flags & FNMATCH_PATH_NAME)) ||
                isLeadingPeriod(name, nameStart, flags)) {
                return 1;
            }
            ++name;
            break;

        case '*': {
            // A run of stars acts as a single star.
            while (*pattern == '*') {
                ++pattern;
            }
            if (isLeadingPeriod(name, nameStart, flags)) {
                return 1;
            }
            // A trailing star takes the rest of the name. Under FNMATCH_PATH_NAME it cannot cross
            // a '/', unless FNMATCH_LEADING_DIRECTORY lets the rest be a subfolder.
            if (*pattern == '\0') {
                if ((flags & FNMATCH_PATH_NAME) && !(flags & FNMATCH_LEADING_DIRECTORY)) {
                    return std::strchr(name, '/') == nullptr ? 0 : 1;
                }
                return 0;
            }
            if (*pattern == '/' && (flags & FNMATCH_PATH_NAME)) {
                name = std::strchr(name, '/');
                if (name == nullptr) {
                    return 1;
                }
                break;
            }
            // Tries the rest of the pattern from each later name position, skipping pairs already
            // known to fail. Under FNMATCH_PATH_NAME it stops after trying at the next '/'.
            for (; *name != '\0'; ++name) {
                if (!failed.contains(pattern, name)) {
                    if (matchFrom(pattern, name, nameStart, flags, failed) == 0) {
                        return 0;
                    }
                    // Caching each failure keeps a pattern such as "*a*a*a*b", matched against a
                    // long run of 'a', from retrying the same pairs.
                    failed.insert(pattern, name);
                }
                if (*name == '/' && (flags & FNMATCH_PATH_NAME)) {
                    break;
                }
            }
            // Reached when every start position failed, or when the star would have had to cross a
            // '/'.
            return 1;
        }

        case '[': {
            if (*name == '\0' || (*name == '/' && (flags & FNMATCH_PATH_NAME)) ||
                isLeadingPeriod(name, nameStart, flags)) {
                return 1;
            }
            const char* next = nullptr;
            const SetResult result = matchSet(pattern, static_cast<unsigned char>(*name), flags, &next);
            if (result == SetResult::NO_MATCH) {
                return 1;
            }
            if (result == SetResult::MATCH) {
                pattern = next;
                ++name;
                break;
            }
            // No closing ']': the '[' stands for itself.
            if (*name != '[') {
                return 1;
            }
            ++name;
            break;
        }

        // A backslash escapes the next character. At the end of the pattern it stands for itself,
        // and pattern is stepped back so the next round sees the terminator.
        case '\\':
            if (!(flags & FNMATCH_NO_ESCAPE)) {
                c = *pattern++;
                if (c == '\0') {
                    c = '\\';
                    --pattern;
                }
            }
            [[fallthrough]];

        default:
            // A plain or escaped character must equal the name's character after folding. The
            // name's NUL never equals a nonzero pattern character.
            if (fold(static_cast<unsigned char>(c), flags) != fold(static_cast<unsigned char>(*name), flags)) {
                return 1;
            }
            ++name;
            break;
        }
    }
}

} // namespace

// Returns 0 on a match and nonzero otherwise. Each call gets its own failure table, sized from
// these two strings.
int fnmatch(const char* pattern, const char* name, int flags) {
    FailedPairs failed(pattern, name);
    return matchFrom(pattern, name, name, flags, failed);
}

} // namespace Tarrow
