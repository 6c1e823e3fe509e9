// Shader sources: specifications from file names, the pattern lookup, the name, loading and
// preprocessing of the stages, the live list and its reload, and the failure prompt.
#include <GLTarrow/gpu/Shader.h>

#include <GLTarrow/gpu/GLCaps.h>

#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/consolePrint.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/core/fileUtils.h>
#include <Tarrow/core/prompt.h>

#include <cstdlib>
#include <mutex>

namespace Tarrow {

namespace {

// Extensions in lookup order, with the stage each selects.
struct StageExtension {
    const char* extension;
    Shader::StageIndex stage;
};

// Specification() gives each file to the first matching entry. Because no extension appears twice,
// each extension selects exactly one stage.
const StageExtension STAGE_EXTENSIONS[] = {
    {"vrt", Shader::VERTEX},   {"vtx", Shader::VERTEX},
    {"ctl", Shader::TESSELLATION_CONTROL}, {"hul", Shader::TESSELLATION_CONTROL},
    {"evl", Shader::TESSELLATION_EVALUATION}, {"dom", Shader::TESSELLATION_EVALUATION},
    {"geo", Shader::GEOMETRY}, {"pix", Shader::PIXEL},
    {"frg", Shader::PIXEL},    {"glc", Shader::COMPUTE},
    {"glsl", Shader::COMPUTE},
};

Array<std::weak_ptr<Shader>>& liveList() {
    // It holds weak references, so being listed keeps no shader alive. Entries for destroyed
    // shaders remain until reloadAll drops them.
    static Array<std::weak_ptr<Shader>> list;
    return list;
}

/** The driver facts the preprocessor writes into every stage, read anew at each load. */
ShaderPreprocessor::Driver currentDriver() {
    ShaderPreprocessor::Driver driver;
    driver.glslVersion = GLCaps::glslVersion();
    // Vendors other than ATI, NVIDIA and MESA map to OTHER.
    switch (GLCaps::vendorKind()) {
    case GLCaps::ATI:
        driver.vendorKind = ShaderPreprocessor::VendorKind::ATI;
        break;
    case GLCaps::NVIDIA:
        driver.vendorKind = ShaderPreprocessor::VendorKind::NVIDIA;
        break;
    case GLCaps::MESA:
        driver.vendorKind = ShaderPreprocessor::VendorKind::MESA;
        break;
    default:
        driver.vendorKind = ShaderPreprocessor::VendorKind::OTHER;
        break;
    }
    return driver;
}

// This is passed to every shader's preprocessor as its data-file lookup.
String findDataFileOrThrow(const String& name) { return System::findDataFile(name, true); }

String nameOf(const Shader::Specification& specification) {
    using Stage = Shader::Specification::Stage;
    int first = 0;
    while (first < Shader::STAGE_COUNT && !(specification.stages[size_t(first)].kind == Stage::FILE_NAME &&
                                            !specification.stages[size_t(first)].text.empty())) {
        ++first;
    }
    if (first == Shader::STAGE_COUNT) {
        return "???";
    }
    const String& firstFile = specification.stages[size_t(first)].text;
    const String base = FilePath::base(firstFile);
    for (int i = first + 1; i < Shader::STAGE_COUNT; ++i) {
        const Stage& stage = specification.stages[size_t(i)];
        if (stage.text.empty()) {
            continue;
        }
        // Later empty stages are ignored. A code stage, or a file with another base, switches to
        // the "first file, etc." form. So sky.vrt with sky.pix gives "sky.*", while sky.vrt with
        // sun.pix gives "sky.vrt, etc.".
        if (stage.kind == Stage::CODE || FilePath::base(stage.text) != base) {
            return FilePath::baseExt(firstFile) + ", etc.";
        }
    }
    return base + ".*";
}

bool hasShaderExtension(const String& fileName) {
    // The extension is lowercased, so "a.VRT" counts as a shader file.
    const String extension = toLower(FilePath::ext(fileName));
    for (const StageExtension& entry : STAGE_EXTENSIONS) {
        if (extension == entry.extension) {
            return true;
        }
    }
    return false;
}

} // namespace

Shader::Specification::Specification(const Array<String>& fileNames) {
    for (const String& fileName : fileNames) {
        // Empty names are skipped without complaint, which lets fromFiles pass five slots whether
        // or not all are used.
        if (fileName.empty()) {
            continue;
        }
        const String message = format("Invalid filename given to Shader::Specification():\n%s", fileName.c_str());
        alwaysAssert(fileName.size() > 4, message);
        // A name of four characters or fewer is asserted on and then dropped. "a.vrt", at five
        // characters, passes.
        if (fileName.size() <= 4) {
            continue;
        }
        const String extension = toLower(FilePath::ext(fileName));
        bool found = false;
        for (const StageExtension& entry : STAGE_EXTENSIONS) {
            if (extension == entry.extension) {
                // A later file for the same stage overwrites an earlier one. A file whose
                // extension matches no entry sets nothing.
                stages[size_t(entry.stage)] = Stage{Stage::FILE_NAME, fileName};
                found = true;
                break;
            }
        }
        alwaysAssert(found, message);
    }
}

Shader::Specification& Shader::Specification::setCode(StageIndex stage, const String& code) {
    alwaysAssert(stage >= 0 && stage < STAGE_COUNT, "Shader::Specification::setCode(): no such stage");
    // Returning *this lets setCode calls be chained.
    stages[size_t(stage)] = Stage{Stage::CODE, code};
    return *this;
}

String Shader::stageName(int index) {
    static const char* const names[STAGE_COUNT] = {"Vertex",   "Tesselation Control", "Tesselation Evaluation",
                                                   "Geometry", "Pixel",               "Compute"};
    // Any index outside 0 to STAGE_COUNT - 1 yields "Invalid Stage" rather than reading past the
    // table.
    return index >= 0 && index < STAGE_COUNT ? String(names[index]) : String("Invalid Stage");
}

const Array<String>& Shader::extensions() {
    // The list is built once, in the same lookup order as STAGE_EXTENSIONS.
    static const Array<String> list = [] {
        Array<String> result;
        for (const StageExtension& entry : STAGE_EXTENSIONS) {
            result.append(entry.extension);
        }
        return result;
    }();
    return list;
}

const Array<std::weak_ptr<Shader>>& Shader::liveShaders() { return liveList(); }

Shader::Shader(const Specification& specification)
    : m_name(nameOf(specification)),
      m_specification(specification),
      m_preprocessor(ShaderPreprocessor::Driver{}, &findDataFileOrThrow) {}

Shader::~Shader() = default;

std::shared_ptr<Shader> Shader::fromPattern(const String& pattern) {
    String absolutePattern = System::findDataFile(pattern, false);
    if (absolutePattern.empty()) {
        // If the pattern is not found, the text before the first underscore is tried as a
        // directory. For example, "sky_day" is looked up under directory "sky".
        const size_t prefixLoc = pattern.find('_');
        alwaysAssert(prefixLoc != String::npos,
                     "LANCH_SHADER pattern doesn't match any files and doesn't contain an underscore.");
        alwaysAssert(prefixLoc != 0, "LAUNCH_SHADER pattern must not begin with an underscore, since that implies "
                                     "an empty directory name.");
        if (prefixLoc != String::npos && prefixLoc != 0) {
            absolutePattern = System::findDataFile(FilePath::concat(pattern.substr(0, prefixLoc), pattern), false);
        }
        alwaysAssert(!absolutePattern.empty(), "LAUNCH_SHADER pattern doesn't match any files.");
        if (absolutePattern.empty()) {
            return nullptr;
        }
    }

    Array<String> files;
    {
        FileSystem::ListSettings settings;
        settings.files = true;
        settings.directories = false;
        settings.caseSensitive = true;
        settings.recursive = false;
        settings.includeParentPath = true;
        // FileSystem::mutex is held only for the listing call itself.
        std::lock_guard<TMutex> lock(FileSystem::mutex);
        FileSystem::list(absolutePattern, files, settings);
    }

    Array<String> shaderFiles;
    for (const String& file : files) {
        // Files without a stage extension in the directory are left out before the specification
        // is built.
        if (hasShaderExtension(file)) {
            shaderFiles.append(file);
        }
    }
    return findOrCreate(Specification(shaderFiles));
}

std::shared_ptr<Shader> Shader::fromFiles(const String& file0, const String& file1, const String& file2,
                                          const String& file3, const String& file4) {
    Array<String> names;
    for (const String* name : {&file0, &file1, &file2, &file3, &file4}) {
        names.append(*name);
    }
    // This calls create directly, bypassing the live-list lookup, so an equal specification still
    // gets a separate shader.
    return create(Specification(names));
}

std::shared_ptr<Shader> Shader::findOrCreate(const Specification& specification) {
    // It is a linear scan. Expired entries are skipped here but not removed.
    for (const std::weak_ptr<Shader>& entry : liveList()) {
        std::shared_ptr<Shader> shader = entry.lock();
        if (shader && shader->m_specification == specification) {
            return shader;
        }
    }
    return create(specification);
}

std::shared_ptr<Shader> Shader::create(const Specification& specification) {
    std::shared_ptr<Shader> shader(new Shader(specification));
    shader->load();
    // The shader is listed even if load() left it unusable, so reloadAll can retry it later.
    liveList().append(shader);
    return shader;
}

void Shader::load() {
    // m_usable becomes true only after every stage has been preprocessed. A throw or a failed
    // stage leaves the shader unusable.
    m_usable = false;
    m_preprocessor.setDriver(currentDriver());
    String errorLog;

    for (int i = 0; i < STAGE_COUNT; ++i) {
        const Specification::Stage& entry = m_specification.stages[size_t(i)];
        StageSource source;
        String directory;
        if (entry.kind == Specification::Stage::CODE) {
            source.code = entry.text;
            // Code stages get a synthetic name such as "<:Vertex:>" and an empty directory.
            source.name = format("<:%s:>", stageName(i).c_str());
            if (i == COMPUTE) {
                m_isCompute = true;
            }
        } else {
            source.name = entry.text;
            if (!source.name.empty()) {
                bool exists = false;
                {
                    std::lock_guard<TMutex> lock(FileSystem::mutex);
                    // Resolution and the existence check share one lock, so the pair sees one
                    // consistent file system state.
                    source.name = FileSystem::resolve(source.name, FileSystem::currentDirectory());
                    exists = FileSystem::exists(source.name, false);
                }
                if (!exists) {
                    // A missing stage file throws before anything is appended for that stage.
                    throw FileNotFound(source.name, format("Shader::load(): the %s stage file %s does not exist",
                                                           stageName(i).c_str(), source.name.c_str()));
                }
                source.code = readWholeFile(source.name);
                directory = filenamePath(source.name);
                // m_isCompute is only ever set here and above, never cleared by load().
                if (i == COMPUTE) {
                    m_isCompute = true;
                }
            }
        }

        if (!source.code.empty() && !m_preprocessor.preprocessStage(directory, source, errorLog)) {
            std::shared_ptr<ShaderProgram> noProgram;
            // A reload chosen in the prompt loads every stage afresh; this load must not go on.
            reportFailure(0, m_builtinArgs, errorLog, noProgram);
            return;
        }
        // Stages without code are appended too, so after a full load m_stageSources has one entry
        // per stage index.
        m_stageSources.append(source);
    }
    m_usable = true;
}

void Shader::reload() {
    // All three must be cleared before load(), because load() appends to m_stageSources and
    // programs built from old sources would otherwise be served from the cache.
    m_programCache.clear();
    m_stageSources.clear(true);
    m_builtinArgs.clearUniforms();
    load();
}

void Shader::reloadAll() {
    debugPrintf("____________________________________________________________________\n\n");
    debugPrintf("Reloading all shaders...\n\n");
    Array<std::weak_ptr<Shader>>& list = liveList();
    // i is not advanced after a removal, so whichever entry now sits at i is examined next.
    for (int i = 0; i < list.size();) {
        if (std::shared_ptr<Shader> shader = list[i].lock()) {
            shader->reload();
            ++i;
        } else {
            list.fastRemove(i);
        }
    }
}

std::shared_ptr<Shader::ShaderProgram> Shader::programForArgs(const Args& args, String& log) {
    if (!m_usable) {
        log = format("Shader::programForArgs(): %s did not load completely; reload it once its files are mended.",
                     m_name.c_str());
        return nullptr;
    }
    const String key = args.macroString();
    // Programs are cached by their macro string, so Args with equal macro strings share one
    // compiled program.
    if (const std::shared_ptr<ShaderProgram>* cached = m_programCache.getPointer(key)) {
        return *cached;
    }
    std::shared_ptr<ShaderProgram> program =
        ShaderProgram::create(m_stageSources, key, args, m_preprocessor.fileIndexToName());
    // An invalid program is not cached, so the same args compile again on the next call.
    if (!program->valid()) {
        log = program->log();
        return nullptr;
    }
    m_programCache.set(key, program);
    return program;
}

std::shared_ptr<Shader::ShaderProgram> Shader::reloadAndRetry(const Args& args) {
    reload();
    if (!m_usable) {
        // The reload failed to load and the user passed over it: there is nothing to compile.
        return nullptr;
    }
    String log;
    std::shared_ptr<ShaderProgram> program = programForArgs(args, log);
    if (!program) {
        // If the compile fails again, choosing Reload in the prompt calls reloadAndRetry once
        // more. This repeats until the user picks Debug or Exit.
        reportFailure(1, args, log, program);
    }
    return program;
}

// A kind of 0 marks a load failure and reloads only. Any other kind also recompiles with args into
// program.
void Shader::reportFailure(int kind, const Args& args, const String& message, std::shared_ptr<ShaderProgram>& program) {
    debugPrintf("%s\n", message.c_str());
    const char* choices[] = {"Reload", "Debug", "Exit"};
    const int choice = prompt("Shader Compilation Failed", message.c_str(), choices, 3, true);
    switch (choice) {
    case 0:
        if (kind == 0) {
            reload();
        } else {
            program = reloadAndRetry(args);
        }
        break;
    case 2:
        // Exit ends the process with status -1.
        std::exit(-1);
    // Debug, and any other answer, leaves the shader and program as they are.
    default:
        break;
    }
}

} // namespace Tarrow
