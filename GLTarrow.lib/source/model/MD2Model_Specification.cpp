// What an MD2 model loads: the text forms of its specification, and the discovery of skins, the
// weapon and its skin in a player model's folder.
#include <GLTarrow/model/MD2Model.h>

#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/math/Color3.h>
#include <Tarrow/math/Color4.h>

#include <algorithm>
#include <iterator>
#include <mutex>

namespace Tarrow {

namespace {

// isImageExtension compares these exactly, so callers must pass the extension in lower case with
// its dot. The constructor also searches each one in upper case, which means a mixed case such as
// ".Jpg" is not found there.
const char* const IMAGE_EXTENSIONS[] = {".jpg", ".png", ".bmp", ".tga", ".ppm", ".pcx"};

/** Files only, in this folder only, with their folder; sorted, so the first match is the same everywhere. */
Array<String> listFiles(const String& pattern) {
    FileSystem::ListSettings settings;
    settings.files = true;
    settings.directories = false;
    settings.caseSensitive = true;
    settings.recursive = false;
    settings.includeParentPath = true;
    Array<String> files;
    {
        // Every FileSystem call in this file holds FileSystem::mutex. Here the lock is released
        // before sorting.
        std::lock_guard<TMutex> lock(FileSystem::mutex);
        FileSystem::list(pattern, files, settings);
    }
    files.sort();
    return files;
}

// Checks existence under FileSystem::mutex, like every other FileSystem call here.
bool exists(const String& path) {
    std::lock_guard<TMutex> lock(FileSystem::mutex);
    return FileSystem::exists(path);
}

// The comparison is exact, so the extension must arrive lower-cased with its leading dot, as
// findWeaponMaterial builds it.
bool isImageExtension(const String& extension) {
    for (const char* known : IMAGE_EXTENSIONS) {
        if (extension == known) {
            return true;
        }
    }
    return false;
}

} // namespace

// A string ending in ".pcx", in any letter case, becomes a lambertian material over that image
// with the quake preprocess and a white multiplier. Anything else, including strings naming other
// images, is read as a full UniversalMaterial specification.
std::shared_ptr<UniversalMaterial> MD2Model::materialFromAny(const Any& value) {
    if (value.type() == Any::STRING && endsWith(toLower(value.string()), ".pcx")) {
        // Palette images keep their fully bright colours out of the lighting.
        Texture::Specification texture;
        texture.filename = value.resolveStringAsFilename();
        texture.preprocess = Texture::Preprocess::quake();
        UniversalMaterial::Specification material;
        material.setLambertian(texture, Color4::one());
        return UniversalMaterial::create(material);
    }
    return UniversalMaterial::create(UniversalMaterial::Specification(value));
}

// Scans the folder's files in sorted order and takes the first whose lower-cased base name is
// "weapon" with a known image extension in any case. For example, "Weapon.PCX" matches and goes
// through the palette path. With no match the result is plain white.
std::shared_ptr<UniversalMaterial> MD2Model::findWeaponMaterial(const String& folder) {
    for (const String& file : listFiles(FilePath::concat(folder, "*"))) {
        if (toLower(FilePath::base(file)) == "weapon" && isImageExtension("." + toLower(FilePath::ext(file)))) {
            return materialFromAny(Any(file));
        }
    }
    return UniversalMaterial::createDiffuse(Color3::white());
}

// A missing file still yields a usable specification with a white material. A file whose base name
// is not "tris" only looks for the folder's weapon image. A "tris" file looks for a skin and for a
// weapon model beside it.
MD2Model::Specification::Specification(const String& file) {
    filename = file;
    if (!exists(file)) {
        material = UniversalMaterial::createDiffuse(Color3::white());
        return;
    }
    String folder;
    {
        std::lock_guard<TMutex> lock(FileSystem::mutex);
        // The folder comes from the file resolved against the current directory, so a relative
        // name still finds its neighbours.
        folder = FilePath::parent(FileSystem::resolve(file, FileSystem::currentDirectory()));
    }
    if (toLower(FilePath::base(file)) != "tris") {
        material = findWeaponMaterial(folder);
        return;
    }

    // Skin names are compared in lower case: first the folder's own name, then four fixed names.
    // For example, a folder "players/ogro/" contributes "ogro".
    const String skinNames[] = {toLower(FilePath::baseExt(FilePath::removeTrailingSlash(folder))), "ctf_r", "ctf_b",
                                "red", "blue"};
    Array<String> candidates;
    // Candidates are gathered extension by extension, lower-case pattern then upper-case pattern.
    // The first candidate that matches wins, whatever its place in skinNames. With "ogro.pcx" and
    // "red.jpg" both present, "red.jpg" is taken because ".jpg" is listed first.
    for (const char* extension : IMAGE_EXTENSIONS) {
        for (const String& file : listFiles(FilePath::concat(folder, String("*") + extension))) {
            candidates.append(file);
        }
        for (const String& file : listFiles(FilePath::concat(folder, "*" + toUpper(extension)))) {
            candidates.append(file);
        }
    }
    for (const String& candidate : candidates) {
        const String base = toLower(FilePath::base(candidate));
        if (std::find(std::begin(skinNames), std::end(skinNames), base) != std::end(skinNames)) {
            material = materialFromAny(Any(candidate));
            break;
        }
    }
    // If no skin name matched, the model is white rather than left without a material.
    if (material == nullptr) {
        material = UniversalMaterial::createDiffuse(Color3::white());
    }

    // Prefers "weapon.md2", otherwise the first "w_*.md2" in sorted order. An empty name means no
    // weapon, and then weaponMaterial stays unset.
    weaponFilename = FilePath::concat(folder, "weapon.md2");
    if (!exists(weaponFilename)) {
        const Array<String> weapons = listFiles(FilePath::concat(folder, "w_*.md2"));
        weaponFilename = weapons.size() > 0 ? weapons[0] : String();
    }
    if (!weaponFilename.empty()) {
        weaponMaterial = findWeaponMaterial(folder);
    }
}

// A bare string is a file name and goes through the file constructor. Table keys match in any
// letter case, an unknown key fails through verify, and keys not given keep their defaults.
MD2Model::Specification::Specification(const Any& any) {
    if (any.type() == Any::STRING) {
        *this = Specification(any.resolveStringAsFilename());
        return;
    }
    any.verifyType(Any::TABLE);
    any.verifyName("MD2Model::Specification");
    // Stops here if verifyType returned without throwing on a non-table.
    if (any.type() != Any::TABLE) {
        return;
    }
    for (const auto& entry : any.table()) {
        const String& key = entry.key;
        const Any& value = entry.value;
        const String k = toLower(key);
        if (k == "filename") {
            filename = value.resolveStringAsFilename();
        } else if (k == "material") {
            material = materialFromAny(value);
        } else if (k == "scale") {
            scale = float(value.number());
        } else if (k == "weaponfilename") {
            weaponFilename = value.resolveStringAsFilename();
        } else if (k == "weaponmaterial") {
            weaponMaterial = materialFromAny(value);
        } else if (k == "negatenormals") {
            negateNormals = bool(value);
        } else {
            value.verify(false, "Unknown key: " + key);
        }
    }
}

} // namespace Tarrow
