// Packs icons of an icon theme folder (the Tango icons) into one atlas and writes an ".icn" icon-set
// file: the entry table of names and rectangles, then the atlas PNG. Each entry is named by its
// path below the theme folder ("16x16/actions/list-add.png"); names that are links share the
// rectangle of the image they point to. Extra names can be given to images under other names.
#include "../common/assetWriting.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One decoded image as tightly packed RGBA bytes, top row first, plus its top-left corner in the
// atlas, which stays 0,0 until the packing loop in main assigns it.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    int x = 0;
    int y = 0;
};

// Throws runtime_error when the file type is unknown, loading fails or the 32-bit conversion
// fails, so main reports the path and ends with status 1.
Picture decode(const fs::path& path) {
    const FREE_IMAGE_FORMAT type = FreeImage_GetFileType(path.c_str(), 0);
    FIBITMAP* loaded = type == FIF_UNKNOWN ? nullptr : FreeImage_Load(type, path.c_str(), 0);
    if (loaded == nullptr) {
        throw std::runtime_error("cannot decode " + path.string());
    }
    // The conversion yields a new bitmap, so the loaded one is released straight away, before the
    // null check, and nothing leaks on either path.
    FIBITMAP* bits = FreeImage_ConvertTo32Bits(loaded);
    FreeImage_Unload(loaded);
    if (bits == nullptr) {
        throw std::runtime_error("cannot convert " + path.string());
    }
    Picture picture;
    picture.width = int(FreeImage_GetWidth(bits));
    picture.height = int(FreeImage_GetHeight(bits));
    picture.rgba.resize(size_t(picture.width) * picture.height * 4);
    // Reading scan line height - 1 - y puts the image's top row at row 0 of rgba, matching the
    // atlas layout.
    for (int y = 0; y < picture.height; ++y) {
        // FreeImage keeps the bottom row first and stores blue, green, red, alpha.
        const uint8_t* row = FreeImage_GetScanLine(bits, picture.height - 1 - y);
        // The FI_RGBA_* offsets pick each channel out of a pixel's four bytes, so the output is
        // always R, G, B, A in that order.
        for (int x = 0; x < picture.width; ++x) {
            uint8_t* out = &picture.rgba[(size_t(y) * picture.width + x) * 4];
            out[0] = row[x * 4 + FI_RGBA_RED];
            out[1] = row[x * 4 + FI_RGBA_GREEN];
            out[2] = row[x * 4 + FI_RGBA_BLUE];
            out[3] = row[x * 4 + FI_RGBA_ALPHA];
        }
    }
    FreeImage_Unload(bits);
    return picture;
}

// Smallest power of two not below n, and 1 for n of 0 or less; e.g. 300 gives 512 and 256 stays
// 256.
int nextPowerOfTwo(int n) {
    int p = 1;
    while (p < n) {
        p *= 2;
    }
    return p;
}

} // namespace

