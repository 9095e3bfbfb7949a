// BumpGround.fx: the normal-mapped ground under its circling light.
//
// Vertex: POSITION, NORMAL, TEXCOORD0 of the ground mesh, whose tangent is
// taken as +X. vLightDir is the light's direction of travel in the ground's
// object space; its w is minus the ambient level:
// colour = g_txScene x saturate(d + |w|), d = saturate(n . -l) with n from
// g_tex_nor (0..1 mapped to -1..1) and l the light in the tangent frame
// (+X, normal x +X, normal). g_mWorld, g_mWorldInv, vLightInv, vEyePos and
// g_fTime are kept for the caller and unused.
//
// Registers: vertex shader c0..c3 g_mWorldViewProjection (one column each),
// c4 vLightDir, c8 constants; pixel shader c0 vLightDir, c10.. constants.

float4x4 g_mWorldViewProjection;
float4x4 g_mWorld;
float4x4 g_mWorldInv;
float4 vLightDir = {0, -1, 0, -0.3};
float4 vLightInv;
float4 vEyePos;
float g_fTime;
texture g_txScene;
texture g_tex_nor;

sampler GroundSampler = sampler_state
{
    Texture = <g_txScene>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = LINEAR;
    AddressU = WRAP;
    AddressV = WRAP;
};

sampler GroundNormalSampler = sampler_state
{
    Texture = <g_tex_nor>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = LINEAR;
    AddressU = WRAP;
    AddressV = WRAP;
};

technique RenderScene
{
    pass P0
    {
        VertexShaderConstantF[0] = <g_mWorldViewProjection>;
        VertexShaderConstantF[4] = <vLightDir>;
        VertexShader = asm
        {
            vs_2_0
            def c8, 1, 0, 0, 0               // the tangent
            dcl_position v0
            dcl_normal v1
            dcl_texcoord v2
            m4x4 oPos, v0, c0
            mov r0.xyz, v1
            crs r1.xyz, r0, c8               // binormal
            mov r3.xyz, -c4                  // towards the light
            mov r2.x, r3.x
            dp3 r2.y, r1, r3
            dp3 r2.z, r0, r3
            mov oT1.xyz, r2
            mov oT0.xy, v2
        };
        PixelShaderConstantF[0] = <vLightDir>;
        Sampler[0] = (GroundSampler);
        Sampler[1] = (GroundNormalSampler);
        PixelShader = asm
        {
            ps_2_0
            def c10, 2, -1, 0, 1
            dcl t0.xy
            dcl t1.xyz
            dcl_2d s0
            dcl_2d s1
            texld r0, t0, s0
            texld r1, t0, s1
            mad r2.xyz, r1, c10.x, c10.y
            nrm r4.xyz, r2
            nrm r5.xyz, t1
            dp3_sat r6.x, r4, r5
            abs r7.x, c0.w
            add_sat r6.x, r6.x, r7.x
            mul r0.xyz, r0, r6.x
            mov oC0, r0
        };
    }
}
