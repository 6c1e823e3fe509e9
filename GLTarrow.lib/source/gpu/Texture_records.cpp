// The texture records: enumeration names, presets and the readers of their text forms.
#include <GLTarrow/gpu/Texture.h>

#include <GLTarrow/gpu/GLCaps.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/superFastHash.h>

namespace Tarrow {

namespace {

// Pairs one enumerator with its text name; the tables below drive conversion in both directions.
template <class Enum>
struct NamedValue {
    const char* name;
    Enum value;
};

constexpr NamedValue<Texture::Dimension> dimensionNames[] = {
    {"DIM_2D", Texture::DIM_2D},
    {"DIM_2D_RECT", Texture::DIM_2D_RECT},
    {"DIM_3D", Texture::DIM_3D},
    {"DIM_CUBE_MAP", Texture::DIM_CUBE_MAP},
};

constexpr NamedValue<Texture::InterpolateMode> interpolateModeNames[] = {
    {"BILINEAR_NO_MIPMAP", Texture::BILINEAR_NO_MIPMAP}, {"TRILINEAR_MIPMAP", Texture::TRILINEAR_MIPMAP},
    {"BILINEAR_MIPMAP", Texture::BILINEAR_MIPMAP},       {"NEAREST_MIPMAP", Texture::NEAREST_MIPMAP},
    {"NEAREST_NO_MIPMAP", Texture::NEAREST_NO_MIPMAP},
};

constexpr NamedValue<Texture::DepthReadMode> depthReadModeNames[] = {
    {"DEPTH_NORMAL", Texture::DEPTH_NORMAL},
    {"DEPTH_LEQUAL", Texture::DEPTH_LEQUAL},
    {"DEPTH_GEQUAL", Texture::DEPTH_GEQUAL},
};

constexpr NamedValue<Texture::Visualization::Channels> channelNames[] = {
    {"RGB", Texture::Visualization::RGB},   {"R", Texture::Visualization::R},
    {"G", Texture::Visualization::G},       {"B", Texture::Visualization::B},
    {"RasL", Texture::Visualization::RasL}, {"GasL", Texture::Visualization::GasL},
    {"BasL", Texture::Visualization::BasL}, {"AasL", Texture::Visualization::AasL},
    {"MeanRGBasL", Texture::Visualization::MeanRGBasL}, {"Luminance", Texture::Visualization::Luminance},
};

// Linear search for an exact match; an unknown name returns fallback instead of failing, so a
// misspelled name silently gives the default.
template <class Enum, size_t count>
Enum valueOf(const NamedValue<Enum> (&table)[count], const String& name, Enum fallback) {
    for (const NamedValue<Enum>& entry : table) {
        if (name == entry.name) {
            return entry.value;
        }
    }
    return fallback;
}

// An enumerator missing from the table gives an empty string.
template <class Enum, size_t count>
const char* nameOf(const NamedValue<Enum> (&table)[count], Enum value) {
    for (const NamedValue<Enum>& entry : table) {
        if (entry.value == value) {
            return entry.name;
        }
    }
    return "";
}

// A '*' or '?' anywhere marks the name as a pattern, which the readers below treat as a cube map.
bool hasWildcard(const String& name) {
    return name.find_first_of("*?") != String::npos;
}

// A cube-map pattern names no file itself, so the +X face of each convention is looked for as a
// plain name is (beside the file that names it, then through the data folders), and the pattern is
// rebuilt around the first face found. When no face is found the pattern stays as written, and
// loading it reports the missing faces.
String resolveCubeMapPattern(const Any& any) {
    const String& text = any.string();
    // Only the last '*' is replaced by a face suffix.
    const size_t star = text.rfind('*');
    if (star == String::npos) {
        return text;
    }
    const String before = text.substr(0, star);
    const String after = text.substr(star + 1);
    const String directory = FilePath::parent(any.source().filename);
    // Suffixes are tried in this order and the first face found wins, so a folder holding both
    // east and px files uses the east convention.
    for (const char* suffix : {"east", "lf", "+x", "PX", "px"}) {
        const String face = before + suffix + after;
        String found = FileSystem::resolve(face, directory);
        if (!FileSystem::exists(found, true, false)) {
            // Empty when no data folder holds it either.
            found = System::findDataFile(face, false, false);
        }
        const size_t tail = after.size() + std::char_traits<char>::length(suffix);
        // An empty result means neither lookup found this face.
        if (found.size() >= tail && !found.empty()) {
            return found.substr(0, found.size() - tail) + "*" + found.substr(found.size() - after.size());
        }
    }
    return text;
}

// "<...>" names stay as written; patterns are resolved through one of their faces.
String resolveFilename(const Any& any) {
    const String& text = any.string();
    if (!text.empty() && text.front() == '<') {
        return text;
    }
    if (hasWildcard(text)) {
        return resolveCubeMapPattern(any);
    }
    // Plain names are resolved by the Any itself.
    return any.resolveStringAsFilename();
}

} // namespace

Texture::Dimension Texture::toDimension(const String& name) {
    // Unknown names give DIM_2D.
    return valueOf(dimensionNames, name, DIM_2D);
}

Texture::InterpolateMode Texture::toInterpolateMode(const String& name) {
    // Unknown names give TRILINEAR_MIPMAP.
    return valueOf(interpolateModeNames, name, TRILINEAR_MIPMAP);
}

Texture::DepthReadMode Texture::toDepthReadMode(const String& name) {
    // Unknown names give DEPTH_NORMAL.
    return valueOf(depthReadModeNames, name, DEPTH_NORMAL);
}

void Texture::toWrapMode(const String& name, WrapMode& mode) {
    // Parsing is left to wrapModeFromString, which writes into mode.
    wrapModeFromString(name, mode);
}

const char* Texture::toString(Dimension dimension) {
    return nameOf(dimensionNames, dimension);
}

const char* Texture::toString(InterpolateMode mode) {
    return nameOf(interpolateModeNames, mode);
}

const char* Texture::toString(DepthReadMode mode) {
    return nameOf(depthReadModeNames, mode);
}

// ---------------------------------------------------------------------------------------------------------------
// Settings

const Texture::Settings& Texture::Settings::defaults() {
    // A default-constructed Settings, built once and shared.
    static const Settings settings;
    return settings;
}

const Texture::Settings& Texture::Settings::buffer() {
    // Each texel is sampled exactly, with no filtering, no mip maps and no wrapping at the edges.
    static const Settings settings = [] {
        Settings s;
        s.interpolateMode = NEAREST_NO_MIPMAP;
        s.wrapMode = WrapMode::CLAMP;
        s.maxAnisotropy = 1.0f;
        s.autoMipMap = false;
        return s;
    }();
    return settings;
}

const Texture::Settings& Texture::Settings::cubeMap() {
    // Keeps autoMipMap at its default, unlike the buffer, shadow and video presets, and clamps so
    // lookups near a face edge do not wrap.
    static const Settings settings = [] {
        Settings s;
        s.interpolateMode = BILINEAR_MIPMAP;
        s.wrapMode = WrapMode::CLAMP;
        s.maxAnisotropy = 1.0f;
        return s;
    }();
    return settings;
}

const Texture::Settings& Texture::Settings::shadow() {
    static const Settings settings = [] {
        Settings s;
        // ATI drivers return garbage when depth comparison meets linear filtering.
        s.interpolateMode = (GLCaps::vendorKind() == GLCaps::ATI) ? NEAREST_NO_MIPMAP : BILINEAR_NO_MIPMAP;
        s.wrapMode = WrapMode::ZERO;
        // Depth reads compare with less-or-equal instead of returning depth, and lookups outside
        // the texture use the ZERO wrap.
        s.depthReadMode = DEPTH_LEQUAL;
        s.maxAnisotropy = 1.0f;
        s.autoMipMap = false;
        return s;
    }();
    return settings;
}

const Texture::Settings& Texture::Settings::video() {
    static const Settings settings = [] {
        Settings s;
        s.interpolateMode = BILINEAR_NO_MIPMAP;
        s.wrapMode = WrapMode::CLAMP;
        s.maxAnisotropy = 1.0f;
        s.autoMipMap = false;
        return s;
    }();
    return settings;
}

// Starts from defaults, so any field the text omits keeps its default value.
Texture::Settings::Settings(const Any& any) {
    *this = defaults();
    any.verifyNameBeginsWith("Texture::Settings");
    // A table such as Texture::Settings{ interpolateMode = "NEAREST_MIPMAP" } sets only the keys
    // it names; verifyDone then rejects keys no getIfPresent read.
    if (any.type() == Any::TABLE) {
        AnyTableReader reader(any);
        reader.getIfPresent("autoMipMap", autoMipMap);
        String text;
        if (reader.getIfPresent("depthReadMode", text)) {
            depthReadMode = toDepthReadMode(text);
        }
        if (reader.getIfPresent("interpolateMode", text)) {
            interpolateMode = toInterpolateMode(text);
        }
        reader.getIfPresent("maxAnisotropy", maxAnisotropy);
        reader.getIfPresent("maxMipMap", maxMipMap);
        reader.getIfPresent("minMipMap", minMipMap);
        reader.getIfPresent("mipBias", mipBias);
        if (reader.getIfPresent("wrapMode", text)) {
            // The wrap mode starts from CLAMP, not from the defaults' value, before the text is
            // parsed into it.
            wrapMode = WrapMode::CLAMP;
            toWrapMode(text, wrapMode);
        }
        reader.verifyDone();
        return;
    }
    // Anything other than a table must be an argument-less call naming one of the five presets.
    any.verifySize(0);
    const String& name = any.name();
    if (name == "Texture::Settings::defaults") {
        *this = defaults();
    } else if (name == "Texture::Settings::buffer") {
        *this = buffer();
    } else if (name == "Texture::Settings::cubeMap") {
        *this = cubeMap();
    } else if (name == "Texture::Settings::shadow") {
        *this = shadow();
    } else if (name == "Texture::Settings::video") {
        *this = video();
    } else {
        // verify(false, ...) reports the error against this Any.
        any.verify(false, "Unrecognized name for Texture::Settings constructor or factory method.");
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Preprocess

const Texture::Preprocess& Texture::Preprocess::defaults() {
    static const Preprocess preprocess;
    return preprocess;
}

const Texture::Preprocess& Texture::Preprocess::none() {
    // Same as defaults but skips computing minimum, maximum and mean.
    static const Preprocess preprocess = [] {
        Preprocess p;
        p.computeMinMaxMean = false;
        return p;
    }();
    return preprocess;
}

const Texture::Preprocess& Texture::Preprocess::normalMap() {
    static const Preprocess preprocess = [] {
        Preprocess p;
        p.computeNormalMap = true;
        return p;
    }();
    return preprocess;
}

const Texture::Preprocess& Texture::Preprocess::quake() {
    static const Preprocess preprocess = [] {
        Preprocess p;
        // Doubles the colour channels, leaves alpha unchanged, and sets gamma adjustment to 1.6.
        p.modulate = Color4(2.0f, 2.0f, 2.0f, 1.0f);
        p.gammaAdjust = 1.6f;
        return p;
    }();
    return preprocess;
}

Texture::Preprocess Texture::Preprocess::gamma(float gammaAdjust) {
    // Defaults with only gammaAdjust changed.
    Preprocess p;
    p.gammaAdjust = gammaAdjust;
    return p;
}

Texture::Preprocess::Preprocess(const Any& any) {
    *this = defaults();
    any.verifyNameBeginsWith("Texture::Preprocess");
    // Table keys may come in any order; each names one field, and any other key is an error.
    if (any.type() == Any::TABLE) {
        for (const auto& entry : any.table()) {
            const String& key = entry.key;
            const Any& value = entry.value;
            if (key == "modulate") {
                modulate = Color4(value);
            } else if (key == "gammaAdjust") {
                gammaAdjust = float(value.number());
            } else if (key == "scaleFactor") {
                scaleFactor = float(value.number());
            } else if (key == "computeMinMaxMean") {
                computeMinMaxMean = bool(value);
            } else if (key == "computeNormalMap") {
                computeNormalMap = bool(value);
            } else if (key == "bumpMapPreprocess") {
                bumpMapPreprocess = BumpMapPreprocess(value);
            } else {
                value.verify(false, "Illegal key: " + key);
            }
        }
        return;
    }
    // Other forms are preset calls; only gamma takes an argument, as in
    // Texture::Preprocess::gamma(2.2).
    const String& name = any.name();
    if (name == "Texture::Preprocess::defaults") {
        any.verifySize(0);
        *this = defaults();
    } else if (name == "Texture::Preprocess::gamma") {
        any.verifySize(1);
        *this = gamma(float(any[0].number()));
    } else if (name == "Texture::Preprocess::none") {
        any.verifySize(0);
        *this = none();
    } else if (name == "Texture::Preprocess::quake") {
        any.verifySize(0);
        *this = quake();
    } else if (name == "Texture::Preprocess::normalMap") {
        any.verifySize(0);
        *this = normalMap();
    } else {
        any.verify(false, "Unrecognized name for Texture::Preprocess constructor or factory method.");
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Visualization

Texture::Visualization::Channels Texture::Visualization::toChannels(const String& name) {
    // Unknown names give RGB.
    return valueOf(channelNames, name, RGB);
}

const char* Texture::Visualization::toString(Channels channels) {
    return nameOf(channelNames, channels);
}

const Texture::Visualization& Texture::Visualization::defaults() {
    // Built once and shared, like the other presets below.
    static const Visualization visualization(RGB, 1.0f, 0.0f, 1.0f);
    return visualization;
}

const Texture::Visualization& Texture::Visualization::defaultsFor(const ImageFormat* format) {
    // Any depth, luminance, green or blue channel keeps the RGB view. A format with red and none
    // of those shows red as grey even if it has alpha; one with only alpha shows alpha as grey.
    if (format == nullptr || format->depthBits > 0 || format->luminanceBits > 0 || format->blueBits > 0 ||
        format->greenBits > 0) {
        return defaults();
    }
    if (format->redBits > 0) {
        static const Visualization redAsLuminance(RasL, 1.0f, 0.0f, 1.0f);
        return redAsLuminance;
    }
    if (format->alphaBits > 0) {
        static const Visualization alphaAsLuminance(AasL, 1.0f, 0.0f, 1.0f);
        return alphaAsLuminance;
    }
    return defaults();
}

const Texture::Visualization& Texture::Visualization::bumpInAlpha() {
    static const Visualization visualization(AasL, 1.0f, 0.0f, 1.0f);
    return visualization;
}

const Texture::Visualization& Texture::Visualization::depthBuffer() {
    static const Visualization visualization(RasL, 9.0f, 0.2f, 1.0f);
    return visualization;
}

const Texture::Visualization& Texture::Visualization::sRGB() {
    static const Visualization visualization(RGB, 2.2f, 0.0f, 1.0f);
    return visualization;
}

const Texture::Visualization& Texture::Visualization::unitVector() {
    static const Visualization visualization(RGB, 1.0f, -1.0f, 1.0f);
    return visualization;
}

Texture::Visualization::Visualization(const Any& any) {
    const Any::Type type = any.type();
    // A call form such as sRGB() picks a preset by name; linearRGB, packedUnitVector, radiance and
    // reflectivity all map to defaults.
    if (type == Any::ARRAY || type == Any::EMPTY_CONTAINER) {
        struct Factory {
            const char* name;
            const Visualization& (*preset)();
        };
        static constexpr Factory factories[] = {
            {"bumpInAlpha", &bumpInAlpha}, {"defaults", &defaults},         {"linearRGB", &defaults},
            {"depthBuffer", &depthBuffer}, {"packedUnitVector", &defaults}, {"radiance", &defaults},
            {"reflectivity", &defaults},   {"sRGB", &sRGB},                 {"unitVector", &unitVector},
        };
        // The first factory whose name matches wins.
        for (const Factory& factory : factories) {
            if (any.nameEquals(factory.name)) {
                *this = factory.preset();
                return;
            }
        }
        any.verify(false, "Unrecognized Visualization factory method");
        return;
    }
    // Otherwise it must be a table named Texture::Visualization or Visualization; verifyDone
    // rejects any key not read above.
    any.verifyName("Texture::Visualization", "Visualization");
    AnyTableReader reader(any);
    String text;
    if (reader.getIfPresent("channels", text)) {
        channels = toChannels(text);
    }
    reader.getIfPresent("documentGamma", documentGamma);
    reader.getIfPresent("invertIntensity", invertIntensity);
    reader.getIfPresent("max", max);
    reader.getIfPresent("min", min);
    reader.verifyDone();
}

// ---------------------------------------------------------------------------------------------------------------
// Specification

Texture::Specification::Specification(const Any& any) {
    // A bare string is taken as the filename.
    if (any.type() == Any::STRING) {
        filename = any.string();
        // "<whiteCube>" loads the built-in white image as a cube map with cube-map settings.
        if (filename == "<whiteCube>") {
            filename = "<white>";
            settings = Settings::cubeMap();
            dimension = DIM_CUBE_MAP;
        } else if (filename.empty() || filename.front() != '<') {
            filename = resolveFilename(any);
            if (hasWildcard(filename)) {
                settings = Settings::cubeMap();
                dimension = DIM_CUBE_MAP;
            }
        }
        return;
    }

    // Otherwise it must be a table whose name begins with Texture::Specification, and unknown keys
    // are rejected.
    any.verifyNameBeginsWith("Texture::Specification");
    any.verifyType(Any::TABLE);
    // These flags let explicit settings and dimension win over the cube-map defaults a pattern
    // filename brings, whatever order the keys appear in.
    bool hasSettings = false;
    bool hasDimension = false;
    if (any.type() == Any::TABLE) {
        for (const auto& entry : any.table()) {
            const String& key = entry.key;
            const Any& value = entry.value;
            if (key == "filename") {
                filename = resolveFilename(value);
            } else if (key == "desiredFormat") {
                desiredFormat = ImageFormat::fromString(value.string());
            } else if (key == "dimension") {
                dimension = toDimension(value.string());
                hasDimension = true;
            } else if (key == "settings") {
                settings = Settings(value);
                hasSettings = true;
            } else if (key == "preprocess") {
                preprocess = Preprocess(value);
            } else if (key == "visualization") {
                visualization = Visualization(value);
            } else if (key == "cachable") {
                cachable = bool(value);
            } else {
                value.verify(false, "Illegal key: " + key);
            }
        }
    }
    if (hasWildcard(filename)) {
        if (!hasSettings) {
            settings = Settings::cubeMap();
        }
        if (!hasDimension) {
            dimension = DIM_CUBE_MAP;
        }
    }
}

size_t Texture::Specification::hashCode() const {
    // Only the two filenames feed the hash, so specifications that differ only in settings, format
    // or preprocessing hash alike.
    return size_t(superFastHash(filename.data(), filename.size()) ^
                  superFastHash(alphaFilename.data(), alphaFilename.size()));
}

} // namespace Tarrow
