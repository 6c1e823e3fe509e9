// Vertex streams of a universal surface and the object-space pose of one vertex, with skinning.
// Bone texture layout: RGBA32F, 2 * NUM_BONES texels wide and 4 high; texel (b, r) is row r of bone
// b's matrix at the current pose, texel (NUM_BONES + b, r) the same at the previous pose. A skinned
// surface is drawn with an identity object-to-world matrix: the bones carry the whole transform.

in vec4 tarrow_Vertex;
in vec3 tarrow_Normal;
in vec2 tarrow_TexCoord0;
in vec4 tarrow_PackedTangent;

#if USE_BONES
in ivec4 tarrow_BoneIndices;
in vec4 tarrow_BoneWeights;
uniform sampler2D boneMatrixTexture;

mat4 boneMatrix(int column) {
    // Rows are stored; GLSL constructs by columns, so build the transpose and turn it round.
    return transpose(mat4(texelFetch(boneMatrixTexture, ivec2(column, 0), 0),
                          texelFetch(boneMatrixTexture, ivec2(column, 1), 0),
                          texelFetch(boneMatrixTexture, ivec2(column, 2), 0),
                          texelFetch(boneMatrixTexture, ivec2(column, 3), 0)));
}

/** The weighted bone transform at the current pose (previous = 0) or the previous one (previous = 1). */
mat4 skinMatrix(int previous) {
    int base = previous * NUM_BONES;
    return boneMatrix(base + tarrow_BoneIndices.x) * tarrow_BoneWeights.x +
           boneMatrix(base + tarrow_BoneIndices.y) * tarrow_BoneWeights.y +
           boneMatrix(base + tarrow_BoneIndices.z) * tarrow_BoneWeights.z +
           boneMatrix(base + tarrow_BoneIndices.w) * tarrow_BoneWeights.w;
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
