// System's data-file search: the list of data directories, the cache of hits, and the report of
// a miss.
#include <Tarrow/core/System.h>

#include "core/pathComponents.h"

#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/Table.h>

#include <cstdlib>
#include <mutex>

namespace Tarrow {

namespace {

// Globals built by the static initialisers rather than on first use: the engine's exit hook
// empties them, and it must run before they are destroyed.
Array<String> s_dataDirectories;
Table<String, String> s_dataFileCache;

const char* const SUBFOLDERS[] = {"font", "gui",   "shader", "model", "cubemap", "icon", "material", "image",
                                  "md2",  "md3",   "ifs",    "3ds",   "sky",     "music", "sound",   "scene"};

const char* const DATA_MARKER = "TARROW-DATA-README.TXT";

/** One existence test, holding the file-system lock only for it. */
bool pathExists(const String& path, bool caseSensitive) {
    std::lock_guard<TMutex> lock(FileSystem::mutex);
    return FileSystem::exists(path, true, caseSensitive);
}

String workingDirectory() {
    std::lock_guard<TMutex> lock(FileSystem::mutex);
    return FileSystem::currentDirectory();
}

/** The name as the disk spells it: opening does not fold case here, so a folded hit needs this. */
String spelledAsOnDisk(const String& path, bool caseSensitive) {
    if (caseSensitive) {
        return path;
    }
    std::lock_guard<TMutex> lock(FileSystem::mutex);
    return FileSystem::realName(path);
}

bool environmentValue(const char* name, String& value) {
    const char* text = std::getenv(name);
    if (text == nullptr) {
        return false;
    }
    value = text;
    return true;
}

void buildDataDirectories(const String& appDataDir, bool hasSharedVariable, const String& sharedVariable,
                          bool caseSensitive) {
    const double start = System::time();

    Array<String> bases;
    bases.append(workingDirectory());
    if (!appDataDir.empty()) {
        bases.append(appDataDir);
        bases.append(pathConcat(appDataDir, "data"));
        bases.append(pathConcat(appDataDir, "data.zip"));
    } else {
        bases.append("data");
        bases.append("data.zip");
    }

    bool hasShared = false;
    String shared;
    if (hasSharedVariable) {
        hasShared = true;
        shared = sharedVariable;
    } else {
        for (const char* candidate : {"../data-files/", "../../data-files/", "../../../data-files/"}) {
            if (pathExists(pathConcat(candidate, DATA_MARKER), caseSensitive)) {
                hasShared = true;
                shared = candidate;
                break;
            }
        }
    }
    if (hasShared && shared != appDataDir) {
        bases.append(shared);
    }

    // One folder named twice (the program runs inside the shared data folder, which the variable
    // names again) would be searched twice and listed twice in every miss report.
    Array<String> searched;
    const String cwd = workingDirectory();
    for (const String& base : bases) {
        // Whether the folder is there at all is always asked without regard to case.
        if (!base.empty() && !pathExists(base, false)) {
            continue;
        }
        String folder = resolveDotComponents(FileSystem::resolve(base.empty() ? String(".") : base, cwd));
        if (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        if (searched.contains(folder)) {
            continue;
        }
        searched.append(folder);
        s_dataDirectories.append(base);
        for (const char* folder : SUBFOLDERS) {
            const String path = pathConcat(base, folder);
            if (pathExists(path, caseSensitive)) {
                s_dataDirectories.append(path);
            }
        }
    }

    logPrintfNoFlush("Initializing System::findDataFile took %fs\n", System::time() - start);
}

String missReport(const String& name, bool hasSharedVariable, const String& sharedVariable,
                  const String& appDataDir, bool caseSensitive) {
    String report = "Could not find '" + name + "'.\n\n";
    report += "  cwd                    = '" + workingDirectory() + "'\n";
    if (hasSharedVariable) {
        report += "  TARROW10DATA           = '" + sharedVariable + "'";
        if (!pathExists(sharedVariable, caseSensitive)) {
            report += " (illegal path!)";
        }
        report += "\n";
    } else {
        report += "  TARROW10DATA           = (environment variable is not defined)\n";
    }
    report += "  TApp::Settings.dataDir = '" + appDataDir + "'";
    if (!pathExists(appDataDir, caseSensitive)) {
        report += " (illegal path!)";
    }
    report += "\n";
    report += "\nFilenames tested:\n";
    for (const String& directory : s_dataDirectories) {
        report += "'" + pathConcat(directory, name) + "'\n";
    }
    return report;
}

} // namespace

String System::findDataFile(const String& name, bool exceptionIfNotFound, bool caseSensitive) {
    const String expanded = FilePath::expandEnvironmentVariables(name);

    if (pathExists(expanded, caseSensitive)) {
        return spelledAsOnDisk(expanded, caseSensitive);
    }

    if (const String* cached = s_dataFileCache.getPointer(expanded)) {
        // A cached hit is tested again, since the file may have gone since.
        if (pathExists(*cached, caseSensitive)) {
            return *cached;
        }
        s_dataFileCache.remove(expanded);
    }

    const String appDataDirectory = appDataDir();
    String sharedVariable;
    const bool hasSharedVariable = environmentValue("TARROW10DATA", sharedVariable);

    if (s_dataDirectories.empty()) {
        buildDataDirectories(appDataDirectory, hasSharedVariable, sharedVariable, caseSensitive);
    }

    for (const String& directory : s_dataDirectories) {
        const String path = pathConcat(directory, expanded);
        if (pathExists(path, caseSensitive)) {
            const String found = spelledAsOnDisk(path, caseSensitive);
            s_dataFileCache.set(expanded, found);
            return found;
        }
    }

    if (!exceptionIfNotFound) {
        return String();
    }
    // Not logged here: whoever catches the miss reports it once, with what only it knows (the
    // file and line that named the missing file); a miss nobody catches reaches the failure report.
    throw FileNotFound(expanded,
                       missReport(expanded, hasSharedVariable, sharedVariable, appDataDirectory, caseSensitive));
}

void System::cleanup() {
    s_dataFileCache.clear();
    s_dataDirectories.clear();
}

} // namespace Tarrow
