// HLSL_3D.fx: the shader frame's passes.
//
//   ShadowMapTexZ_Technique    depth z/w as seen from the light (LightVProj) into R
//   ShadowMapTechnique         texture x vertex colour x (Ambient + max(N . vLightDir, 0));
//                              where ShadowTex holds a nearer depth (by more than Margin)
//                              the colour goes to LightColor.rgb by LightColor.a
//   ReflectionModokiTechnique  the lit colour mixed by Reflectivity with a fake
//                              environment: a sky-to-ground gradient along the world
//                              normal's y, tinted by Diffuse (the scene is not sampled,
//                              so drawing into the target that Tex2 holds is safe)
//   DepthOfFieldTexTechnique   the lit colour (no shadow), alpha = blur factor
//                              saturate((view depth - 50) / 200)
//   BloomPolyTechnique         texture x unlit vertex colour (the glowing materials)
//   BloomTexTechnique          Tex1 averaged over 4 taps 2 texels apart (screen quad)
//   BlendTechnique             lerp(Tex2, Tex1 blurred as above, Tex1.a)
//                              + bBloom x bloom_power x the four down-scaled copies in Tex3
// bTex chooses between texture x colour and colour alone. Textures are
// sampled through stage 0 (Tex1, also set directly by the caller), stage 1
// (ShadowTex, or Tex2 in the blend) and stage 2 (Tex3). g_txScene and
// g_fTime are kept for the caller and unused.
//
// Vertex shader registers: c0..c3 World, c4..c7 WVProj, c8..c11 LightVProj
// (one column each), c12 vLightDir, c13 Ambient, c14 uv_offset_u,
// c15 uv_offset_v, c16 constants. Scene vertices: POSITION, NORMAL, COLOR0,
// TEXCOORD0.
// Pixel shader registers: c0 LightColor, c1 Margin, c2 bTex (0 / 1),
// c3 Diffuse, c4 Reflectivity, c5 bloom_power, c6 bBloom (0 / 1),
// c20.. constants.

float4x4 World;
float4x4 WVProj;
float4x4 LightVProj;
float4 Ambient = {0.2, 0.2, 0.2, 1};
float4 vLightDir = {-0.408248, 0.816497, -0.408248, 0};
float4 LightColor = {0, 0, 0, 0.5};
float Margin = 0.001;
float4 Diffuse = {1, 1, 1, 1};
float Reflectivity;
float bloom_power = 1;
bool bBloom;
bool bTex = true;
float g_fTime;
float uv_offset_u;
float uv_offset_v;
texture ShadowTex;
texture Tex1;
texture Tex2;
texture Tex3;
texture g_txScene;

sampler MaterialSampler = sampler_state
{
    Texture = <Tex1>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = LINEAR;
    AddressU = WRAP;
    AddressV = WRAP;
};

sampler ShadowSampler = sampler_state
{
    Texture = <ShadowTex>;
    MinFilter = POINT;
    MagFilter = POINT;
    MipFilter = NONE;
    AddressU = CLAMP;
    AddressV = CLAMP;
};

sampler TargetSampler1 = sampler_state
{
    Texture = <Tex1>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = NONE;
    AddressU = CLAMP;
    AddressV = CLAMP;
};

sampler TargetSampler2 = sampler_state
{
    Texture = <Tex2>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = NONE;
    AddressU = CLAMP;
    AddressV = CLAMP;
};

sampler TargetSampler3 = sampler_state
{
    Texture = <Tex3>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = NONE;
    AddressU = CLAMP;
    AddressV = CLAMP;
};

technique ShadowMapTexZ_Technique
{
    pass P0
    {
        ZEnable = TRUE;
        ZWriteEnable = TRUE;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        VertexShaderConstantF[0] = <World>;
        VertexShaderConstantF[8] = <LightVProj>;
        VertexShader = asm
        {
            vs_2_0
            dcl_position v0
            m4x4 r0, v0, c0
            m4x4 r1, r0, c8
            mov oPos, r1
            mov oT0, r1
        };
        PixelShader = asm
        {
            ps_2_0
            dcl t0
            rcp r0.w, t0.w
            mul r0, t0.z, r0.w
            mov oC0, r0
        };
    }
}

