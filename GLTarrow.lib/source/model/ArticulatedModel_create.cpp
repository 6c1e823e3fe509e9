// Model creation: the cache, loading by file extension, the load pipeline and array compaction.
#include <GLTarrow/model/ArticulatedModel.h>

#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/Stopwatch.h>
#include <Tarrow/core/stringUtils.h>

#include <cmath>
#include <cstdint>
#include <utility>

namespace Tarrow {

// The cache is a function-local static, so it is built on first use and shared by every create()
// call. It holds weak pointers, so callers alone keep models alive, and an entry whose model was
// freed stays until a lookup finds it expired.
Table<ArticulatedModel::Specification, std::weak_ptr<ArticulatedModel>>& ArticulatedModel::modelCache() {
    static Table<Specification, std::weak_ptr<ArticulatedModel>> cache;
    return cache;
}

// Only cachable specifications are looked up and stored; for any other specification, each call
// loads a new model.
std::shared_ptr<ArticulatedModel> ArticulatedModel::create(const Specification& specification, const String& name) {
    auto& cache = modelCache();
    if (specification.cachable) {
        if (const std::weak_ptr<ArticulatedModel>* entry = cache.getPointer(specification)) {
            if (std::shared_ptr<ArticulatedModel> model = entry->lock()) {
                return model;
            }
            // The model was freed, so the dead entry is dropped and the load below takes its
            // place.
            cache.remove(specification);
        }
    }

    std::shared_ptr<ArticulatedModel> model(new ArticulatedModel());
    if (name.empty()) {
        // With no name given, the file's base name is set before loading, so a loader that reads
        // name(), as the skeleton's bone texture does, already sees it. A name that is given is
        // set only after loading.
        model->m_name = FilePath::base(specification.filename);
    }
    // A loader that throws leaves here before the cache learns of the model.
    model->load(specification);
    if (!name.empty()) {
        model->m_name = name;
    }
    if (specification.cachable) {
        cache.set(specification, model);
    }
    return model;
}

void ArticulatedModel::load(const Specification& specification) {
    Stopwatch timer("Stopwatch");
    timer.setEnabled(false);

    // The extension picks the parser without regard to case. Any extension not listed, and a file
    // with none, is read as a heightfield image.
    const String ext = toLower(FilePath::ext(specification.filename));
    if (ext == "obj") {
        loadOBJ(specification);
    } else if (ext == "ifs") {
        loadIFS(specification);
    } else if (ext == "ply2") {
        loadPLY2(specification.filename);
    } else if (ext == "ply") {
        loadPLY(specification);
    } else if (ext == "off") {
        loadOFF(specification.filename);
    } else if (ext == "3ds") {
        load3DS(specification);
    } else if (ext == "bsp") {
        loadBSP(specification);
    } else if (ext == "stl" || ext == "stla") {
        loadSTL(specification.filename);
    } else if (ext == "dae" || ext == "fbx") {
        loadAssimp(specification);
    } else {
        loadHeightfield(specification);
    }
    timer.mark("parse file");

    if (specification.meshMergeCriterion != NEVER) {
        mergeMeshes(specification.meshMergeCriterion);
    }
    // Arrays are trimmed twice: once after parsing and merging, and again after cleaning below.
    compactArrays();
    // A scale of exactly 1, or NaN, leaves positions as parsed.
    if (specification.scale != 1.0f && !std::isnan(specification.scale)) {
        scaleWholeModel(specification.scale);
    }
    preprocess(specification.preprocess);
    timer.mark("preprocess");

    cleanGeometry(specification.cleanGeometrySettings);
    compactArrays();
    timer.mark("cleanGeometry");
}

namespace {

template <class T>
void compact(Array<T>& array) {
    // Only an array with spare capacity is rebuilt.
    if (array.capacity() != size_t(array.size())) {
        // A copy is sized exactly; moving it back hands its block over.
        Array<T> exact(array);
        array = std::move(exact);
    }
}

} // namespace

void ArticulatedModel::compactArrays() {
    // 64-bit sums: a large model's counts overflow 32 bits long before its bytes do.
    int64_t vertices = 0;
    int64_t texCoord1 = 0;
    int64_t indices = 0;
    for (const Geometry* geometry : m_geometryArray) {
        vertices += geometry->cpuVertexArray.size();
        if (geometry->cpuVertexArray.hasTexCoord1) {
            texCoord1 += geometry->cpuVertexArray.texCoord1.size();
        }
    }
    for (const Mesh* mesh : m_meshArray) {
        indices += mesh->cpuIndexArray.size();
    }
    // The estimate counts 12 four-byte units per vertex, one per index and one per texCoord1
    // entry. For example, 100,000 vertices and 300,000 indices give 4 × (1,200,000 + 300,000) =
    // 6,000,000, which is above the 5,000,000 cutoff, so the arrays are compacted. Smaller models
    // keep their spare capacity.
    const int64_t bytes = 4 * (12 * vertices + indices + texCoord1);
    if (bytes <= 5000000) {
        return;
    }
    for (Geometry* geometry : m_geometryArray) {
        compact(geometry->cpuVertexArray.vertex);
        // Only texCoord1 arrays the geometry says it has are compacted, matching the count above.
        if (geometry->cpuVertexArray.hasTexCoord1) {
            compact(geometry->cpuVertexArray.texCoord1);
        }
    }
    for (Mesh* mesh : m_meshArray) {
        compact(mesh->cpuIndexArray);
    }
}

} // namespace Tarrow
