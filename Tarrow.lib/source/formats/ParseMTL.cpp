// MTL reading through the engine tokenizer: one command per line, textures by their raw names.
#include <Tarrow/formats/ParseMTL.h>

#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/TextInput.h>
#include <Tarrow/core/stringUtils.h>

namespace Tarrow {

namespace {

// Parses an MTL material library line by line with the engine tokenizer, filling materialTable
// with materials keyed by name. Every property command writes to currentMaterial, which newmtl
// sets. When a material is closed, by the next newmtl or by the end of input, a Ks that is still
// negative is replaced by this 0.8 grey, the same colour the built-in "default" entry gets.
// Texture commands store the trimmed rest of the line as a name, and basePath is copied into each
// material.
const Color3 unspecifiedSpecular(0.8f, 0.8f, 0.8f);

// Gives a material closed without "Ks" the usual specular colour.
void closeMaterial(const std::shared_ptr<ParseMTL::Material>& material) {
    // A negative red component is treated as "Ks never given"; a null material, meaning none is
    // open, is ignored.
    if (material != nullptr && material->Ks.r < 0.0f) {
        material->Ks = unspecifiedSpecular;
    }
}

// The rest of the line, trimmed and without one leading slash, so "/tex/a.png" stays inside the library's folder.
std::string restOfLine(TextInput& input) {
    std::string text = trimWhitespace(input.readUntilNewlineAsString());
    if (!text.empty() && (text[0] == '/' || text[0] == '\\')) {
        text.erase(0, 1);
    }
    return text;
}

Color3 readColor(TextInput& input) {
    const float r = float(input.readNumber());
    const float g = float(input.readNumber());
    const float b = float(input.readNumber());
    return Color3(r, g, b);
}

} // namespace

ParseMTL::ParseMTL() { addDefaultMaterial(); }

// Registers the material that OBJ faces fall back to when no usemtl has named one.
void ParseMTL::addDefaultMaterial() {
    std::shared_ptr<Material> material = Material::create();
    material->Ks = unspecifiedSpecular;
    materialTable.set("default", material);
}

void ParseMTL::parse(TextInput& input, const std::string& path) {
    // The table is emptied first and "default" is added again below, so each parse starts with
    // only that entry.
    materialTable.clear();
    basePath = path == "<AUTO>"
                   ? FilePath::parent(FileSystem::resolve(input.filename(), FileSystem::currentDirectory()))
                   : path;

    TextInput::Settings settings;
    settings.blockComments = false;
    settings.lineComments = false;
    settings.commentCharacter = '#';
    // With newline tokens, line ends become visible, so the loop can skip blank lines and drain
    // whatever each command leaves on its line.
    settings.newlineTokens = true;
    settings.hashSpecials = false;
    settings.sourceName = input.settings().sourceName;
    // These settings are popped on every exit path below.
    input.pushSettings(settings);
    addDefaultMaterial();

    try {
        while (input.hasMore()) {
            const Token token = input.peek();
            if (token.type() == Token::NEWLINE) {
                input.read();
                continue;
            }
            if (token.type() == Token::END) {
                break;
            }
            processCommand(input, input.readSymbol());
            // Whatever the command left on its line is ignored.
            for (Token rest = input.read(); rest.type() != Token::NEWLINE && rest.type() != Token::END;
                 rest = input.read()) {
            }
        }
    } catch (const std::string& message) {
        // The tokenizer reports some bad bytes as a bare message: give it the library's name.
        input.popSettings();
        // No position is known for these messages, so -1 is passed.
        throw ParseError(input.filename(), int64_t(-1), message);
    } catch (...) {
        input.popSettings();
        throw;
    }
    // Closes the last material, which no newmtl followed.
    closeMaterial(currentMaterial);
    input.popSettings();
}

void ParseMTL::processCommand(TextInput& input, const std::string& command) {
    // The name is the whole trimmed rest of the line, so it may contain spaces. The previous
    // material is closed first so that its Ks default is applied.
    if (command == "newmtl") {
        closeMaterial(currentMaterial);
        currentMaterial = Material::create();
        currentMaterial->name = trimWhitespace(input.readUntilNewlineAsString());
        currentMaterial->basePath = basePath;
        materialTable.set(currentMaterial->name, currentMaterial);
        return;
    }
    // Commands before the first newmtl are logged and ignored, and the caller drains the rest of
    // their line.
    if (currentMaterial == nullptr) {
        logPrintf("Warning: encountered command with null material\n");
        return;
    }
    Material& m = *currentMaterial;
    if (command == "d") {
        // A symbol token before the number is dropped.
        if (input.peek().type() == Token::SYMBOL) {
            input.read();
        }
        m.d = float(input.readNumber());
    } else if (command == "Tr") {
        m.Tr = float(input.readNumber());
    } else if (command == "Ns") {
        m.Ns = float(input.readNumber());
    } else if (command == "Ni") {
        m.Ni = float(input.readNumber());
    } else if (command == "Ka") {
        m.Ka = readColor(input);
    } else if (command == "Kd") {
        m.Kd = readColor(input);
    } else if (command == "Ks") {
        m.Ks = readColor(input);
    } else if (command == "Ke") {
        m.Ke = readColor(input);
    } else if (command == "Tf") {
        m.Tf = readColor(input);
    } else if (command == "illum") {
        m.illum = input.readInteger();
    } else if (command == "map_Ke") {
        m.map_Ke = restOfLine(input);
    } else if (command == "map_Ka") {
        m.map_Ka = restOfLine(input);
    } else if (command == "map_Kd") {
        m.map_Kd = restOfLine(input);
    } else if (command == "map_d" || command == "map_D") {
        m.map_d = restOfLine(input);
    } else if (command == "lightmap") {
        m.lightmap = restOfLine(input);
    } else if (command == "map_Ks") {
        m.map_Ks = restOfLine(input);
        // A specular map with no earlier Ks gets a white Ks. A later Ks still replaces it, and
        // closeMaterial then leaves it alone.
        if (m.Ks.r < 0.0f) {
            m.Ks = Color3(1.0f, 1.0f, 1.0f);
        }
    } else if (command == "map_bump" || command == "bump" || command == "map_Bump") {
        const Token next = input.peek();
        // Only one option is read, with the "-" arriving as its own symbol token: -mm sets bias
        // and gain, and -bm sets gain. The file name is whatever remains on the line.
        if (next.type() == Token::SYMBOL && next.string() == "-") {
            input.read();
            const Token option = input.read();
            if (option.string() == "mm") {
                m.bumpBias = float(input.readNumber());
                m.bumpGain = float(input.readNumber());
            } else if (option.string() == "bm") {
                m.bumpGain = float(input.readNumber());
            }
        }
        m.map_bump = restOfLine(input);
    }
}

} // namespace Tarrow