// The scene passes share one vertex shader: oD0 lit colour, oD1 vertex
// colour, oT0 uv, oT1 light clip position, oT2 world normal, oT3 clip position.
technique ShadowMapTechnique
{
    pass P0
    {
        ZEnable = TRUE;
        ZWriteEnable = TRUE;
        VertexShaderConstantF[0] = <World>;
        VertexShaderConstantF[4] = <WVProj>;
        VertexShaderConstantF[8] = <LightVProj>;
        VertexShaderConstantF[12] = <vLightDir>;
        VertexShaderConstantF[13] = <Ambient>;
        VertexShaderConstantF[14] = <uv_offset_u>;
        VertexShaderConstantF[15] = <uv_offset_v>;
        VertexShader = asm
        {
            vs_2_0
            def c16, 0, 0, 0, 0
            dcl_position v0
            dcl_normal v1
            dcl_color v2
            dcl_texcoord v3
            m4x4 r0, v0, c0
            m4x4 r1, r0, c4
            mov oPos, r1
            mov oT3, r1
            m4x4 oT1, r0, c8
            m3x3 r2.xyz, v1, c0
            nrm r3.xyz, r2
            mov oT2.xyz, r3
            dp3 r4.x, r3, c12
            max r4.x, r4.x, c16.x
            add r4, r4.x, c13
            mul r5, v2, r4
            mov r5.w, v2.w
            mov oD0, r5
            mov oD1, v2
            add oT0.x, v3.x, c14.x
            add oT0.y, v3.y, c15.x
        };
        PixelShaderConstantF[0] = <LightColor>;
        PixelShaderConstantF[1] = <Margin>;
        PixelShaderConstantF[2] = <bTex>;
        Sampler[0] = (MaterialSampler);
        Sampler[1] = (ShadowSampler);
        PixelShader = asm
        {
            ps_2_0
            def c20, 0.5, -0.5, 1, 0
            dcl v0
            dcl t0.xy
            dcl t1
            dcl_2d s0
            dcl_2d s1
            texld r0, t0, s0
            lrp r0, c2.x, r0, c20.z          // bTex: texture or white
            mul r0, r0, v0
            rcp r1.w, t1.w
            mul r1.xyz, t1, r1.w             // light space
            mov r2, c20.w
            mad r2.xy, r1, c20, c20.x        // its shadow map position
            texld r3, r2, s1
            add r4.x, r1.z, -c1.x
            add r4.x, r3.x, -r4.x            // >= 0: nothing nearer to the light
            lrp r5.xyz, c0.w, c0, r0
            cmp r0.xyz, r4.x, r0, r5
            mov oC0, r0
        };
    }
}

technique ReflectionModokiTechnique
{
    pass P0
    {
        ZEnable = TRUE;
        ZWriteEnable = TRUE;
        AlphaBlendEnable = FALSE;
        VertexShaderConstantF[0] = <World>;
        VertexShaderConstantF[4] = <WVProj>;
        VertexShaderConstantF[8] = <LightVProj>;
        VertexShaderConstantF[12] = <vLightDir>;
        VertexShaderConstantF[13] = <Ambient>;
        VertexShaderConstantF[14] = <uv_offset_u>;
        VertexShaderConstantF[15] = <uv_offset_v>;
        VertexShader = asm
        {
            vs_2_0
            def c16, 0, 0, 0, 0
            dcl_position v0
            dcl_normal v1
            dcl_color v2
            dcl_texcoord v3
            m4x4 r0, v0, c0
            m4x4 r1, r0, c4
            mov oPos, r1
            mov oT3, r1
            m4x4 oT1, r0, c8
            m3x3 r2.xyz, v1, c0
            nrm r3.xyz, r2
            mov oT2.xyz, r3
            dp3 r4.x, r3, c12
            max r4.x, r4.x, c16.x
            add r4, r4.x, c13
            mul r5, v2, r4
            mov r5.w, v2.w
            mov oD0, r5
            mov oD1, v2
            add oT0.x, v3.x, c14.x
            add oT0.y, v3.y, c15.x
        };
        PixelShaderConstantF[2] = <bTex>;
        PixelShaderConstantF[3] = <Diffuse>;
        PixelShaderConstantF[4] = <Reflectivity>;
        Sampler[0] = (MaterialSampler);
        PixelShader = asm
        {
            ps_2_0
            def c20, 0.5, 0, 1, 0
            def c21, 0.55, 0.65, 0.8, 1      // sky
            def c22, 0.3, 0.25, 0.2, 1       // ground
            dcl v0
            dcl t0.xy
            dcl t2.xyz
            dcl_2d s0
            texld r0, t0, s0
            lrp r0, c2.x, r0, c20.z
            mul r0, r0, v0
            nrm r1.xyz, t2
            mad r1.x, r1.y, c20.x, c20.x
            lrp r2, r1.x, c21, c22
            mul r2, r2, c3
            lrp r3, c4.x, r2, r0
            mov r3.w, c20.z
            mov oC0, r3
        };
    }
}

