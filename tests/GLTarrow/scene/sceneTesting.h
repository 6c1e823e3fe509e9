// Entities for the scene tests: one read from text, and one with bounds placed by hand that can
// say it is a marker.
#pragma once

#include <GLTarrow/scene/Entity.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/AnyTableReader.h>

#include <memory>
#include <string>
#include <vector>

namespace TarrowTest {

class TestEntity : public Tarrow::Entity {
public:
    /** Reads the entity keys from text such as "Entity{ track = orbit(2, 4) }". */
    static std::shared_ptr<TestEntity> read(const std::string& name, Tarrow::Scene* scene, const std::string& text) {
        std::shared_ptr<TestEntity> entity(new TestEntity());
        Tarrow::AnyTableReader reader(Tarrow::Any::fromString(text));
        entity->init(name, scene, reader);
        reader.verifyDone();
        return entity;
    }

    /** An entity built from values, without a description. */
    static std::shared_ptr<TestEntity> make(const std::string& name, Tarrow::Scene* scene = nullptr,
                                            const Tarrow::CoordinateFrame& frame = Tarrow::CoordinateFrame()) {
        std::shared_ptr<TestEntity> entity(new TestEntity());
        entity->init(name, scene, frame, nullptr, true, true);
        return entity;
    }

    /** Gives the entity world bounds, as posing one surface would. */
    void setBounds(const Tarrow::AABox& box) {
        m_lastAABoxBounds = box;
        m_lastBoxBounds = Tarrow::Box(box);
        m_lastBoxBoundArray.clear();
        m_lastBoxBoundArray.append(Tarrow::Box(box));
        m_lastSphereBounds = Tarrow::Sphere(box.center(), box.extent().length() * 0.5f);
    }

    /** Gives the entity one box per surface, as posing that many surfaces would; the array keeps its room. */
    void setBoxBoundArray(const std::vector<Tarrow::AABox>& boxes) {
        m_lastBoxBoundArray.clear(false);
        for (const Tarrow::AABox& box : boxes) {
            m_lastBoxBoundArray.append(Tarrow::Box(box));
        }
    }

    bool isMarker() const override { return m_marker; }
    bool m_marker = false;

private:
    TestEntity() = default;
};

} // namespace TarrowTest
