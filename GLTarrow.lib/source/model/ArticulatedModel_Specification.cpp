// Model specifications and preprocess instructions: their text forms, equality and hash.
#include <GLTarrow/model/ArticulatedModel.h>

#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/superFastHash.h>

#include <cmath>

namespace Tarrow {

ArticulatedModel::MeshMergeCriterion ArticulatedModel::toMeshMergeCriterion(const String& name) {
    // Any other string, including a misspelled one, gives OPAQUE.
    if (name == "ALWAYS") {
        return ALWAYS;
    }
    if (name == "NEVER") {
        return NEVER;
    }
    return OPAQUE;
}

ArticulatedModel::Instruction::Identifier::Identifier(const Any& any) {
    const Any::Type type = any.type();
    // A string is taken as a name. Zero-argument calls root() and all() are stored as the text
    // "root()" and "all()", and any other call or type is rejected.
    if (type == Any::STRING) {
        name = any.string();
    } else if (type == Any::ARRAY || type == Any::EMPTY_CONTAINER) {
        any.verifySize(0);
        if (any.name() == "root") {
            name = "root()";
        } else if (any.name() == "all") {
            name = "all()";
        } else {
            any.verify(false, "Illegal function call: " + any.name());
        }
    } else {
        any.verify(false, "Expected a name, integer ID, root(), or all()");
    }
}

ArticulatedModel::Instruction::Instruction(const Any& call) {
    // An instruction is a named call, either with arguments or empty.
    if (call.type() != Any::EMPTY_CONTAINER) {
        call.verifyType(Any::ARRAY);
    }
    // The whole call is kept because operator== reads arguments beyond arg from it.
    source = call;
    const String& instructionName = call.name();

    static const struct {
        const char* name;
        Type type;
    } names[] = {{"scale", SCALE},
                 {"moveCenterToOrigin", MOVE_CENTER_TO_ORIGIN},
                 {"moveBaseToOrigin", MOVE_BASE_TO_ORIGIN},
                 {"setCFrame", SET_CFRAME},
                 {"transformCFrame", TRANSFORM_CFRAME},
                 {"transformGeometry", TRANSFORM_GEOMETRY},
                 {"removeMesh", REMOVE_MESH},
                 {"removePart", REMOVE_PART},
                 {"setMaterial", SET_MATERIAL},
                 {"setTwoSided", SET_TWO_SIDED},
                 {"mergeAll", MERGE_ALL},
                 {"renamePart", RENAME_PART},
                 {"renameMesh", RENAME_MESH},
                 {"add", ADD},
                 {"reverseWinding", REVERSE_WINDING},
                 {"copyTexCoord0ToTexCoord1", COPY_TEXCOORD0_TO_TEXCOORD1},
                 {"offsetAndScaleTexCoord1", OFFSET_AND_SCALE_TEXCOORD1}};
    bool known = false;
    for (const auto& entry : names) {
        if (instructionName == entry.name) {
            type = entry.type;
            known = true;
            break;
        }
    }
    call.verify(known, "Unknown instruction: \"" + instructionName + "\"");

    switch (type) {
    case SCALE:
        call.verifySize(1);
        arg = call[0];
        break;
    case MOVE_CENTER_TO_ORIGIN:
    case MOVE_BASE_TO_ORIGIN:
        call.verifySize(0);
        break;
    case SET_CFRAME:
    case TRANSFORM_CFRAME:
    case TRANSFORM_GEOMETRY:
    case RENAME_PART:
        call.verifySize(2);
        part = Identifier(call[0]);
        arg = call[1];
        break;
    case REMOVE_MESH:
    case REVERSE_WINDING:
        call.verifySize(1);
        mesh = Identifier(call[0]);
        break;
    case REMOVE_PART:
    case COPY_TEXCOORD0_TO_TEXCOORD1:
        call.verifySize(1);
        part = Identifier(call[0]);
        break;
    case SET_MATERIAL:
        // A third argument is allowed, but it is kept only in source.
        call.verifySize(2, 3);
        mesh = Identifier(call[0]);
        arg = call[1];
        break;
    case SET_TWO_SIDED:
    case RENAME_MESH:
        call.verifySize(2);
        mesh = Identifier(call[0]);
        arg = call[1];
        break;
    case MERGE_ALL:
        // Only the name is checked for its type here; an unknown name merges as OPAQUE.
        arg = call[0];
        toMeshMergeCriterion(arg.string());
        break;
    case ADD:
        // With two arguments the first names the part; with one there is no part. The mesh is
        // never set.
        mesh = Identifier::none();
        if (call.size() == 2) {
            part = Identifier(call[0]);
            arg = call[1];
        } else {
            call.verifySize(1);
            part = Identifier::none();
            arg = call[0];
        }
        break;
    case OFFSET_AND_SCALE_TEXCOORD1:
        // Only the second argument becomes arg; the third stays in source.
        call.verifySize(3);
        part = Identifier(call[0]);
        arg = call[1];
        break;
    }
}

bool ArticulatedModel::Instruction::operator==(const Instruction& other) const {
    if (type != other.type || part != other.part || mesh != other.mesh || arg != other.arg) {
        return false;
    }
    // The arguments after arg live only in the call.
    const int first = (part.empty() && mesh.empty()) ? 1 : 2;
    // A nil source counts as zero arguments, so two nil sources are equal.
    const int count = source.isNil() ? 0 : source.size();
    const int otherCount = other.source.isNil() ? 0 : other.source.size();
    if (count != otherCount) {
        return false;
    }
    for (int i = first; i < count; ++i) {
        if (source[i] != other.source[i]) {
            return false;
        }
    }
    return true;
}

ArticulatedModel::CleanGeometrySettings::CleanGeometrySettings(const Any& any) {
    AnyTableReader reader(any);
    reader.getIfPresent("forceVertexMerging", forceVertexMerging);
    reader.getIfPresent("allowVertexMerging", allowVertexMerging);
    reader.getIfPresent("forceComputeNormals", forceComputeNormals);
    reader.getIfPresent("forceComputeTangents", forceComputeTangents);
    // The angle fields are read in degrees but stored in radians: 90 becomes about 1.5708.
    if (reader.getIfPresent("maxNormalWeldAngleDegrees", maxNormalWeldAngleDegrees)) {
        maxNormalWeldAngleDegrees = degreesToRadians(maxNormalWeldAngleDegrees);
    }
    if (reader.getIfPresent("maxSmoothAngleDegrees", maxSmoothAngleDegrees)) {
        maxSmoothAngleDegrees = degreesToRadians(maxSmoothAngleDegrees);
    }
    reader.verifyDone();
}

namespace {

// A missing model file is reported like any other error of the specification: at the value.
String resolveModelFilename(const Any& value) {
    // Used for both the string form and the filename field.
    try {
        return value.resolveStringAsFilename();
    } catch (const FileNotFound& missing) {
        throw ParseError(value.source().filename, value.source().line, value.source().character,
                         missing.message);
    }
}

} // namespace

ArticulatedModel::Specification::Specification(const Any& any) {
    // A bare string is only the filename; every other field keeps its default.
    if (any.type() == Any::STRING) {
        filename = resolveModelFilename(any);
        return;
    }
    AnyTableReader reader(any);
    Any value;
    // The table form must have a filename, and it must be a string.
    any.verify(reader.getIfPresent("filename", value), "Expected a filename field in ArticulatedModel::Specification");
    value.verifyType(Any::STRING);
    filename = resolveModelFilename(value);

    reader.getIfPresent("stripMaterials", stripMaterials);
    reader.getIfPresent("stripLightMaps", stripLightMaps);
    reader.getIfPresent("stripLightMapCoords", stripLightMapCoords);
    if (reader.getIfPresent("meshMergeCriterion", value)) {
        meshMergeCriterion = toMeshMergeCriterion(value.string());
    }
    if (reader.getIfPresent("cleanGeometrySettings", value)) {
        cleanGeometrySettings = CleanGeometrySettings(value);
    }
    reader.getIfPresent("scale", scale);
    if (reader.getIfPresent("preprocess", value)) {
        if (value.type() != Any::EMPTY_CONTAINER) {
            value.verifyType(Any::ARRAY);
        }
        // Instructions keep their file order, and equality compares them in that order.
        preprocess.resize(size_t(value.size()));
        for (int i = 0; i < value.size(); ++i) {
            preprocess[i] = Instruction(value[i]);
        }
    }
    reader.getIfPresent("cachable", cachable);
    if (reader.getIfPresent("objOptions", value)) {
        objOptions = OBJOptions(value);
    }
    if (reader.getIfPresent("heightfieldOptions", value)) {
        heightfieldOptions = HeightfieldOptions(value);
    }
    if (reader.getIfPresent("ColladaOptions", value)) {
        colladaOptions = ColladaOptions(value);
    }
    // Checks the reader only after every known field has been read above.
    reader.verifyDone();
}

bool ArticulatedModel::Specification::operator==(const Specification& other) const {
    // Equal specifications need every field equal, including the same preprocess instructions in
    // the same order.
    if (!(filename == other.filename && stripMaterials == other.stripMaterials &&
          stripLightMaps == other.stripLightMaps && stripLightMapCoords == other.stripLightMapCoords &&
          meshMergeCriterion == other.meshMergeCriterion && scale == other.scale &&
          cleanGeometrySettings == other.cleanGeometrySettings && cachable == other.cachable &&
          objOptions == other.objOptions && heightfieldOptions == other.heightfieldOptions &&
          colladaOptions == other.colladaOptions && preprocess.size() == other.preprocess.size())) {
        return false;
    }
    for (int i = 0; i < preprocess.size(); ++i) {
        if (!(preprocess[i] == other.preprocess[i])) {
            return false;
        }
    }
    return true;
}

uint64_t ArticulatedModel::Specification::hashCode() const {
    // The hash combines the filename hash, the two light-map flags, the scale and stripMaterials
    // by XOR. Fields left out of it, such as the options and preprocess, can differ while the hash
    // stays the same.
    const uint64_t name = superFastHash(filename.data(), filename.size());
    // stripLightMapCoords lands in bit 2 and stripLightMaps in bit 1: both set give (2 ^ 1) * 2 =
    // 6. stripMaterials is XORed into bit 0 at the end.
    const uint64_t flags = ((uint64_t(stripLightMapCoords) * 2u) ^ uint64_t(stripLightMaps)) * 2u;
    // The scale in hundredths. Converting a negative, NaN or huge float to an unsigned integer is
    // undefined, so the value is made canonical first: both zeros give 0, NaN one fixed value, and
    // the rest are rounded to the nearest hundredth: truncating would split 1.01 from 1.02 on one
    // compiler and merge it with 1.00 on another, depending on the precision the product is kept in.
    const double hundredths = double(scale) * 100.0;
    uint64_t scaled;
    if (std::isnan(hundredths)) {
        scaled = 0x7fc00000u;
    } else if (hundredths >= 9.2e18) {
        scaled = uint64_t(INT64_MAX);
    } else if (hundredths <= -9.2e18) {
        scaled = uint64_t(INT64_MIN);
    } else {
        // Example: a scale of 1.234 gives 123.4, which rounds to 123; -0.5 gives -50, which the
        // unsigned conversion takes modulo 2^64.
        scaled = uint64_t(std::llround(hundredths));
    }
    return name ^ flags ^ scaled ^ uint64_t(stripMaterials);
}

} // namespace Tarrow
