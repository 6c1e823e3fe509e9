// What an MD3 model reads besides its part files: the specification, skins and ".skin" files,
// "animation.cfg", and the folder's files found whatever the letter case they were written in.
#include <GLTarrow/model/MD3Model.h>

#include <GLTarrow/render/UniversalMaterial.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/TextInput.h>
#include <Tarrow/core/fileUtils.h>
#include <Tarrow/math/Color3.h>

#include <mutex>

namespace Tarrow {

namespace {

const char* const ANIMATION_NAMES[MD3Model::NUM_ANIMATIONS] = {
    "BOTH_DEATH1",   "BOTH_DEAD1",   "BOTH_DEATH2", "BOTH_DEAD2",  "BOTH_DEATH3",  "BOTH_DEAD3",  "UPPER_GESTURE",
    "UPPER_ATTACK",  "UPPER_ATTACK2", "UPPER_DROP", "UPPER_RAISE", "UPPER_STAND",  "UPPER_STAND2", "LOWER_WALKCR",
    "LOWER_WALK",    "LOWER_RUN",    "LOWER_BACK",  "LOWER_SWIM",  "LOWER_JUMP",   "LOWER_LAND",  "LOWER_JUMPB",
    "LOWER_LANDB",   "LOWER_IDLE",   "LOWER_IDLECR", "LOWER_TURN"};

/**
 The file's name as the folder really holds it. Model folders come from a system that ignores
 letter case, so "Lower.MD3" must still be found as "lower.md3"; the name is unchanged when no
 file matches, so the reader's own error names it.
*/
String realFileName(const String& path) {
    std::lock_guard<TMutex> lock(FileSystem::mutex);
    if (FileSystem::exists(path, true, false)) {
        return FileSystem::realName(path);
    }
    return path;
}

bool fileExists(const String& path) {
    std::lock_guard<TMutex> lock(FileSystem::mutex);
    return FileSystem::exists(path);
}

/** An image file at path in any letter case of its name; real receives the name to open. */
bool findImage(const String& path, String& real) {
    std::lock_guard<TMutex> lock(FileSystem::mutex);
    if (!FileSystem::exists(path, true, false)) {
        return false;
    }
    real = FileSystem::realName(path);
    // "." and ".." name folders, not textures.
    return !FileSystem::isDirectory(real);
}

/** The folder holding the "models" folder that the file lies in, the game's root; false without one. */
bool gameRootOf(const String& filename, String& root) {
    String folder = FilePath::removeTrailingSlash(FilePath::parent(filename));
    while (!folder.empty()) {
        if (toLower(FilePath::baseExt(folder)) == "models") {
            root = FilePath::parent(folder);
            return true;
        }
        const String up = FilePath::removeTrailingSlash(FilePath::parent(folder));
        if (up.size() >= folder.size()) {
            return false;
        }
        folder = up;
    }
    return false;
}

/** The written texture path with '/' separators when it names folders below the root; else empty. */
String pathBelowRoot(const String& written) {
    String path = written;
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (path.find('/') == String::npos || path[0] == '/' || path.find(':') != String::npos) {
        return String();
    }
    for (const String& component : stringSplit(path, '/')) {
        if (component == "..") {
            return String();
        }
    }
    return path;
}

} // namespace

int MD3Model::animationFromName(const String& name) {
    for (int code = 0; code < NUM_ANIMATIONS; ++code) {
        if (name == ANIMATION_NAMES[code]) {
            return code;
        }
    }
    return -1;
}

const char* MD3Model::animationName(int code) {
    return (code >= 0 && code < NUM_ANIMATIONS) ? ANIMATION_NAMES[code] : "";
}

std::shared_ptr<UniversalMaterial> MD3Model::defaultMaterial() {
    static std::shared_ptr<UniversalMaterial> material;
    if (material == nullptr) {
        material = UniversalMaterial::createDiffuse(Color3::white() * 0.99f);
    }
    return material;
}

MD3Model::Specification::Specification(const Any& any) {
    if (any.type() == Any::STRING) {
        directory = any.resolveStringAsFilename();
        return;
    }
    any.verifyType(Any::TABLE);
    any.verifyName("MD3Model::Specification");
    if (any.type() != Any::TABLE) {
        return;
    }
    for (const auto& entry : any.table()) {
        const String key = toLower(entry.key);
        if (key == "directory") {
            directory = entry.value.resolveStringAsFilename();
        } else if (key == "defaultskin") {
            defaultSkin = Skin::create(entry.value);
        } else {
            any.verify(false, "Illegal key: " + entry.key);
        }
    }
}

Array<MD3Model::Skin::Line> MD3Model::Skin::parseSkinText(const String& text) {
    Array<Line> entries;
    for (const String& rawLine : stringSplit(text, '\n')) {
        const String line = trimWhitespace(rawLine);
        const size_t comma = line.find(',');
        // Tag lines ("tag_head,") and lines without a comma map nothing.
        if (comma == String::npos || comma + 1 == line.size()) {
            continue;
        }
        const String written = line.substr(comma + 1);
        entries.append(Line{line.substr(0, comma), filenameBaseExt(written), pathBelowRoot(trimWhitespace(written))});
    }
    return entries;
}

void MD3Model::Skin::loadSkinFile(const String& filename, PartSkin& table) {
    const String folder = FilePath::parent(filename);
    String root;
    const bool hasRoot = gameRootOf(filename, root);
    for (const Line& line : parseSkinText(readWholeFile(filename))) {
        if (line.texture == "nodraw") {
            table.set(line.surface, nullptr);
            continue;
        }
        String real;
        bool found = !line.texture.empty() && findImage(FilePath::concat(folder, line.texture), real);
        if (!found && hasRoot && !line.pathFromRoot.empty()) {
            found = findImage(FilePath::concat(root, line.pathFromRoot), real);
        }
        table.set(line.surface, found ? UniversalMaterial::createDiffuse(real) : defaultMaterial());
    }
}

std::shared_ptr<MD3Model::Skin> MD3Model::Skin::create(const Any& any) {
    const std::shared_ptr<Skin> skin(new Skin());
    any.verifyType(Any::ARRAY);
    any.verifyName("MD3Model::Skin");
    skin->partSkin.resize(size_t(any.size()));
    for (int i = 0; i < any.size(); ++i) {
        const Any& element = any[i];
        if (element.type() == Any::STRING) {
            // Found in any letter case; a name found nowhere raises the lookup's FileNotFound.
            const String path = realFileName(element.resolveStringAsFilename(false));
            if (!fileExists(path)) {
                element.resolveStringAsFilename(true);
            }
            loadSkinFile(path, skin->partSkin[i]);
            continue;
        }
        element.verifyType(Any::TABLE);
        if (element.type() == Any::EMPTY_CONTAINER) {
            continue;
        }
        for (const auto& entry : element.table()) {
            skin->partSkin[i].set(entry.key, entry.value.isNil()
                                                 ? nullptr
                                                 : UniversalMaterial::create(UniversalMaterial::Specification(entry.value)));
        }
    }
    return skin;
}

void MD3Model::parseAnimationConfig(TextInput& input, AnimationEntry rows[NUM_ANIMATIONS]) {
    try {
        int code = 0;
        while (true) {
            if (input.hasMore() &&
                !(input.peek().type() == Token::NUMBER && input.peek().kind() == Token::Kind::INTEGER)) {
                // Keyword, comment and blank lines: skip to the next line.
                while (input.hasMore() && input.read().type() != Token::NEWLINE) {
                }
                continue;
            }
            if (!input.hasMore()) {
                return;
            }
            AnimationEntry& row = rows[code];
            row.firstFrame = float(input.readNumber());
            row.numFrames = float(input.readNumber());
            row.loopingFrames = float(input.readNumber());
            row.framesPerSecond = float(input.readNumber());
            if (input.hasMore() && input.peek().type() == Token::NEWLINE) {
                input.read();
            }
            if (++code == NUM_ANIMATIONS) {
                // The legs' frames follow the death frames in "lower.md3", not the torso's.
                const float shift = rows[LOWER_WALKCR].firstFrame - rows[UPPER_GESTURE].firstFrame;
                for (int c = LOWER_WALKCR; c <= LOWER_TURN; ++c) {
                    rows[c].firstFrame -= shift;
                }
                return;
            }
        }
    } catch (const std::string& message) {
        // The tokenizer reports a byte that starts no token as a bare string.
        throw ParseError(input.filename(), -1, -1, "MD3Model::loadAnimationConfig(): " + message);
    }
}

void MD3Model::loadAnimationConfig(const String& filename) {
    TextInput::Settings settings;
    settings.newlineTokens = true;
    TextInput input(filename, settings);
    parseAnimationConfig(input, m_animations);
}

void MD3Model::load(const Specification& specification) {
    loadAnimationConfig(realFileName(pathConcat(specification.directory, "animation.cfg")));
    m_defaultSkin = specification.defaultSkin;
    const char* const names[3] = {"lower", "upper", "head"};
    for (int p = 0; p < 3; ++p) {
        m_parts[p] = MD3Part::create();
        const String path = realFileName(FilePath::concat(specification.directory, String(names[p]) + ".md3"));
        bool loaded = false;
        try {
            BinaryInput input(path, ENDIAN_LITTLE);
            loaded = m_parts[p]->load(input, names[p]);
            if (!loaded) {
                Log::common()->printf("MD3Model::load(): \"%s\" is not an MD3 file of version 15\n", path.c_str());
            }
        } catch (const ParseError& error) {
            Log::common()->printf("MD3Model::load(): %s%s\n", error.formatFileInfo().c_str(), error.message.c_str());
        }
        if (!loaded) {
            // The part stays, empty; the parts it carries are not loaded.
            m_parts[p] = MD3Part::create();
            return;
        }
    }
}

std::shared_ptr<MD3Model> MD3Model::create(const Specification& specification, const String& name) {
    const std::shared_ptr<MD3Model> model(new MD3Model());
    model->load(specification);
    model->m_name = name.empty() ? FilePath::baseExt(specification.directory) : name;
    return model;
}

} // namespace Tarrow
