// Rectangle animation timing and interpolation.
#include <GLTarrow/gui/GuiMorph.h>

#include <Tarrow/core/System.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

double GuiMorph::currentTime() {
    return System::time();
}

void GuiMorph::morph(const Rect2D& current, const Rect2D& target) {
    morph(current, target, currentTime());
}

void GuiMorph::morph(const Rect2D& current, const Rect2D& target, double now) {
    m_active = true;
    m_start = current;
    m_end = target;
    const Vector2 a = current.center();
    const Vector2 b = target.center();
    const double distance = std::hypot(double(b.x - a.x), double(b.y - a.y));
    // An empty rectangle has no centre; such a move takes the shortest time.
    m_duration = std::isfinite(distance) ? std::max(distance / 1500.0, 0.12) : 0.12;
    m_startTime = now;
}

Rect2D GuiMorph::rectAt(double now, bool& finished) const {
    // t is the elapsed fraction of the duration, and the morph reports finished only once t is
    // past 1, returning the target exactly; before that, both corners move linearly, so at t = 0.5
    // a min corner going from (0,0) to (100,0) sits at (50,0).
    const double t = (now - m_startTime) / m_duration;
    finished = t > 1.0;
    if (finished) {
        return m_end;
    }
    const float f = float(t);
    return Rect2D::xyxy(m_start.min() + (m_end.min() - m_start.min()) * f,
                        m_start.max() + (m_end.max() - m_start.max()) * f);
}

} // namespace Tarrow
