// The universal material at one fragment: lambertian and glossy reflectance, emission, and the
// shading normal from the bump map. Which terms exist is set by the material's macros.

#ifdef LAMBERTIANMAP
uniform sampler2D lambertianMap;
#endif
#ifdef LAMBERTIANCONSTANT
uniform vec4 lambertianConstant;
#endif
#ifdef GLOSSYMAP
uniform sampler2D glossyMap;
#endif
#ifdef GLOSSYCONSTANT
uniform vec4 glossyConstant;
#endif
#ifdef EMISSIVECONSTANT
uniform vec3 emissiveConstant;
#endif
#ifdef EMISSIVEMAP
uniform sampler2D emissiveMap;
#endif
#ifdef NORMALBUMPMAP
/** xyz: tangent-space normal in [0, 1]; a: height. */
uniform sampler2D normalBumpMap;
#if PARALLAXSTEPS > 0
uniform float bumpMapScale;
uniform float bumpMapBias;
#endif
#endif

/** Lambertian reflectance (rgb) and coverage (a); black and covering when the material has none. */
vec4 lambertianAt(vec2 uv) {
    vec4 value = vec4(0.0, 0.0, 0.0, 1.0);
#if defined(LAMBERTIANMAP) || defined(LAMBERTIANCONSTANT)
    value = vec4(1.0);
#endif
#ifdef LAMBERTIANMAP
    value *= texture(lambertianMap, uv);
#endif
#ifdef LAMBERTIANCONSTANT
    value *= lambertianConstant;
#endif
    return value;
}

/** Glossy reflectance at normal incidence (rgb) and smoothness (a, 1 a mirror). */
vec4 glossyAt(vec2 uv) {
    vec4 value = vec4(0.0);
#if defined(GLOSSYMAP) || defined(GLOSSYCONSTANT)
    value = vec4(1.0);
#endif
#ifdef GLOSSYMAP
    value *= texture(glossyMap, uv);
#endif
#ifdef GLOSSYCONSTANT
    value *= glossyConstant;
#endif
    return value;
}

vec3 emissiveAt(vec2 uv) {
    vec3 value = vec3(0.0);
#ifdef EMISSIVECONSTANT
    value = emissiveConstant;
#ifdef EMISSIVEMAP
    value *= texture(emissiveMap, uv).rgb;
#endif
#endif
    return value;
}

/**
 Moves uv along the view for parallax (when the bump map has steps) and returns the shading normal.
 n is the unit geometric normal, tangent.w the handedness of the tangent frame, toEye the unit
 direction to the eye; all in world space.
*/
vec3 shadingNormal(vec3 n, vec4 tangent, vec3 toEye, inout vec2 uv) {
#ifdef NORMALBUMPMAP
    vec3 t = normalize(tangent.xyz - n * dot(n, tangent.xyz));
    vec3 b = cross(n, t) * (tangent.w < 0.0 ? -1.0 : 1.0);
#if PARALLAXSTEPS > 0
    vec3 tsEye = vec3(dot(toEye, t), dot(toEye, b), dot(toEye, n));
    float height = texture(normalBumpMap, uv).a * bumpMapScale + bumpMapBias;
    uv += tsEye.xy * (height / max(tsEye.z, 0.2));
#endif
    vec3 tsNormal = texture(normalBumpMap, uv).xyz * 2.0 - 1.0;
    return normalize(t * tsNormal.x + b * tsNormal.y + n * tsNormal.z);
#else
    return n;
#endif
}
