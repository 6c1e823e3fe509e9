// Reading and writing the film settings record, and its tone-curve presets.
#include <GLTarrow/render/FilmSettings.h>

#include <Tarrow/core/AnyTableReader.h>

namespace Tarrow {

namespace {

// The presets as the curve editor saved them.
constexpr const char* celluloidText =
    "Spline {    control = ( 0, 0.0787234, 0.359574, 0.723404, 1 );    extrapolationMode = LINEAR;    "
    "finalInterval = -1;    interpolationMode = CUBIC;    time = ( 0, 0.178261, 0.26087, 0.665217, 1 );};";
constexpr const char* desaturateText =
    "Spline {  control = ( 0, 0.131915, 0.434043, 0.734043, 1 );   extrapolationMode = LINEAR;  "
    "finalInterval = -1;   interpolationMode = CUBIC;   time = ( 0, 0.0130435, 0.130435, 0.508696, 1 ); };";
constexpr const char* contrastText =
    "Spline {    control = ( 0, 0.270213, 0.519148, 0.851064, 1 );    extrapolationMode = LINEAR;    "
    "finalInterval = -1;    interpolationMode = CUBIC;   time = ( 0, 0.143478, 0.443479, 0.595652, 1 ); };";

/** A float spline from any table holding the spline keys; unknown keys throw ParseError. */
Spline<float> readSpline(const Any& any) {
    Spline<float> spline;
    AnyTableReader reader(any);
    spline.readFields(reader, any);
    // Must follow readFields: only the keys still unread by then are reported, so a misspelt key
    // in a preset or a file fails instead of being ignored.
    reader.verifyDone();
    return spline;
}

// Compares element by element and exactly. The test is written as !(==), so NaN entries count as
// different, and a curve holding NaN is unequal even to itself.
bool sameValues(const Array<float>& a, const Array<float>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (int i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

// Compares each Spline field that setToneCurveFromText copies, so a preset applied twice compares
// equal.
bool sameSpline(const Spline<float>& a, const Spline<float>& b) {
    return sameValues(a.time, b.time) && sameValues(a.control, b.control) &&
           a.extrapolationMode == b.extrapolationMode && a.interpolationMode == b.interpolationMode &&
           a.finalInterval == b.finalInterval;
}

} // namespace

// Only the tone curve is set here; it starts as the identity curve.
FilmSettings::FilmSettings() {
    setIdentityToneCurve();
}

// Delegating first gives every absent key its default, so a file may list any subset of the keys.
// A key not read below makes verifyDone at the end throw.
FilmSettings::FilmSettings(const Any& any) : FilmSettings() {
    AnyTableReader reader("FilmSettings", any);
    reader.getIfPresent("gamma", m_gamma);
    reader.getIfPresent("sensitivity", m_sensitivity);
    reader.getIfPresent("bloomStrength", m_bloomStrength);
    reader.getIfPresent("bloomRadiusFraction", m_bloomRadiusFraction);
    reader.getIfPresent("antialiasingEnabled", m_antialiasingEnabled);
    reader.getIfPresent("antialiasingFilterRadius", m_antialiasingFilterRadius);
    reader.getIfPresent("vignetteTopStrength", m_vignetteTopStrength);
    reader.getIfPresent("vignetteBottomStrength", m_vignetteBottomStrength);
    reader.getIfPresent("vignetteSizeFraction", m_vignetteSizeFraction);
    Any curve;
    // A present toneCurve replaces the identity curve; a malformed spline table throws from
    // readSpline.
    if (reader.getIfPresent("toneCurve", curve)) {
        m_toneCurve = readSpline(curve);
    }
    reader.getIfPresent("debugZoom", m_debugZoom);
    reader.verifyDone();
}

Any FilmSettings::toAny() const {
    Any any(Any::TABLE, "FilmSettings");
    any["gamma"] = m_gamma;
    any["sensitivity"] = m_sensitivity;
    any["bloomStrength"] = m_bloomStrength;
    any["bloomRadiusFraction"] = m_bloomRadiusFraction;
    any["antialiasingEnabled"] = m_antialiasingEnabled;
    any["antialiasingFilterRadius"] = m_antialiasingFilterRadius;
    any["vignetteTopStrength"] = m_vignetteTopStrength;
    any["vignetteBottomStrength"] = m_vignetteBottomStrength;
    any["vignetteSizeFraction"] = m_vignetteSizeFraction;
    // Writes every member that the Any constructor reads, so toAny and that constructor
    // round-trip.
    any["toneCurve"] = m_toneCurve.toAny("Spline");
    any["debugZoom"] = m_debugZoom;
    return any;
}

// Five knots with control equal to time, so the curve maps each input to itself, with knots
// crowded toward 0 (0.1 and 0.2 both lie below the midpoint). Only time, control and extrapolation
// are set here; the interpolation mode and the final interval keep their current values.
void FilmSettings::setIdentityToneCurve() {
    static const float times[] = {0.0f, 0.1f, 0.2f, 0.5f, 1.0f};
    m_toneCurve.time.resize(5);
    m_toneCurve.control.resize(5);
    for (int i = 0; i < 5; ++i) {
        m_toneCurve.time[i] = times[i];
        m_toneCurve.control[i] = times[i];
    }
    m_toneCurve.extrapolationMode = SplineExtrapolationMode::LINEAR;
}

void FilmSettings::setCelluloidToneCurve() {
    setToneCurveFromText(celluloidText);
}

void FilmSettings::setDesaturateToneCurve() {
    setToneCurveFromText(desaturateText);
}

void FilmSettings::setContrastToneCurve() {
    setToneCurveFromText(contrastText);
}

// Reuses the identity knot times and mirrors control, so dark input maps bright: time 0.2 gives
// control 0.8. The interpolation mode and the final interval are left as setIdentityToneCurve
// leaves them.
void FilmSettings::setNegativeToneCurve() {
    setIdentityToneCurve();
    for (int i = 0; i < m_toneCurve.control.size(); ++i) {
        m_toneCurve.control[i] = 1.0f - m_toneCurve.time[i];
    }
}

// The text is parsed on each call. Every assignment follows readSpline, so a parse that throws
// leaves m_toneCurve untouched.
void FilmSettings::setToneCurveFromText(const char* text) {
    const Spline<float> preset = readSpline(Any::fromString(text));
    // Fields are copied one by one, so members of m_toneCurve not listed here keep their values.
    m_toneCurve.time = preset.time;
    m_toneCurve.control = preset.control;
    m_toneCurve.extrapolationMode = preset.extrapolationMode;
    m_toneCurve.interpolationMode = preset.interpolationMode;
    m_toneCurve.finalInterval = preset.finalInterval;
}

// Every float is compared exactly, the tone curve included through sameSpline.
bool FilmSettings::operator==(const FilmSettings& other) const {
    return m_gamma == other.m_gamma && m_sensitivity == other.m_sensitivity &&
           m_bloomStrength == other.m_bloomStrength && m_bloomRadiusFraction == other.m_bloomRadiusFraction &&
           m_antialiasingEnabled == other.m_antialiasingEnabled &&
           m_antialiasingFilterRadius == other.m_antialiasingFilterRadius &&
           m_vignetteTopStrength == other.m_vignetteTopStrength &&
           m_vignetteBottomStrength == other.m_vignetteBottomStrength &&
           m_vignetteSizeFraction == other.m_vignetteSizeFraction && m_debugZoom == other.m_debugZoom &&
           sameSpline(m_toneCurve, other.m_toneCurve);
}

} // namespace Tarrow