technique DepthOfFieldTexTechnique
{
    pass P0
    {
        ZEnable = TRUE;
        ZWriteEnable = TRUE;
        AlphaBlendEnable = FALSE;
        VertexShaderConstantF[0] = <World>;
        VertexShaderConstantF[4] = <WVProj>;
        VertexShaderConstantF[8] = <LightVProj>;
        VertexShaderConstantF[12] = <vLightDir>;
        VertexShaderConstantF[13] = <Ambient>;
        VertexShaderConstantF[14] = <uv_offset_u>;
        VertexShaderConstantF[15] = <uv_offset_v>;
        VertexShader = asm
        {
            vs_2_0
            def c16, 0, 0, 0, 0
            dcl_position v0
            dcl_normal v1
            dcl_color v2
            dcl_texcoord v3
            m4x4 r0, v0, c0
            m4x4 r1, r0, c4
            mov oPos, r1
            mov oT3, r1
            m4x4 oT1, r0, c8
            m3x3 r2.xyz, v1, c0
            nrm r3.xyz, r2
            mov oT2.xyz, r3
            dp3 r4.x, r3, c12
            max r4.x, r4.x, c16.x
            add r4, r4.x, c13
            mul r5, v2, r4
            mov r5.w, v2.w
            mov oD0, r5
            mov oD1, v2
            add oT0.x, v3.x, c14.x
            add oT0.y, v3.y, c15.x
        };
        PixelShaderConstantF[2] = <bTex>;
        Sampler[0] = (MaterialSampler);
        PixelShader = asm
        {
            ps_2_0
            def c20, 1, 0.005, -50, 0        // white, 1 / range, -focus
            dcl v0
            dcl t0.xy
            dcl t3
            dcl_2d s0
            texld r0, t0, s0
            lrp r0, c2.x, r0, c20.x
            mul r0, r0, v0
            add r1.x, t3.w, c20.z
            mul_sat r1.x, r1.x, c20.y
            mov r0.w, r1.x
            mov oC0, r0
        };
    }
}

technique BloomPolyTechnique
{
    pass P0
    {
        ZEnable = TRUE;
        ZWriteEnable = FALSE;
        AlphaBlendEnable = FALSE;
        VertexShaderConstantF[0] = <World>;
        VertexShaderConstantF[4] = <WVProj>;
        VertexShaderConstantF[8] = <LightVProj>;
        VertexShaderConstantF[12] = <vLightDir>;
        VertexShaderConstantF[13] = <Ambient>;
        VertexShaderConstantF[14] = <uv_offset_u>;
        VertexShaderConstantF[15] = <uv_offset_v>;
        VertexShader = asm
        {
            vs_2_0
            def c16, 0, 0, 0, 0
            dcl_position v0
            dcl_normal v1
            dcl_color v2
            dcl_texcoord v3
            m4x4 r0, v0, c0
            m4x4 r1, r0, c4
            mov oPos, r1
            mov oT3, r1
            m4x4 oT1, r0, c8
            m3x3 r2.xyz, v1, c0
            nrm r3.xyz, r2
            mov oT2.xyz, r3
            dp3 r4.x, r3, c12
            max r4.x, r4.x, c16.x
            add r4, r4.x, c13
            mul r5, v2, r4
            mov r5.w, v2.w
            mov oD0, r5
            mov oD1, v2
            add oT0.x, v3.x, c14.x
            add oT0.y, v3.y, c15.x
        };
        PixelShaderConstantF[2] = <bTex>;
        Sampler[0] = (MaterialSampler);
        PixelShader = asm
        {
            ps_2_0
            def c20, 1, 0, 0, 0
            dcl v1
            dcl t0.xy
            dcl_2d s0
            texld r0, t0, s0
            lrp r0, c2.x, r0, c20.x
            mul r0, r0, v1
            mov oC0, r0
        };
    }
}

