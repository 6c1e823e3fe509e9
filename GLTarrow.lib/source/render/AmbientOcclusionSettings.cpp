// Reading and writing the ambient-occlusion settings record, and its spiral-turn table.
#include <GLTarrow/render/AmbientOcclusionSettings.h>

#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/Log.h>

#include <algorithm>

namespace Tarrow {

namespace {

// Turns that spread numSamples taps evenly around the spiral, indexed by the sample count.
constexpr int spiralTurnCount = 100;
// The table is indexed directly by numSamples. numSpiralTurns keeps the index between 0 and
// spiralTurnCount - 1.
constexpr int spiralTurns[spiralTurnCount] = {
    1,  1,  1,  2,  3,  2,  5,  2,  3,  2,  3,  3,  5,  5,  3,  4,  7,  5,  5,  7,  9,  8,  5,  5,  7,
    7,  7,  8,  5,  8,  11, 12, 7,  10, 13, 8,  11, 8,  7,  14, 11, 11, 13, 12, 13, 19, 17, 13, 11, 18,
    19, 11, 11, 14, 17, 21, 15, 16, 17, 18, 13, 17, 11, 17, 19, 18, 25, 18, 19, 19, 29, 21, 19, 27, 31,
    29, 21, 18, 17, 29, 31, 31, 23, 18, 25, 26, 25, 23, 19, 34, 19, 27, 21, 25, 39, 29, 17, 21, 27, 29};

} // namespace

AmbientOcclusionSettings::AmbientOcclusionSettings(const Any& any) {
    any.verifyName("AmbientOcclusionSettings");
    AnyTableReader reader(any);
    reader.getIfPresent("enabled", enabled);
    reader.getIfPresent("intensity", intensity);
    reader.getIfPresent("bias", bias);
    reader.getIfPresent("radius", radius);
    // "samples" is an alias for numSamples and "blurStride" is an alias for blurStepSize. Each
    // alias is read after the main key, so when a file has both, the alias wins.
    reader.getIfPresent("numSamples", numSamples);
    reader.getIfPresent("samples", numSamples);
    reader.getIfPresent("edgeSharpness", edgeSharpness);
    reader.getIfPresent("blurStepSize", blurStepSize);
    reader.getIfPresent("blurStride", blurStepSize);
    reader.getIfPresent("blurRadius", blurRadius);
    reader.getIfPresent("useNormalsInBlur", useNormalsInBlur);
    reader.getIfPresent("monotonicallyDecreasingBilateralWeights", monotonicallyDecreasingBilateralWeights);
    reader.getIfPresent("useDepthPeelBuffer", useDepthPeelBuffer);
    reader.getIfPresent("useNormalBuffer", useNormalBuffer);
    reader.getIfPresent("depthPeelSeparationHint", depthPeelSeparationHint);
    reader.verifyDone();

    // The file name is read only for the warnings below.
    const char* filename = any.source().filename.c_str();
    // A negative count becomes 0 here. AmbientOcclusion's usableSettings later raises 0 to 1
    // before rendering.
    if (numSamples < 0) {
        logPrintf("AmbientOcclusionSettings: numSamples %d in \"%s\" is negative; using 0\n", numSamples, filename);
        numSamples = 0;
    }
    // Example: a blurRadius of 9 is lowered to maxBlurRadius and logged, and -1 becomes 0, which
    // turns the blur off. Values already in range pass through without a log line.
    const int clampedRadius = std::clamp(blurRadius, 0, maxBlurRadius);
    if (clampedRadius != blurRadius) {
        logPrintf("AmbientOcclusionSettings: blurRadius %d in \"%s\" is outside 0..%d; using %d\n", blurRadius, filename,
                  maxBlurRadius, clampedRadius);
        blurRadius = clampedRadius;
    }
}

Any AmbientOcclusionSettings::toAny() const {
    // Only the main key names are written, so a file that used an alias is saved with the main
    // name.
    Any any(Any::TABLE, "AmbientOcclusionSettings");
    any["enabled"] = enabled;
    any["intensity"] = intensity;
    any["radius"] = radius;
    any["bias"] = bias;
    any["numSamples"] = numSamples;
    any["edgeSharpness"] = edgeSharpness;
    any["blurStepSize"] = blurStepSize;
    any["blurRadius"] = blurRadius;
    any["useNormalsInBlur"] = useNormalsInBlur;
    any["monotonicallyDecreasingBilateralWeights"] = monotonicallyDecreasingBilateralWeights;
    any["useDepthPeelBuffer"] = useDepthPeelBuffer;
    any["useNormalBuffer"] = useNormalBuffer;
    any["depthPeelSeparationHint"] = depthPeelSeparationHint;
    return any;
}

int AmbientOcclusionSettings::numSpiralTurns() const {
    // Any count of spiralTurnCount or more gets this one fixed value instead of a table entry.
    if (numSamples >= spiralTurnCount) {
        return 5779;
    }
    // A negative count reads the first entry.
    return spiralTurns[std::max(numSamples, 0)];
}

} // namespace Tarrow
