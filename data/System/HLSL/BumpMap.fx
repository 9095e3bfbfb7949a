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
// The shadow map's shadow, by the rule of HLSL_3D's ShadowMapTechnique:
// where ShadowTex holds a surface nearer to the light (World x LightVProj
// gives the light's clip position) by more than Margin, the colour goes to
// LightColor.rgb by LightColor.a. The caller gives LightColor.a 0 where no
// shadow map applies.
//
// Registers: vertex shader c0..c3 mWVP, c4 vLightDir, c8..c11 World,
// c12..c15 LightVProj (one column each); pixel shader c0 vLightDir,
// c1 LightColor, c2 Margin, c10.. constants; ShadowTex on stage 3.

float4x4 mWVP;
float4 vLightDir = {0, 0, -1, 0.8};
float4 vEyePos;
float4x4 World;
float4x4 LightVProj;
float4 LightColor = {0, 0, 0, 0};
float Margin = 0.001;
texture DecaleTex;
texture NormalMap;
texture ShadowTex;

sampler NormalSampler = sampler_state
{
    Texture = <NormalMap>;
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

technique BumpMapDraw
{
    pass P0
    {
        VertexShaderConstantF[0] = <mWVP>;
        VertexShaderConstantF[4] = <vLightDir>;
        VertexShaderConstantF[8] = <World>;
        VertexShaderConstantF[12] = <LightVProj>;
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
            m4x4 r3, v0, c8
            m4x4 oT2, r3, c12                // the light's clip position
        };
        PixelShaderConstantF[0] = <vLightDir>;
        PixelShaderConstantF[1] = <LightColor>;
        PixelShaderConstantF[2] = <Margin>;
        Sampler[1] = (NormalSampler);
        Sampler[3] = (ShadowSampler);
        PixelShader = asm
        {
            ps_2_0
            def c10, 2, -1, 0, 1
            def c11, 0, 0, 1, 0              // the flat normal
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
            dp3 r3.x, r1, c10.w
            cmp r2.xyz, -r3.x, c11, r2
            nrm r4.xyz, r2
            nrm r5.xyz, t1
            dp3_sat r6.x, r4, r5
            lrp r6.x, c0.w, r6.x, c10.w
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