int main(int argc, char** argv) {
    std::string themeFolder;
    std::string output;
    std::vector<std::string> sizes;
    std::vector<std::pair<std::string, std::string>> aliases; // name -> existing name
    // Each flag reads its values from the following arguments; a flag without enough values left,
    // or any other word, is reported as unknown and ends the run with status 2.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--theme" && i + 1 < argc) {
            themeFolder = argv[++i];
        } else if (argument == "--size" && i + 1 < argc) {
            sizes.push_back(argv[++i]);
        } else if (argument == "--alias" && i + 2 < argc) {
            // Both values are read before i skips past them; aliases are kept in command-line
            // order for the pass after scanning.
            aliases.emplace_back(argv[i + 1], argv[i + 2]);
            i += 2;
        } else if (argument == "--output" && i + 1 < argc) {
            output = argv[++i];
        } else {
            std::fprintf(stderr, "iconPacker: unknown argument '%s'\n", argument.c_str());
            return 2;
        }
    }
    if (themeFolder.empty() || output.empty() || sizes.empty()) {
        std::fprintf(stderr,
                     "usage: iconPacker --theme folder --size 16x16 [--size ...] [--alias name existing-name ...] "
                     "--output set.icn\n");
        return 2;
    }

    // FreeImage is torn down after the try block, so the failure path also reaches
    // FreeImage_DeInitialise.
    FreeImage_Initialise(FALSE);
    int status = 0;
    try {
        // Every name, and for each distinct image file the picture it shows.
        std::map<std::string, std::string> targetOfName;
        // Keyed by canonical path, so an image reached through several names, links included, is
        // decoded and packed once.
        std::map<std::string, Picture> pictures;
        for (const std::string& size : sizes) {
            const fs::path root = fs::path(themeFolder) / size;
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
                // fs::exists follows links, so a link whose target is missing is skipped instead
                // of failing in canonical or decode.
                if (entry.path().extension() != ".png" || !fs::exists(entry.path())) {
                    continue;
                }
                // generic_string gives forward slashes on every platform, so names do not depend
                // on where the tool runs.
                const std::string name = fs::relative(entry.path(), themeFolder).generic_string();
                const std::string target = fs::canonical(entry.path()).string();
                targetOfName[name] = target;
                if (pictures.count(target) == 0) {
                    pictures[target] = decode(target);
                }
            }
        }
        // Applied in order, so an alias may name an earlier alias; an alias that reuses an
        // existing name replaces its rectangle.
        for (const auto& [name, existing] : aliases) {
            const auto found = targetOfName.find(existing);
            if (found == targetOfName.end()) {
                throw std::runtime_error("alias " + name + " names " + existing + ", which is not packed");
            }
            targetOfName[name] = found->second;
        }
        if (pictures.empty()) {
            throw std::runtime_error("no icons under " + themeFolder);
        }

        // Shelf packing, tallest first, two pixels apart so bilinear filtering never mixes icons.
        std::vector<Picture*> order;
        for (auto& [target, picture] : pictures) {
            order.push_back(&picture);
        }
        // Tallest first keeps each shelf close to the height of its icons; stable_sort leaves
        // equal heights in path order, so the layout is repeatable.
        std::stable_sort(order.begin(), order.end(), [](const Picture* a, const Picture* b) { return a->height > b->height; });
        const int atlasWidth = 512;
        const int gap = 2;
        int x = 0, y = 0, rowHeight = 0;
        for (Picture* picture : order) {
            // Wrap trace: 32-pixel icons take 34 pixels each, so 15 bring x to 510 and the 16th
            // (510 + 32 > 512) opens a new shelf at y = 34.
            if (x + picture->width > atlasWidth) {
                x = 0;
                y += rowHeight + gap;
                rowHeight = 0;
            }
            picture->x = x;
            picture->y = y;
            x += picture->width + gap;
            rowHeight = std::max(rowHeight, picture->height);
        }
        // The bottom of the last shelf rounded up to a power of two; rows below it stay
        // transparent zeros.
        const int atlasHeight = nextPowerOfTwo(y + rowHeight);
        std::vector<uint8_t> atlas(size_t(atlasWidth) * atlasHeight * 4, 0);
        for (const Picture* picture : order) {
            for (int row = 0; row < picture->height; ++row) {
                std::copy_n(&picture->rgba[size_t(row) * picture->width * 4], size_t(picture->width) * 4,
                            &atlas[(size_t(picture->y + row) * atlasWidth + picture->x) * 4]);
            }
        }

        assetWriting::LittleEndianWriter file;
        file.raw("ICON", 5);
        file.float32(1.0f);
        // Counts names, links and aliases included, not pictures, so several entries can carry the
        // same rectangle.
        file.int32(int32_t(targetOfName.size()));
        // std::map yields names in sorted order; each entry is its length-prefixed name, then x,
        // y, width and height as floats in atlas pixels.
        for (const auto& [name, target] : targetOfName) {
            const Picture& picture = pictures.at(target);
            file.lengthPrefixed(name);
            file.float32(float(picture.x));
            file.float32(float(picture.y));
            file.float32(float(picture.width));
            file.float32(float(picture.height));
        }
        // The atlas PNG follows the entry table directly and runs to the end of the file.
        const std::vector<uint8_t> png = assetWriting::encodePng(atlas, atlasWidth, atlasHeight);
        file.raw(png.data(), png.size());
        assetWriting::writeFile(output, file.bytes);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "iconPacker: %s\n", error.what());
        status = 1;
    }
    FreeImage_DeInitialise();
    return status;
}
