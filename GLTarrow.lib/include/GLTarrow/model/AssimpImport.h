// The COLLADA and FBX import through Assimp: the scene walk that fills an ArticulatedModel, and the
// conversion of Assimp materials (with their texture stacks combined on the GPU).
#pragma once

#include <GLTarrow/model/ColladaOptions.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Color3.h>

#include <memory>

struct aiMaterial;
struct aiScene;

namespace Tarrow {

class ArticulatedModel;
class Texture;

/** Stateless apart from the GPU combination's framebuffer, result texture and shader. Main thread only. */
class AssimpImport {
public:
    /** One converted material: what UniversalMaterial::create takes, and the transmission that decides inversion. */
    class Material {
    public:
        String name;
        UniversalMaterial::Specification specification;
        Color3 transmission = Color3::zero();
    };

    /**
     Reads the file through Assimp and adds its parts, geometry, meshes, materials, bones and
     animations to the empty model. Every failure (Assimp's own included) throws a String naming
     the file. Without `gpu` the import makes nothing that needs OpenGL: materials keep their
     constants only and no bone texture is made (for tools and checks that run without a context).

     Assimp crashes or never finishes on some malformed files, so it first reads the file in a
     child process under timeLimit(); when that child crashes or runs out of time the load fails
     with a message saying so, and only a file the child got through is read here. Files of these
     formats are therefore parsed twice.
    */
    static void load(ArticulatedModel& model, const String& filename,
                     ColladaOptions::TransmissiveChoice transmissiveChoice, bool gpu = true);

    /** Seconds Assimp may spend reading one file before it counts as hanging, by default. */
    static constexpr double DEFAULT_TIME_LIMIT = 60.0;

    /** The time limit for later loads from any thread: seconds > 0, or infinity for none. */
    static void setTimeLimit(double seconds);
    static double timeLimit();

    /**
     The same from a scene already read and post-processed (the file name names it in errors and
     locates its textures). The scene is checked as it is walked, so a scene built by hand that
     breaks Assimp's promises (more than four weights, empty key lists, indices out of range)
     fails with a message or is read safely, never out of bounds.
    */
    static void importScene(ArticulatedModel& model, const aiScene* scene, const String& filename,
                            ColladaOptions::TransmissiveChoice transmissiveChoice, bool gpu = true);

    /**
     Material `index` of the array. `directory` is absolute with a trailing separator; textures are
     looked up there only, and missing ones leave their term a constant. Without `gpu`, textures
     are not used at all.
    */
    static Material convertAssimpMaterial(const aiMaterial* const* materials, int index, const String& directory,
                                          bool gpu = true);

    /** The existing file of texture `index` of the type, resolved against `directory`; "" otherwise. */
    static String findAssimpTexture(int type, const aiMaterial* material, const String& directory, int index);

    /**
     The base colour combined with the material's `count` textures of the type, each step under
     that texture's operation ("$tex.op", multiply when absent), rendered by "combineColorTexture.pix".
     Textures of the stack that cannot be found are passed over.
    */
    static std::shared_ptr<Texture> combineColorTexture(const Color3& base, const String& texture0, int type,
                                                        const aiMaterial* material, int count,
                                                        const String& directory);

    /**
     An integer material property ("$mat.shadingm", "$tex.op"): true with its value when it is
     stored with at least 4 bytes as an integer or as a raw buffer.
    */
    static bool materialInteger(const aiMaterial* material, const char* key, int type, int index, int32_t& value);
};

} // namespace Tarrow
