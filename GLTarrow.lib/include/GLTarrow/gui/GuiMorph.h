// Rectangle animation of panes and windows: a straight move of both corners at a fixed speed.
#pragma once

#include <Tarrow/math/Rect2D.h>

namespace Tarrow {

/**
 Moves at 1500 pixels per second (the distance between the centres), never faster than 0.12 s.
 The owner calls update every frame while active(); update sets the owner's rectangle through its
 own setRect, so client areas follow.
*/
class GuiMorph {
public:
    GuiMorph() = default;

    /** Starts a move from current to target now (System::time). */
    void morph(const Rect2D& current, const Rect2D& target);
    /** The same with an explicit start time, in seconds. */
    void morph(const Rect2D& current, const Rect2D& target, double now);

    /** Moves the owner (a GuiPane or a GuiWindow) to where the morph is now; ends it past the duration. */
    template <class Owner>
    void update(Owner& owner) {
        bool finished = false;
        const Rect2D r = rectAt(currentTime(), finished);
        owner.setRect(r);
        if (finished) {
            m_active = false;
        }
    }

    /** Where the morph is at time now: the corner-by-corner interpolation, or the end once past it. */
    Rect2D rectAt(double now, bool& finished) const;

    bool active() const { return m_active; }
    void stop() { m_active = false; }
    double duration() const { return m_duration; }
    const Rect2D& start() const { return m_start; }
    const Rect2D& end() const { return m_end; }

private:
    static double currentTime();

    bool m_active = false;
    Rect2D m_start;
    double m_startTime = 0.0;
    double m_duration = 0.0;
    Rect2D m_end;
};

} // namespace Tarrow
