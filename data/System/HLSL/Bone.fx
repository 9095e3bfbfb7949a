// Bone.fx: the skinned drawing of HLSL-type models.
//
// Vertex (FVF XYZB2 | LASTBETA_UBYTE4 | NORMAL | DIFFUSE | TEX1): POSITION,
// BLENDWEIGHT w, BLENDINDICES (i0, i1, -, -), NORMAL, COLOR0, TEXCOORD0.
// Like indexed vertex blending with one weight, a vertex is
//   p' = w * (p x matWorld[i0]) + (1 - w) * (p x matWorld[i1]),
// drawn at p' x mViewProj. It is computed as the processor skins the other
// draw types, P0 + (P1 - P0) * (1 - w) with P0 taken as 0 where w is not
// above 0, so that a weight of 1 gives bone i0 alone and a weight of 0 bone
// i1 alone, exactly. With bLight the vertex colour is scaled by
// max(N . -vLightDir, 0) + vLightDir.w (the ambient level); the normal is
// blended like the position. The texture is the device's stage 0 (the pixel
// stage stays fixed-function, so untextured materials keep their colour);
// uv_offset_u / uv_offset_v scroll the texture coordinates.
//
// Registers: c0..c127 matWorld[32] (four per matrix, one column each),
// c128..c131 mViewProj, c132 vLightDir, c133 uv_offset_u, c134 uv_offset_v,
// c135 the shader's constants; b0 bLight. fTime is kept for the caller and
// unused.

float4x4 matWorld[32];
float4x4 mViewProj;
float4 vLightDir = {0, 0, 1, 0.3};
bool bLight = true;
float fTime;
float uv_offset_u;
float uv_offset_v;

technique BoneTechnique
{
    pass P0
    {
        VertexShaderConstantF[0] = <matWorld>;
        VertexShaderConstantF[128] = <mViewProj>;
        VertexShaderConstantF[132] = <vLightDir>;
        VertexShaderConstantF[133] = <uv_offset_u>;
        VertexShaderConstantF[134] = <uv_offset_v>;
        VertexShaderConstantB[0] = <bLight>;
        VertexShader = asm
        {
            vs_2_0
            def c135, 4, 1, 0, 0
            dcl_position v0
            dcl_blendweight v1
            dcl_blendindices v2
            dcl_normal v3
            dcl_color v4
            dcl_texcoord v5

            // First register of each bone: index * 4.
            mul r0.xy, v2.xy, c135.x
            mova a0.x, r0.x
            m4x4 r1, v0, c[a0.x + 0]
            m3x3 r3.xyz, v3, c[a0.x + 0]
            mova a0.x, r0.y
            m4x4 r2, v0, c[a0.x + 0]
            m3x3 r4.xyz, v3, c[a0.x + 0]

            // Blend: first + (second - first) * (1 - w), the first as 0
            // where w is not above 0.
            slt r0.z, c135.z, v1.x
            add r0.w, c135.y, -v1.x
            mul r1, r1, r0.z
            mul r3.xyz, r3, r0.z
            add r2, r2, -r1
            mad r1, r2, r0.w, r1
            add r4.xyz, r4, -r3
            mad r3.xyz, r4, r0.w, r3
            m4x4 oPos, r1, c128

            mov r5, v4
            if b0
                nrm r6.xyz, r3
                dp3 r7.x, r6, -c132
                max r7.x, r7.x, c135.z
                add r7.x, r7.x, c132.w
                mul r5.xyz, r5, r7.x
            endif
            mov oD0, r5

            add oT0.x, v5.x, c133.x
            add oT0.y, v5.y, c134.x
        };
        PixelShader = NULL;
    }
}
