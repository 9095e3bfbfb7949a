// BumpMap.fx: normal-mapped drawing of bump-mapped materials.
//
// Vertex declaration: POSITION, NORMAL, TANGENT, TEXCOORD0, in object space.
// vLightDir is the direction towards the light in object space; its w is
// the strength of the bump lighting: colour = decal x ((1 - w) + w x d),
// d = saturate(n . l) with n from NormalMap (stage 1, 0..1 mapped to -1..1;
// a black or missing normal map counts as flat) and l the light in the
// vertex's tangent frame (tangent, normal x tangent, normal). The decal is
// the device's stage-0 texture (the caller sets it; DecaleTex is kept for the
// caller and not bound). vEyePos is kept for the caller and unused.
//
// Registers: vertex shader c0..c3 mWVP (one column each), c4 vLightDir;
// pixel shader c0 vLightDir, c10.. constants.

float4x4 mWVP;
float4 vLightDir = {0, 0, -1, 0.8};
float4 vEyePos;
texture DecaleTex;
texture NormalMap;

sampler NormalSampler = sampler_state
{
    Texture = <NormalMap>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = LINEAR;
    AddressU = WRAP;
    AddressV = WRAP;
};

technique BumpMapDraw
{
    pass P0
    {
        VertexShaderConstantF[0] = <mWVP>;
        VertexShaderConstantF[4] = <vLightDir>;
        VertexShader = asm
        {
            vs_2_0
            dcl_position v0
            dcl_normal v1
            dcl_tangent v2
            dcl_texcoord v3
            m4x4 oPos, v0, c0
            mov r2.xyz, v2
            crs r0.xyz, v1, r2               // binormal
            dp3 r1.x, r2, c4
            dp3 r1.y, r0, c4
            dp3 r1.z, v1, c4
            mov oT1.xyz, r1
            mov oT0.xy, v3
        };
        PixelShaderConstantF[0] = <vLightDir>;
        Sampler[1] = (NormalSampler);
        PixelShader = asm
        {
            ps_2_0
            def c10, 2, -1, 0, 1
            def c11, 0, 0, 1, 0              // the flat normal
            dcl t0.xy
            dcl t1.xyz
            dcl_2d s0
            dcl_2d s1
            texld r0, t0, s0
            texld r1, t0, s1
            mad r2.xyz, r1, c10.x, c10.y
            dp3 r3.x, r1, c10.w
            cmp r2.xyz, -r3.x, c11, r2
            nrm r4.xyz, r2
            nrm r5.xyz, t1
            dp3_sat r6.x, r4, r5
            lrp r6.x, c0.w, r6.x, c10.w
            mul r0.xyz, r0, r6.x
            mov oC0, r0
        };
    }
}
