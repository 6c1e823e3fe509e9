// Debug axes: a frame's x, y and z drawn as red, green and blue arrows.
#pragma once

#include <GLTarrow/draw/Shape.h>

#include <memory>

namespace Tarrow {

class AxesShape : public Shape {
public:
    explicit AxesShape(const CoordinateFrame& frame) : m_frame(frame) {}

    static std::shared_ptr<AxesShape> create(const CoordinateFrame& frame) {
        return std::make_shared<AxesShape>(frame);
    }

    Type type() const override { return AXES; }
    /** The colours are not used: the axes keep their own. */
    void render(RenderDevice* rd, const CoordinateFrame& frame, const Color4& solidColor,
                const Color4& wireColor) override;

    const CoordinateFrame& frame() const override { return m_frame; }
    Vector3 center() const override { return m_frame.translation; }
    Sphere boundingSphere() const override { return Sphere(m_frame.translation, 1.0f); }
    AABox boundingAABox() const override { return AABox::empty(); }

private:
    CoordinateFrame m_frame;
};

} // namespace Tarrow
