// The scene's entity and model factories: the classes scene files may name, one line each.
#include <GLTarrow/scene/Scene.h>

#include <GLTarrow/model/ArticulatedModel.h>
#include <GLTarrow/model/HeightfieldModel.h>
#include <GLTarrow/model/MD2Model.h>
#include <GLTarrow/model/MD3Model.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Light.h>
#include <GLTarrow/scene/MarkerEntity.h>
#include <GLTarrow/scene/Skybox.h>
#include <GLTarrow/scene/VisibleEntity.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/System.h>

namespace Tarrow {

namespace {

/** The factory of an entity class whose create(name, scene, reader) reads everything it needs. */
template <class T>
std::shared_ptr<Entity> createEntityFromReader(const String& name, Scene* scene, AnyTableReader& reader,
                                               const Scene::ModelTable&) {
    return T::create(name, scene, reader);
}

std::shared_ptr<Entity> createVisibleEntity(const String& name, Scene* scene, AnyTableReader& reader,
                                            const Scene::ModelTable& models) {
    return VisibleEntity::create(name, scene, reader, models);
}

/** The factory of a model class with a Specification read from an Any and create(specification, name). */
template <class T>
std::shared_ptr<Model> createModelFromSpecification(const Any& any, const String& name) {
    return T::create(typename T::Specification(any), name);
}

struct EntityKind {
    const char* typeName;
    Scene::EntityFactory create;
};

struct ModelKind {
    const char* namePrefix;
    Scene::ModelFactory create;
};

// The entity classes of scene files, by their exact type name.
const EntityKind s_entityKinds[] = {
    {"VisibleEntity", &createVisibleEntity},
    {"Light", &createEntityFromReader<Light>},
    {"Camera", &createEntityFromReader<Camera>},
    {"MarkerEntity", &createEntityFromReader<MarkerEntity>},
    {"Skybox", &createEntityFromReader<Skybox>},
};

// The model kinds of scene files, tried in order; a plain string is an articulated model's file.
const ModelKind s_modelKinds[] = {
    {"ArticulatedModel", &createModelFromSpecification<ArticulatedModel>},
    {"MD2Model", &createModelFromSpecification<MD2Model>},
    {"MD3Model", &createModelFromSpecification<MD3Model>},
    {"HeightfieldModel", &createModelFromSpecification<HeightfieldModel>},
};

} // namespace

void Scene::createEntity(const String& typeName, const String& name, const Any& any) {
    Scene::EntityFactory create = nullptr;
    for (const EntityKind& kind : s_entityKinds) {
        if (typeName == kind.typeName) {
            create = kind.create;
            break;
        }
    }
    any.verify(create != nullptr, "Unrecognized Entity type: \"" + typeName + "\"");
    // Two entities of one name would leave the first unreachable by name and saved twice.
    any.verify(!m_entityTable.containsKey(name), "An entity named '" + name + "' already exists in this scene.");

    AnyTableReader reader(any);
    insert(create(name, this, reader, m_modelTable));
    m_lastStructuralChangeTime = System::time();
}

std::shared_ptr<Model> Scene::createModel(const Any& any, const String& name) {
    any.verify(!m_modelTable.containsKey(name), "A model named '" + name + "' already exists in this scene.");

    Scene::ModelFactory create = nullptr;
    if (any.type() == Any::STRING) {
        create = s_modelKinds[0].create;
    } else if (Any::isContainerType(any.type())) {
        for (const ModelKind& kind : s_modelKinds) {
            if (any.nameBeginsWith(kind.namePrefix)) {
                create = kind.create;
                break;
            }
        }
    }
    any.verify(create != nullptr, "Unrecognized model type: " + any.name());

    const std::shared_ptr<Model> model = create(any, name);
    m_modelTable.set(name, model);
    return model;
}

} // namespace Tarrow
