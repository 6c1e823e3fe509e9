// Vertex streams of a universal surface and the object-space pose of one vertex, with skinning.
// Bone texture layout, as models write it when they are posed: RGBA32F, 2 texels across and 2 down
// per bone (NUM_BONES = width / 2). For bone b, texels (2b, 0), (2b, 1) and (2b + 1, 0) hold the
// three columns of its rotation and (2b + 1, 1) its translation with 1 in alpha. The texture holds
// the current pose only, so the previous pose of a skinned vertex is taken to be the current one. A skinned
// surface is drawn with an identity object-to-world matrix: the bones carry the whole transform.

in vec4 tarrow_Vertex;
in vec3 tarrow_Normal;
in vec2 tarrow_TexCoord0;
in vec4 tarrow_PackedTangent;

#if USE_BONES
in ivec4 tarrow_BoneIndices;
in vec4 tarrow_BoneWeights;
uniform sampler2D boneMatrixTexture;

mat4 boneMatrix(int bone) {
    vec3 x = texelFetch(boneMatrixTexture, ivec2(2 * bone, 0), 0).xyz;
    vec3 y = texelFetch(boneMatrixTexture, ivec2(2 * bone, 1), 0).xyz;
    vec3 z = texelFetch(boneMatrixTexture, ivec2(2 * bone + 1, 0), 0).xyz;
    vec3 t = texelFetch(boneMatrixTexture, ivec2(2 * bone + 1, 1), 0).xyz;
    return mat4(vec4(x, 0.0), vec4(y, 0.0), vec4(z, 0.0), vec4(t, 1.0));
}

/** The weighted bone transform; the texture holds one pose, so previous (0 or 1) selects nothing yet. */
mat4 skinMatrix(int previous) {
    return boneMatrix(tarrow_BoneIndices.x) * tarrow_BoneWeights.x +
           boneMatrix(tarrow_BoneIndices.y) * tarrow_BoneWeights.y +
           boneMatrix(tarrow_BoneIndices.z) * tarrow_BoneWeights.z +
           boneMatrix(tarrow_BoneIndices.w) * tarrow_BoneWeights.w;
}
#endif

/** Position, normal and tangent (w: handedness) in object space at the current pose. */
void poseVertex(out vec3 position, out vec3 normal, out vec4 tangent) {
#if USE_BONES
    mat4 skin = skinMatrix(0);
    position = (skin * vec4(tarrow_Vertex.xyz, 1.0)).xyz;
    normal = mat3(skin) * tarrow_Normal;
    tangent = vec4(mat3(skin) * tarrow_PackedTangent.xyz, tarrow_PackedTangent.w);
#else
    position = tarrow_Vertex.xyz;
    normal = tarrow_Normal;
    tangent = tarrow_PackedTangent;
#endif
}

/** Object-space position at the previous pose. */
vec3 previousPosition() {
#if USE_BONES
    return (skinMatrix(1) * vec4(tarrow_Vertex.xyz, 1.0)).xyz;
#else
    return tarrow_Vertex.xyz;
#endif
}
