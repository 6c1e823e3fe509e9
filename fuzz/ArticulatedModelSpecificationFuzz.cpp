// Fuzz target for articulated-model specifications: the Any text, the specification reader with its
// options and preprocess instructions, then those instructions carried out on a small model and the
// model cleaned, as the load pipeline does after a loader.
#include "FuzzTarget.h"

#include <GLTarrow/model/ArticulatedModel.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/ParseError.h>

#include <limits>

namespace {

using Tarrow::ArticulatedModel;

// Two parts with a quad each: one plain, one sharing a corner at -0, with a missing normal.
std::shared_ptr<ArticulatedModel> smallModel() {
    const auto model = ArticulatedModel::createEmpty("fuzz");
    ArticulatedModel::Part* root = model->addPart("root");
    ArticulatedModel::Part* child = model->addPart("child", root);
    ArticulatedModel::Geometry* geometry = model->addGeometry("geom");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Tarrow::Vector3 corners[4] = {Tarrow::Vector3(0, 0, 0), Tarrow::Vector3(1, 0, 0),
                                        Tarrow::Vector3(1, 0, 1), Tarrow::Vector3(-0.0f, 0, 1)};
    for (int i = 0; i < 8; ++i) {
        Tarrow::CPUVertexArray::Vertex vertex;
        vertex.position = corners[i % 4] + Tarrow::Vector3(0, float(i / 4), 0);
        vertex.normal = (i == 5) ? Tarrow::Vector3(nan, nan, nan) : Tarrow::Vector3(0, 1, 0);
        vertex.tangent = Tarrow::Vector4(nan, nan, nan, nan);
        vertex.texCoord0 = Tarrow::Vector2(float(i % 2), float((i / 2) % 2));
        geometry->cpuVertexArray.vertex.append(vertex);
    }
    ArticulatedModel::Mesh* a = model->addMesh("a", root, geometry);
    a->cpuIndexArray = Tarrow::Array<int32_t>{0, 1, 2, 0, 2, 3};
    ArticulatedModel::Mesh* b = model->addMesh("b", child, geometry);
    b->cpuIndexArray = Tarrow::Array<int32_t>{4, 5, 6, 4, 6, 7, 4};
    return model;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Tarrow::String text(reinterpret_cast<const char*>(data), size);
    ArticulatedModel::Specification specification;
    try {
        Tarrow::Any value;
        value.parse(text);
        specification = ArticulatedModel::Specification(value);
    } catch (const Tarrow::ParseError&) {
        return 0;
    } catch (const Tarrow::FileNotFound&) {
        return 0;
    } catch (const Tarrow::String&) {
        return 0; // the tokenizer's message for a character it does not know
    }
    if (specification.hashCode() != ArticulatedModel::Specification(specification).hashCode()) {
        __builtin_trap();
    }

    // Materials load textures, which needs an OpenGL context this program does not have.
    Tarrow::Array<ArticulatedModel::Instruction> instructions;
    for (const ArticulatedModel::Instruction& instruction : specification.preprocess) {
        if (instruction.type != ArticulatedModel::Instruction::SET_MATERIAL) {
            instructions.append(instruction);
        }
    }
    const auto model = smallModel();
    try {
        model->preprocess(instructions);
        model->cleanGeometry(specification.cleanGeometrySettings);
    } catch (const Tarrow::ParseError&) {
    } catch (const Tarrow::String&) {
    }
    return 0;
}
