// The prompt: choosing its form, and the text form itself.
#include <Tarrow/core/prompt.h>

#include <Tarrow/core/stringUtils.h>
#include <Tarrow/platform/promptBackend.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

namespace Tarrow {

namespace {

// Separator printed before and after each text prompt.
const char* const RULE = "\n___________________________________________________\n";

/** Hands the terminal's keys to a stream one at a time, each as soon as it is pressed. */
class TerminalKeyBuffer : public std::streambuf {
protected:
    // Runs when the stream has used up its buffer. One key from readTerminalKey fills a
    // one-character get area, so each input.get() consumes exactly one key. A negative key ends
    // the stream as EOF.
    int_type underflow() override {
        const int key = platform::readTerminalKey();
        if (key < 0) {
            return traits_type::eof();
        }
        m_key = char(key);
        setg(&m_key, &m_key, &m_key + 1);
        return traits_type::to_int_type(m_key);
    }

private:
    char m_key = 0;
};

// Copies the choices for the window prompt, turning a null entry into an empty string.
std::vector<std::string> choiceList(const char** choices, int count) {
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i) {
        list.emplace_back(choices[i] != nullptr ? choices[i] : "");
    }
    return list;
}

} // namespace

int textPrompt(const char* title, const char* text, const char** choices, int count, std::istream& input,
               std::ostream& output) {
    output << RULE << title << "\n" << text;
    // At most ten choices are shown, because the answer is read as a single digit key.
    const int offered = std::min(count, 10);
    int result;
    // With no choice or one choice, any key answers: it gives 0, even with no choices, and end of
    // input gives -1.
    if (offered < 2) {
        if (count == 1) {
            output << format("\nPress any key for '%s'...", choices[0]);
        } else {
            output << "\nPress any key...";
        }
        output.flush();
        result = input.get() == std::istream::traits_type::eof() ? -1 : 0;
    } else {
        output << "\n" << "Choose an option by number:";
        do {
            output << "\n";
            for (int i = 0; i < offered; ++i) {
                // Up to three choices share one line; with four or more, each choice gets its own
                // line.
                output << format(offered < 4 ? "  (%d) %s " : "  (%d) %s\n", i, choices[i]);
            }
            output << "\n> ";
            output.flush();
            const int key = input.get();
            if (key == std::istream::traits_type::eof()) {
                // The input ended: nobody is left to answer.
                result = -1;
                break;
            }
            // The answer is the key's distance from '0', so '3' gives 3. A letter such as 'a'
            // gives 49, which is reported as invalid, and the list is shown again.
            result = key - '0';
            if (result < 0 || result >= offered) {
                output << format("'%d' is not a valid choice.", result);
            } else {
                output << format("%d", result);
            }
        } while (result < 0 || result >= offered);
    }
    output << RULE;
    output.flush();
    return result;
}

// Tries the window first when useGui is set, then the terminal, then the window when useGui is not
// set. A negative answer from one form passes on to the next. With the non-interactive setting,
// all forms are skipped.
int prompt(const char* title, const char* text, const char** choices, int count, bool useGui) {
    title = title != nullptr ? title : "";
    text = text != nullptr ? text : "";
    count = std::max(count, 0);
    if (!platform::nonInteractiveSetting()) {
        const std::vector<std::string> list = choiceList(choices, count);
        if (useGui) {
            const int answer = platform::windowPrompt(title, text, list);
            if (answer >= 0) {
                return answer;
            }
        }
        if (platform::hasTerminal()) {
            TerminalKeyBuffer keys;
            std::istream input(&keys);
            const int answer = textPrompt(title, text, choices, count, input, std::cout);
            if (answer >= 0) {
                return answer;
            }
        }
        if (!useGui) {
            const int answer = platform::windowPrompt(title, text, list);
            if (answer >= 0) {
                return answer;
            }
        }
    }
    // Reached when no form answered. The text still goes to stderr, and -1 tells the caller that
    // no choice was made.
    std::fprintf(stderr, "%s\n%s\n", title, text);
    std::fflush(stderr);
    return -1;
}

} // namespace Tarrow
