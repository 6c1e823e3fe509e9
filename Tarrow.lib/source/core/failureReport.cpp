// The default handlers behind the two assertion hooks: the report to the log, the clipboard, the
// debugger output and a prompt.
#include <Tarrow/core/failureReport.h>

#include <Tarrow/core/Log.h>
#include <Tarrow/core/consolePrint.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/core/prompt.h>
#include <Tarrow/platform/clipboard.h>
#include <Tarrow/platform/processInfo.h>
#include <Tarrow/platform/systemError.h>

#include <cstdlib>

namespace Tarrow {

namespace {

const char* const REPORT_RULE = "\n**************************\n\n";

String lastErrorPart(int code) {
    // The result is empty for code 0. Otherwise it is the code in eight hex digits with the
    // system's text, or a fixed note when the system has no text, followed by two CRLFs.
    if (code == 0) {
        return String();
    }
    String description;
    if (!platform::systemErrorMessage(code, description)) {
        description = "Last error code does not exist.";
    }
    return format("Last Error (0x%08X): %s\r\n\r\n", unsigned(code), description.c_str());
}

String programFilename() {
    const String path = platform::executablePath();
    // This keeps only the executable's name after the last slash or backslash, or the whole path
    // when it has neither.
    const size_t slash = path.find_last_of("/\\");
    return slash == String::npos ? path : path.substr(slash + 1);
}

} // namespace

void buildAssertionMessage(const char* expression, const String& message, const char* filename, int lineNumber,
                           String& title, String& report) {
    // Read first: anything below may make system calls of its own.
    const String lastError = lastErrorPart(platform::lastSystemError());
    // The title is appended to, not replaced; for example, "Critical Error" becomes "Critical
    // Error - tool.exe".
    title += " - " + programFilename();
    // The report is the message, a blank line, an "Expression:" line, then "file:line", a blank
    // line and the last-error part.
    report = format("%s%s%sExpression: %s%s%s:%d%s%s%s", message.c_str(), "\r\n", "\r\n", expression, "\r\n",
                    filename, lineNumber, "\r\n", "\r\n", lastError.c_str());
}

void copyToClipboard(const char* text) {
    // A null text still clears the clipboard to an empty string.
    platform::copyTextToClipboard(text != nullptr ? text : "");
}

bool defaultFailureHandler(const char* expression, const std::string& message, const char* filename, int lineNumber,
                           bool useGuiPrompt) {
    String title = "Critical Error";
    String report;
    buildAssertionMessage(expression, message, filename, lineNumber, title, report);

    // The log gets the rule, the title and the report before the prompt, so the record exists even
    // if the prompt never returns.
    Log::common()->print(REPORT_RULE + title + "\n" + report);
    copyToClipboard(report.c_str());
    debugPrintf("\n%s\n", report.c_str());

    const String text = "An internal error has occured in this program and it will now close.  The specific error "
                        "is below. More information has been saved in \"" +
                        Log::commonFilename() + "\".\n\n" + report;
    const char* choices[] = {"Ok"};
    prompt("Error", text.c_str(), choices, 1, useGuiPrompt);
    // Whatever the answer, the check site ends the process.
    return true;
}

bool defaultAssertionHandler(const char* expression, const std::string& message, const char* filename,
                             int lineNumber, bool useGuiPrompt) {
    String title = "Assertion Failure";
    String report;
    buildAssertionMessage(expression, message, filename, lineNumber, title, report);
    // This code is restored after the prompt, so the clipboard, log and prompt calls do not change
    // what the caller sees afterwards.
    const int savedError = platform::lastSystemError();

    copyToClipboard(report.c_str());
    debugPrintf("\n%s\n", report.c_str());
    Log::common()->print(REPORT_RULE + title + "\n" + report);

    const char* choices[] = {"Debug", "Ignore", "Exit"};
    const int choice = prompt(title.c_str(), report.c_str(), choices, 3, useGuiPrompt);
    platform::setLastSystemError(savedError);

    // Exit (choice 2) ends the process here. Ignore (choice 1) returns false, so the program goes
    // on.
    if (choice == 2) {
        std::exit(-1);
    }
    // "Debug", and a prompt nobody could answer, stop at the check site.
    return choice == 0 || choice == -1;
}

} // namespace Tarrow
