// The sky's radiance in a world-space direction: the two keyframes weighted 1 - alpha and alpha,
// each its cube map times its constant, then raised to gammaAdjust. A pass that binds no keyframe
// (the G-buffer without emission) leaves the macros undefined, which means neither.

#ifndef HAS_CUBEMAP0
#define HAS_CUBEMAP0 0
#endif
#ifndef HAS_CUBEMAP1
#define HAS_CUBEMAP1 0
#endif

uniform float alpha;
uniform float gammaAdjust;
#if HAS_CUBEMAP0
uniform samplerCube texture0;
uniform float constant0;
#endif
#if HAS_CUBEMAP1
uniform samplerCube texture1;
uniform float constant1;
#endif

vec3 skyRadiance(vec3 direction) {
    vec3 radiance = vec3(0.0);
#if HAS_CUBEMAP0
    radiance += texture(texture0, direction).rgb * (constant0 * (1.0 - alpha));
#endif
#if HAS_CUBEMAP1
    radiance += texture(texture1, direction).rgb * (constant1 * alpha);
#endif
    return pow(max(radiance, vec3(0.0)), vec3(gammaAdjust));
}
