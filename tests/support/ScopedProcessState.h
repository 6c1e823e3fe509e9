// What a test may change in its process and must give back: the data folder, the working
// directory, the environment, the two check hooks, the common log and the console hook. A test
// that changes any of them holds a ScopedProcessState; every test binary also compares them
// around each test (TestProcess.cpp), so a test that forgets fails instead of a later one.
#pragma once

#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/consolePrint.h>
#include <Tarrow/core/debugAssert.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace TarrowTest {

/** A snapshot of the process-wide state that tests change. */
class ProcessState {
public:
    static ProcessState capture() {
        ProcessState state;
        state.m_dataDirectory = Tarrow::System::appDataDir();
        std::error_code error;
        state.m_workingDirectory = std::filesystem::current_path(error).string();
        for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
            const std::string text = *variable;
            const size_t equals = text.find('=');
            state.m_environment[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
        }
        state.m_failureHook = Tarrow::failureHook();
        state.m_assertionHook = Tarrow::assertionHook();
        // The only way to see the common log without making one.
        state.m_commonLog = Tarrow::Log::replaceCommon(nullptr);
        Tarrow::Log::replaceCommon(state.m_commonLog);
        state.m_consolePrintHook = Tarrow::consolePrintHook();
        return state;
    }

    /** What differs in `now`, one line each; empty when nothing does. */
    std::vector<std::string> differences(const ProcessState& now) const {
        std::vector<std::string> found;
        if (now.m_dataDirectory != m_dataDirectory) {
            found.push_back("the data folder (System::appDataDir) was \"" + m_dataDirectory + "\", is \"" +
                            now.m_dataDirectory + "\"");
        }
        if (now.m_workingDirectory != m_workingDirectory) {
            found.push_back("the working directory was \"" + m_workingDirectory + "\", is \"" + now.m_workingDirectory +
                            "\"");
        }
        for (const auto& [name, value] : m_environment) {
            const auto it = now.m_environment.find(name);
            if (it == now.m_environment.end()) {
                found.push_back("the environment variable " + name + " was \"" + value + "\", is unset");
            } else if (it->second != value) {
                found.push_back("the environment variable " + name + " was \"" + value + "\", is \"" + it->second + "\"");
            }
        }
        for (const auto& [name, value] : now.m_environment) {
            if (m_environment.count(name) == 0) {
                found.push_back("the environment variable " + name + " was unset, is \"" + value + "\"");
            }
        }
        if (now.m_failureHook != m_failureHook) {
            found.push_back("the failure hook (setFailureHook)");
        }
        if (now.m_assertionHook != m_assertionHook) {
            found.push_back("the assertion hook (setAssertionHook)");
        }
        if (now.m_commonLog != m_commonLog) {
            found.push_back("the common log (Log::replaceCommon)");
        }
        if (now.m_consolePrintHook != m_consolePrintHook) {
            found.push_back("the console print hook (setConsolePrintHook)");
        }
        return found;
    }

    /**
     Puts everything back. The file system's cache and the data-file search's list and cache are
     emptied (forgetFiles): they may hold what the changed folders showed.
    */
    void restore() const {
        if (!m_workingDirectory.empty()) {
            std::error_code ignored;
            std::filesystem::current_path(m_workingDirectory, ignored);
        }
        const ProcessState now = capture();
        for (const auto& [name, value] : now.m_environment) {
            if (m_environment.count(name) == 0) {
                unsetenv(name.c_str());
            }
        }
        for (const auto& [name, value] : m_environment) {
            const auto it = now.m_environment.find(name);
            if (it == now.m_environment.end() || it->second != value) {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        Tarrow::setFailureHook(m_failureHook);
        Tarrow::setAssertionHook(m_assertionHook);
        Tarrow::Log::replaceCommon(m_commonLog);
        Tarrow::setConsolePrintHook(m_consolePrintHook);
        Tarrow::System::setAppDataDir(m_dataDirectory);
        forgetFiles();
    }

    /**
     Empties the file system's cache and the data-file search's list and cache, as a process
     starts: a listing kept from one test would hide folders a later one makes (a new temporary
     folder is missing from a cached listing of its parent until the listing expires).
    */
    static void forgetFiles() {
        const std::string directory = Tarrow::System::appDataDir();
        Tarrow::System::setAppDataDir(directory);
        Tarrow::FileSystem::clearCache();
    }

    const std::string& dataDirectory() const { return m_dataDirectory; }
    const std::string& workingDirectory() const { return m_workingDirectory; }

private:
    std::string m_dataDirectory;
    std::string m_workingDirectory;
    std::map<std::string, std::string> m_environment;
    Tarrow::AssertionHook m_failureHook = nullptr;
    Tarrow::AssertionHook m_assertionHook = nullptr;
    Tarrow::Log* m_commonLog = nullptr;
    Tarrow::ConsolePrintHook m_consolePrintHook = nullptr;
};

/**
 Gives back at scope end whatever the scope changed of the process (see ProcessState): hold one
 before changing the data folder, the working directory, an environment variable, a hook or the
 common log. Clearing caches needs none: they are emptied at scope end either way.
*/
class ScopedProcessState {
public:
    ScopedProcessState() : m_saved(ProcessState::capture()) {}
    ~ScopedProcessState() { m_saved.restore(); }
    ScopedProcessState(const ScopedProcessState&) = delete;
    ScopedProcessState& operator=(const ScopedProcessState&) = delete;

    /** As it was when the scope began. */
    const ProcessState& saved() const { return m_saved; }

private:
    ProcessState m_saved;
};

} // namespace TarrowTest
