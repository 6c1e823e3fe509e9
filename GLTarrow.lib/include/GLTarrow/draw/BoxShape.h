// A debug box: an oriented box drawn solid with a wire outline.
#pragma once

#include <GLTarrow/draw/Shape.h>

#include <memory>

namespace Tarrow {

class BoxShape : public Shape {
public:
    explicit BoxShape(const Box& box) : m_box(box) {}

    static std::shared_ptr<BoxShape> create(const Box& box) { return std::make_shared<BoxShape>(box); }

    Type type() const override { return BOX; }
    void render(RenderDevice* rd, const CoordinateFrame& frame, const Color4& solidColor,
                const Color4& wireColor) override;

    const Box& box() const override { return m_box; }
    float area() const override { return m_box.area(); }
    float volume() const override { return m_box.volume(); }
    Vector3 center() const override;
    /** Centred on the box, reaching its corners. */
    Sphere boundingSphere() const override;
    AABox boundingAABox() const override;

private:
    Box m_box;
};

} // namespace Tarrow
