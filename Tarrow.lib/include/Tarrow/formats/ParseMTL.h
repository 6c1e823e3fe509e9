// Reads MTL material libraries into records keyed by material name, for the OBJ loader.
#pragma once

#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/math/Color3.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tarrow {

class TextInput;

class ParseMTL {
public:
    /** One "newmtl" block; field names are the file's own commands. */
    class Material : public ReferenceCountedObject {
    public:
        std::string name;
        /** The directory of the library that defined the material; texture names are relative to it. */
        std::string basePath;
        Color3 Ka = Color3(1.0f, 1.0f, 1.0f);
        std::string map_Ka;
        Color3 Kd = Color3(1.0f, 1.0f, 1.0f);
        std::string map_Kd;
        /** Negative until given; a material closed without one gets (0.8, 0.8, 0.8). */
        Color3 Ks = Color3(-1.0f, -1.0f, -1.0f);
        std::string map_Ks;
        float Ns = 10.0f;
        std::string map_bump;
        float bumpBias = 0.0f;
        float bumpGain = 1.0f;
        float d = 1.0f;
        std::string map_d;
        float Tr = 0.0f;
        Color3 Tf = Color3(1.0f, 1.0f, 1.0f);
        Color3 Ke = Color3(0.0f, 0.0f, 0.0f);
        std::string map_Ke;
        int32_t illum = 2;
        float Ni = 1.0f;
        std::string lightmap;

        static std::shared_ptr<Material> create() { return std::make_shared<Material>(); }
    };

    /** Always holds "default" (unnamed, Ks (0.8, 0.8, 0.8)), the material of faces without "usemtl". */
    Table<std::string, std::shared_ptr<Material>> materialTable;
    /** The last material begun by "newmtl"; kept across libraries. */
    std::shared_ptr<Material> currentMaterial;
    std::string basePath;

    ParseMTL();

    /**
     Reads one library, replacing the materials of the previous one; "<AUTO>" takes the directory
     of the tokenizer's file. Malformed lines raise the tokenizer's exceptions.
    */
    void parse(TextInput& input, const std::string& basePath = "<AUTO>");

private:
    void addDefaultMaterial();
    void processCommand(TextInput& input, const std::string& command);
};

} // namespace Tarrow
