// How the film pass turns a high-dynamic-range image into the picture on screen: exposure, bloom,
// tone curve, vignette, antialiasing, gamma and a debug magnifier.
#pragma once

#include <Tarrow/core/Any.h>
#include <Tarrow/math/Spline.h>

namespace Tarrow {

class GuiPane;

/**
 Every camera carries one; the film pass reads it each frame, so changes in place (the presets, the
 curve editor) show on the next frame. The tone curve maps exposed intensity (time, 0..1) to
 displayed intensity (control, 0..1).
*/
class FilmSettings {
public:
    /** The defaults, with the Identity tone curve. */
    FilmSettings();

    /**
     A table named "FilmSettings" with any of the eleven keys toAny writes; missing keys keep their
     defaults. A "toneCurve" table (of any name) replaces the whole curve, starting from an empty
     spline, so an entry without "extrapolationMode" is CYCLIC. A wrong name, type or unknown key
     (here or inside "toneCurve") throws ParseError.
    */
    explicit FilmSettings(const Any& any);

    Any toAny() const;

    /**
     Adds the live editor of this record to `pane`, in a scroll pane 300 x 376, and returns the
     scroll pane's inner pane, which holds the controls:
     number boxes with sliders for the numbers, the tone-curve editor (points can be dragged, not
     added or removed) with the five preset buttons, the antialiasing check box and the debug zoom.
     The controls keep pointers to this record, which must outlive them. Number boxes are `width`
     wide and indented by `indent` plus 15.
    */
    GuiPane* makeGui(GuiPane* pane, float maxSensitivity = 10.0f, float width = 260.0f, float indent = 2.0f);

    /** Five points on the diagonal, extrapolated linearly; keeps the interpolation mode and final interval. */
    void setIdentityToneCurve();
    void setCelluloidToneCurve();
    void setDesaturateToneCurve();
    void setContrastToneCurve();
    /** Identity turned upside down: control = 1 - time. */
    void setNegativeToneCurve();

    float gamma() const { return m_gamma; }
    void setGamma(float gamma) { m_gamma = gamma; }

    /** Exposure multiplier. */
    float sensitivity() const { return m_sensitivity; }
    void setSensitivity(float sensitivity) { m_sensitivity = sensitivity; }

    /** Bloom is on when this is positive and the bloom blur is wider than one pixel. */
    float bloomStrength() const { return m_bloomStrength; }
    void setBloomStrength(float strength) { m_bloomStrength = strength; }

    /** Bloom blur radius as a fraction of the larger side of the target. */
    float bloomRadiusFraction() const { return m_bloomRadiusFraction; }
    void setBloomRadiusFraction(float fraction) { m_bloomRadiusFraction = fraction; }

    bool antialiasingEnabled() const { return m_antialiasingEnabled; }
    void setAntialiasingEnabled(bool enabled) { m_antialiasingEnabled = enabled; }

    /** When positive, a second, wide antialiasing pass of this radius. */
    float antialiasingFilterRadius() const { return m_antialiasingFilterRadius; }
    void setAntialiasingFilterRadius(float radius) { m_antialiasingFilterRadius = radius; }

    float vignetteTopStrength() const { return m_vignetteTopStrength; }
    void setVignetteTopStrength(float strength) { m_vignetteTopStrength = strength; }

    float vignetteBottomStrength() const { return m_vignetteBottomStrength; }
    void setVignetteBottomStrength(float strength) { m_vignetteBottomStrength = strength; }

    /** Vignette extent as a fraction of the screen. */
    float vignetteSizeFraction() const { return m_vignetteSizeFraction; }
    void setVignetteSizeFraction(float fraction) { m_vignetteSizeFraction = fraction; }

    /** Values above 1 magnify the centre of the final image by this factor. */
    int debugZoom() const { return m_debugZoom; }
    void setDebugZoom(int zoom) { m_debugZoom = zoom; }

    const Spline<float>& toneCurve() const { return m_toneCurve; }
    Spline<float>& toneCurve() { return m_toneCurve; }
    void setToneCurve(const Spline<float>& curve) { m_toneCurve = curve; }

    /** Field by field, tone curve included. */
    bool operator==(const FilmSettings& other) const;
    bool operator!=(const FilmSettings& other) const { return !(*this == other); }

private:
    /** Replaces the curve with the spline stored as text. */
    void setToneCurveFromText(const char* text);

    float m_gamma = 2.2f;
    float m_sensitivity = 1.0f;
    float m_bloomStrength = 0.2f;
    float m_bloomRadiusFraction = 0.009f;
    bool m_antialiasingEnabled = true;
    float m_antialiasingFilterRadius = 0.0f;
    float m_vignetteTopStrength = 0.5f;
    float m_vignetteBottomStrength = 0.05f;
    float m_vignetteSizeFraction = 0.17f;
    int m_debugZoom = 1;
    Spline<float> m_toneCurve;
};

} // namespace Tarrow
