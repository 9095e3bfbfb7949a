// BumpGround.fx: the normal-mapped ground under its circling light.
//
// Vertex: POSITION, NORMAL, TEXCOORD0 of the ground mesh, whose tangent is
// taken as +X. vLightDir is the light's direction of travel in the ground's
// object space; its w is minus the ambient level:
// colour = g_txScene x saturate(d + |w|), d = saturate(n . -l) with n from
// g_tex_nor (0..1 mapped to -1..1) and l the light in the tangent frame
// (+X, normal x +X, normal). g_mWorld, g_mWorldInv, vLightInv, vEyePos and
// g_fTime are kept for the caller and unused.
// The shadow map's shadow, by the rule of HLSL_3D's ShadowMapTechnique:
// where ShadowTex holds a surface nearer to the light (World, the mesh's
// placement in the scene, x LightVProj gives the light's clip position) by
// more than Margin, the colour goes to LightColor.rgb by LightColor.a. The
// caller gives LightColor.a 0 where no shadow map applies.
//
// Registers: vertex shader c0..c3 g_mWorldViewProjection, c4 vLightDir,
// c8 constants, c12..c15 World, c16..c19 LightVProj (one column each);
// pixel shader c0 vLightDir, c1 LightColor, c2 Margin, c10.. constants;
// ShadowTex on stage 3.

float4x4 g_mWorldViewProjection;
float4x4 g_mWorld;
float4x4 g_mWorldInv;
float4 vLightDir = {0, -1, 0, -0.3};
float4 vLightInv;
float4 vEyePos;
float g_fTime;
float4x4 World;
float4x4 LightVProj;
float4 LightColor = {0, 0, 0, 0};
float Margin = 0.001;
texture g_txScene;
texture g_tex_nor;
texture ShadowTex;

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

// Outside the map nothing is nearer: the border is the cleared 0.
sampler ShadowSampler = sampler_state
{
    Texture = <ShadowTex>;
    MinFilter = POINT;
    MagFilter = POINT;
    MipFilter = NONE;
    AddressU = BORDER;
    AddressV = BORDER;
    BorderColor = 0x00000000;
};

technique RenderScene
{
    pass P0
    {
        VertexShaderConstantF[0] = <g_mWorldViewProjection>;
        VertexShaderConstantF[4] = <vLightDir>;
        VertexShaderConstantF[12] = <World>;
        VertexShaderConstantF[16] = <LightVProj>;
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
            m4x4 r3, v0, c12
            m4x4 oT2, r3, c16                // the light's clip position
        };
        PixelShaderConstantF[0] = <vLightDir>;
        PixelShaderConstantF[1] = <LightColor>;
        PixelShaderConstantF[2] = <Margin>;
        Sampler[0] = (GroundSampler);
        Sampler[1] = (GroundNormalSampler);
        Sampler[3] = (ShadowSampler);
        PixelShader = asm
        {
            ps_2_0
            def c10, 2, -1, 0, 1
            def c12, 0.5, -0.5, -0.001, 0    // the map's place, -1 / the light's far plane
            dcl t0.xy
            dcl t1.xyz
            dcl t2
            dcl_2d s0
            dcl_2d s1
            dcl_2d s3
            texld r0, t0, s0
            texld r1, t0, s1
            mad r2.xyz, r1, c10.x, c10.y
            nrm r4.xyz, r2
            nrm r5.xyz, t1
            dp3_sat r6.x, r4, r5
            abs r7.x, c0.w
            add_sat r6.x, r6.x, r7.x
            mul r0.xyz, r0, r6.x
            rcp r7.w, t2.w
            mul r7.xyz, t2, r7.w             // the light's view, -1..1
            mov r8, c10.z
            mad r8.xy, r7, c12, c12.x        // its place in the shadow map
            texld r9, r8, s3                 // 1 - depth / far of the nearest surface there
            mad r10.x, t2.w, c12.z, c10.w    // 1 - depth / far of this pixel
            add r10.x, r10.x, c2.x
            add r10.x, r10.x, -r9.x          // < 0: a surface nearer to the light by more than Margin
            lrp r11.xyz, c1.w, c1, r0
            cmp r0.xyz, r10.x, r0, r11
            mov oC0, r0
        };
    }
}