technique BloomTexTechnique
{
    pass P0
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = FALSE;
        VertexShader = NULL;
        Sampler[0] = (TargetSampler1);
        PixelShader = asm
        {
            ps_2_0
            def c20, 0.25, 0, 0, 0
            def c21, 0.001953125, 0.001953125, 0, 0
            def c22, -0.001953125, 0.001953125, 0, 0
            def c23, 0.001953125, -0.001953125, 0, 0
            def c24, -0.001953125, -0.001953125, 0, 0
            dcl t0
            dcl_2d s0
            add r0, t0, c21
            add r1, t0, c22
            add r2, t0, c23
            add r3, t0, c24
            texld r0, r0, s0
            texld r1, r1, s0
            texld r2, r2, s0
            texld r3, r3, s0
            add r0, r0, r1
            add r0, r0, r2
            add r0, r0, r3
            mul r0, r0, c20.x
            mov oC0, r0
        };
    }
}

technique BlendTechnique
{
    pass P0
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = FALSE;
        VertexShader = NULL;
        PixelShaderConstantF[5] = <bloom_power>;
        PixelShaderConstantF[6] = <bBloom>;
        Sampler[0] = (TargetSampler1);
        Sampler[1] = (TargetSampler2);
        Sampler[2] = (TargetSampler3);
        PixelShader = asm
        {
            ps_2_0
            def c20, 0.25, 0, 1, 0
            def c21, 0.001953125, 0.001953125, 0, 0
            def c22, -0.001953125, 0.001953125, 0, 0
            def c23, 0.001953125, -0.001953125, 0, 0
            def c24, -0.001953125, -0.001953125, 0, 0
            def c25, 0.125, 0.0625, 0.03125, 0.0208333333   // 1 / 8, 16, 32, 48
            def c26, 0, 0.25, 0.5, 0.75                      // the copies' left edges
            dcl t0
            dcl_2d s0
            dcl_2d s1
            dcl_2d s2
            add r0, t0, c21                  // Tex1 blurred
            add r1, t0, c22
            add r2, t0, c23
            add r3, t0, c24
            texld r0, r0, s0
            texld r1, r1, s0
            texld r2, r2, s0
            texld r3, r3, s0
            add r0, r0, r1
            add r0, r0, r2
            add r0, r0, r3
            mul r0, r0, c20.x
            texld r4, t0, s0                 // its blur factor
            texld r5, t0, s1                 // the sharp scene
            lrp r6, r4.w, r0, r5
            mov r7, c20.y                    // the four copies of the glow
            mad r7.x, t0.x, c25.x, c26.x
            mul r7.y, t0.y, c25.x
            mov r8, c20.y
            mad r8.x, t0.x, c25.y, c26.y
            mul r8.y, t0.y, c25.y
            mov r9, c20.y
            mad r9.x, t0.x, c25.z, c26.z
            mul r9.y, t0.y, c25.z
            mov r10, c20.y
            mad r10.x, t0.x, c25.w, c26.w
            mul r10.y, t0.y, c25.w
            texld r7, r7, s2
            texld r8, r8, s2
            texld r9, r9, s2
            texld r10, r10, s2
            add r7, r7, r8
            add r7, r7, r9
            add r7, r7, r10
            mul r11.x, c5.x, c6.x
            mad r6.xyz, r7, r11.x, r6
            mov r6.w, c20.z
            mov oC0, r6
        };
    }
}
