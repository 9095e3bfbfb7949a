// HLSL_3D.fx: the passes of the shader frame.
//
//   ShadowMapTexZ_Technique    1 - (depth seen from the light) / 1000 into R, the
//                              light's depth being the w of LightVProj (its view
//                              distance); the cleared 0 is the farthest. ShadowTex
//                              is not read, so drawing into the shadow map is safe;
//                              Tex1 is, for the material's cut
//   ShadowMapTechnique         Tex1 x vertex colour x (Ambient + max(N . vLightDir, 0));
//                              where ShadowTex holds a surface nearer to the light
//                              by more than Margin (in thousandths of its far plane,
//                              so 0.001 is one unit), the colour goes to
//                              LightColor.rgb by LightColor.a
//   ReflectionModokiTechnique  the lit colour mixed by Reflectivity with the scene
//                              mirrored top to bottom (Tex2 read at the pixel's screen
//                              position with v flipped, bent by the normal's x), tinted
//                              by Diffuse. Tex2 is a copy of the target being drawn
//                              into, never that target
//   DepthOfFieldTexTechnique   the lit colour, alpha = the blur factor
//                              saturate((view depth - 50) / 200); reads Tex1 only
//                              for the material's cut
//   BloomPolyTechnique         Tex1 x vertex colour, unlit (the glowing materials),
//                              depth-tested against the depth the depth of field left
//   BloomTexTechnique          Tex1 around the pixel's position weighed by a tent
//                              reaching bloom_cell (the size of one pixel of the
//                              copy drawn, in texture coordinates) each way, over
//                              8 x 8 taps in four passes added up by blending
//                              (screen quad; the 1/8 copy sees every texel)
//   BloomTexTechnique_Coarse   the coarse copies' (1/32, 1/48) kind: Tex1 about
//                              the point half a copy pixel past the pixel's
//                              position, weighed by a trapezoid reaching one and a
//                              half copy pixels each way, over 10 x 10 taps in
//                              five passes added up by blending
//   BlendTechnique             lerp(Tex2, Tex2 blurred over 9 taps 2 to 3 texels
//                              apart, Tex1.a) + bBloom x bloom_power x the four
//                              down-scaled copies in Tex3 (copy k in u 0.25 k ..
//                              0.25 k + 1/d, v 0 .. 1/d, d = 8, 16, 32, 48), each
//                              read once where its pass wrote this position, or
//                              past the places a copy wrote at the nearest one
//   BlendTechnique_NoBloom     BlendTechnique without the copies, for frames
//                              without bloom: it reads no Tex3
// Each technique that draws the render lists' models (all but the copies and
// the blends) has a twin, "<name>_Bone", for HLSL models: the same pass, whose
// vertex shader first skins the vertex as Bone.fx does (its place and
// normal blended between bones i0 and i1 of matWorld, first + (second -
// first) x (1 - w), the first as 0 where w is not above 0, in the model's
// space) and then places it as the plain one does; the pixel shader is the
// same one.
// bTex chooses between Tex1 x colour and colour alone.
// Every scene pass (all but the copies and the blends) cuts a material the
// way the fixed-function alpha test would: a pixel whose alpha (Tex1's, or 1
// without bTex, x the vertex colour's) is below AlphaCut writes neither
// colour nor depth, in any target. AlphaCut is the material's reference as a fraction
// of 255, half a step low so that an alpha equal to it is kept; negative
// for a material without alpha test. The passes write other values than
// that alpha (the blur factor, the light's depth, an opaque reflection), so
// the library keeps the fixed-function alpha test off while it draws
// through them.
// The scene passes read Tex1 on stage 2, ShadowTex on stage 3 and Tex2 on
// stage 4, so the stages the material drawing sets itself (0 the texture,
// 1 the toon ramp) are not read; the screen passes read Tex1, Tex2, Tex3 on
// stages 0, 1, 2. Texel offsets are for the 1024-texel targets. g_txScene
// and g_fTime are kept for the caller and unused.
//
// Vertex shader registers: c0..c3 World, c4..c7 WVProj, c8..c11 LightVProj
// (one column each), c12 vLightDir, c13 Ambient, c14 uv_offset_u,
// c15 uv_offset_v, c16 and c17 constants, c20..c147 matWorld[32] (the
// skinning twins). Scene vertices: POSITION, NORMAL, COLOR0, TEXCOORD0, and
// for the twins BLENDWEIGHT w and BLENDINDICES (i0, i1, -, -); the shader
// gives oD0 the lit colour, oD1 the vertex colour, oT0 the texture position,
// oT1 the light's clip position, oT2 the world normal, oT3 the clip
// position. The shadow map's shader gives only oT0, oT1 and the
// vertex colour in oD0.
// Pixel shader registers: c0 LightColor, c1 Margin, c2 bTex (0 / 1),
// c3 Diffuse, c4 Reflectivity, c5 bloom_power, c6 bBloom (0 / 1),
// c7 AlphaCut, c8 bloom_cell, c9 the pass's bloom_rows<n> or
// bloom_coarse_rows<n>, c20.. constants.

float4x4 World;
float4x4 WVProj;
float4x4 LightVProj;
float4x4 matWorld[32];
float4 Ambient = {0.2, 0.2, 0.2, 1};
float4 vLightDir = {-0.408248, 0.816497, -0.408248, 0};
float4 LightColor = {0, 0, 0, 0.2};
float Margin = 0.001;
float4 Diffuse = {1, 1, 1, 1};
float AlphaCut = -1;
float Reflectivity;
float bloom_power = 1;
bool bBloom;
// The glow's width and height that one pixel of the bloom copy being drawn
// covers, in texture coordinates (its divisor / the target's size); the
// frame sets it for each copy.
float4 bloom_cell = {0.0078125, 0.0078125, 0, 0};
// The rows of the copies' taps that each of BloomTexTechnique's passes draws.
float4 bloom_rows0 = {-0.875, 0.875, 0.0078125, 0};
float4 bloom_rows1 = {-0.625, 0.625, 0.0234375, 0};
float4 bloom_rows2 = {-0.375, 0.375, 0.0390625, 0};
float4 bloom_rows3 = {-0.125, 0.125, 0.0546875, 0};
// The rows of the coarse copies' taps that each pass of
// BloomTexTechnique_Coarse draws, in copy pixels past the pixel's position,
// with their weights.
float4 bloom_coarse_rows0 = {-0.625, -0.375, 0.0625, 0.078125};
float4 bloom_coarse_rows1 = {-0.125, 0.125, 0.109375, 0.125};
float4 bloom_coarse_rows2 = {0.375, 0.625, 0.125, 0.125};
float4 bloom_coarse_rows3 = {0.875, 1.125, 0.125, 0.109375};
float4 bloom_coarse_rows4 = {1.375, 1.625, 0.078125, 0.0625};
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

// The camera's placement of the scene passes: the lit colour in oD0, the
// vertex colour in oD1, the texture position, the light's clip position,
// the world normal and the clip position.
VertexShader SceneVS = asm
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

// The same, for a vertex skinned as Bone.fx skins it: its place and normal
// blended between bones i0 and i1 of matWorld in the model's space, then
// placed by World.
VertexShader SkinnedSceneVS = asm
{
    vs_2_0
    def c16, 0, 0, 0, 0
    def c17, 4, 1, 0, 0
    dcl_position v0
    dcl_normal v1
    dcl_color v2
    dcl_texcoord v3
    dcl_blendweight v4
    dcl_blendindices v5
    mul r0.xy, v5.xy, c17.x          // first register of each bone: 20 + index * 4
    mova a0.x, r0.x
    m4x4 r6, v0, c[a0.x + 20]
    m3x3 r8.xyz, v1, c[a0.x + 20]
    mova a0.x, r0.y
    m4x4 r7, v0, c[a0.x + 20]
    m3x3 r9.xyz, v1, c[a0.x + 20]
    slt r0.z, c17.z, v4.x            // the first as 0 where w is not above 0
    add r0.w, c17.y, -v4.x
    mul r6, r6, r0.z
    mul r8.xyz, r8, r0.z
    add r7, r7, -r6
    mad r6, r7, r0.w, r6             // first + (second - first) * (1 - w)
    add r9.xyz, r9, -r8
    mad r8.xyz, r9, r0.w, r8
    m4x4 r0, r6, c0
    m4x4 r1, r0, c4
    mov oPos, r1
    mov oT3, r1
    m4x4 oT1, r0, c8
    m3x3 r2.xyz, r8, c0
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

// The light's placement of the shadow map: the light's clip position in
// oPos and oT1, the vertex colour, the texture position.
VertexShader LightVS = asm
{
    vs_2_0
    dcl_position v0
    dcl_color v2
    dcl_texcoord v3
    m4x4 r0, v0, c0
    m4x4 r1, r0, c8
    mov oPos, r1
    mov oT1, r1
    mov oD0, v2
    add oT0.x, v3.x, c14.x
    add oT0.y, v3.y, c15.x
};

// The same, skinned.
VertexShader SkinnedLightVS = asm
{
    vs_2_0
    def c17, 4, 1, 0, 0
    dcl_position v0
    dcl_color v2
    dcl_texcoord v3
    dcl_blendweight v4
    dcl_blendindices v5
    mul r0.xy, v5.xy, c17.x
    mova a0.x, r0.x
    m4x4 r6, v0, c[a0.x + 20]
    mova a0.x, r0.y
    m4x4 r7, v0, c[a0.x + 20]
    slt r0.z, c17.z, v4.x
    add r0.w, c17.y, -v4.x
    mul r6, r6, r0.z
    add r7, r7, -r6
    mad r6, r7, r0.w, r6
    m4x4 r0, r6, c0
    m4x4 r1, r0, c8
    mov oPos, r1
    mov oT1, r1
    mov oD0, v2
    add oT0.x, v3.x, c14.x
    add oT0.y, v3.y, c15.x
};

PixelShader ShadowDepthPS = asm
{
    ps_2_0
    def c20, 1, -0.001, 0, 0         // 1, -1 / the light's far plane
    dcl v0
    dcl t0.xy
    dcl t1
    dcl_2d s2
    texld r1, t0, s2
    lrp r1, c2.x, r1, c20.x
    mul r1.w, r1.w, v0.w             // the material's alpha
    add r1, r1.w, -c7.x
    texkill r1                       // the material's cut casts no shadow
    mad r0, t1.w, c20.y, c20.x
    mov r0.w, c20.x
    mov oC0, r0
};

PixelShader ShadowedScenePS = asm
{
    ps_2_0
    def c20, 0.5, -0.5, 1, 0
    def c21, -0.001, 0, 0, 0         // -1 / the light's far plane
    dcl v0
    dcl t0.xy
    dcl t1
    dcl_2d s2
    dcl_2d s3
    texld r0, t0, s2
    lrp r0, c2.x, r0, c20.z          // bTex: texture or white
    mul r0, r0, v0
    add r6, r0.w, -c7.x
    texkill r6                       // the material's cut
    rcp r1.w, t1.w
    mul r1.xyz, t1, r1.w             // the light's view, -1..1
    mov r2, c20.w
    mad r2.xy, r1, c20, c20.x        // its place in the shadow map
    texld r3, r2, s3                 // 1 - depth / far of the nearest surface there
    mad r4.x, t1.w, c21.x, c20.z     // 1 - depth / far of this pixel
    add r4.x, r4.x, c1.x
    add r4.x, r4.x, -r3.x            // < 0: a surface nearer to the light by more than Margin
    lrp r5.xyz, c0.w, c0, r0
    cmp r0.xyz, r4.x, r0, r5
    mov oC0, r0
};

PixelShader ReflectionPS = asm
{
    ps_2_0
    def c20, 0.5, 1, 0, 0.05         // 1/2, 1, 0, the bend by the normal
    dcl v0
    dcl t0.xy
    dcl t2.xyz
    dcl t3
    dcl_2d s2
    dcl_2d s4
    texld r0, t0, s2
    lrp r0, c2.x, r0, c20.y
    mul r0, r0, v0                   // the lit colour
    add r5, r0.w, -c7.x
    texkill r5                       // the material's cut
    rcp r1.w, t3.w
    mul r1.xyz, t3, r1.w             // the screen position, -1..1
    mad r1.xy, r1, c20.x, c20.x      // u, and v mirrored: (y + 1) / 2
    nrm r2.xyz, t2
    mad r1.x, r2.x, c20.w, r1.x
    mov r1.zw, c20.z
    texld r3, r1, s4                 // the scene there
    mul r3, r3, c3
    lrp r4, c4.x, r3, r0
    mov r4.w, c20.y
    mov oC0, r4
};

PixelShader DepthOfFieldPS = asm
{
    ps_2_0
    def c20, 0.005, -50, 1, 0        // 1 / the blur's range, minus the focus distance, 1
    dcl v0
    dcl t0.xy
    dcl t3
    dcl_2d s2
    texld r2, t0, s2
    lrp r2, c2.x, r2, c20.z
    mul r2.w, r2.w, v0.w             // the material's alpha
    add r2, r2.w, -c7.x
    texkill r2                       // the material's cut keeps what is behind it, sharp or not
    mov r0, v0
    add r1.x, t3.w, c20.y
    mul_sat r0.w, r1.x, c20.x
    mov oC0, r0
};

PixelShader GlowPS = asm
{
    ps_2_0
    def c20, 1, 0, 0, 0
    dcl v1
    dcl t0.xy
    dcl_2d s2
    texld r0, t0, s2
    lrp r0, c2.x, r0, c20.x
    mul r0, r0, v1
    add r1, r0.w, -c7.x
    texkill r1                       // the material's cut
    mov oC0, r0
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
        VertexShaderConstantF[14] = <uv_offset_u>;
        VertexShaderConstantF[15] = <uv_offset_v>;
        VertexShader = (LightVS);
        PixelShaderConstantF[2] = <bTex>;
        PixelShaderConstantF[7] = <AlphaCut>;
        Sampler[2] = (MaterialSampler);
        PixelShader = (ShadowDepthPS);
    }
}

technique ShadowMapTexZ_Technique_Bone
{
    pass P0
    {
        ZEnable = TRUE;
        ZWriteEnable = TRUE;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        VertexShaderConstantF[0] = <World>;
        VertexShaderConstantF[8] = <LightVProj>;
        VertexShaderConstantF[14] = <uv_offset_u>;
        VertexShaderConstantF[15] = <uv_offset_v>;
        VertexShaderConstantF[20] = <matWorld>;
        VertexShader = (SkinnedLightVS);
        PixelShaderConstantF[2] = <bTex>;
        PixelShaderConstantF[7] = <AlphaCut>;
        Sampler[2] = (MaterialSampler);
        PixelShader = (ShadowDepthPS);
    }
}

technique ShadowMapTechnique
{
    pass P0
    {
        ZEnable = TRUE;
        ZWriteEnable = TRUE;
        AlphaTestEnable = FALSE;
        VertexShaderConstantF[0] = <World>;
        VertexShaderConstantF[4] = <WVProj>;
        VertexShaderConstantF[8] = <LightVProj>;
        VertexShaderConstantF[12] = <vLightDir>;
        VertexShaderConstantF[13] = <Ambient>;
        VertexShaderConstantF[14] = <uv_offset_u>;
        VertexShaderConstantF[15] = <uv_offset_v>;
        VertexShader = (SceneVS);
        PixelShaderConstantF[0] = <LightColor>;
        PixelShaderConstantF[1] = <Margin>;
        PixelShaderConstantF[2] = <bTex>;
        PixelShaderConstantF[7] = <AlphaCut>;
        Sampler[2] = (MaterialSampler);
        Sampler[3] = (ShadowSampler);
        PixelShader = (ShadowedScenePS);
    }
}

technique ShadowMapTechnique_Bone
{
    pass P0
    {
        ZEnable = TRUE;
        ZWriteEnable = TRUE;
        AlphaTestEnable = FALSE;
        VertexShaderConstantF[0] = <World>;
        VertexShaderConstantF[4] = <WVProj>;
        VertexShaderConstantF[8] = <LightVProj>;
        VertexShaderConstantF[12] = <vLightDir>;
        VertexShaderConstantF[13] = <Ambient>;
        VertexShaderConstantF[14] = <uv_offset_u>;
        VertexShaderConstantF[15] = <uv_offset_v>;
        VertexShaderConstantF[20] = <matWorld>;
        VertexShader = (SkinnedSceneVS);
        PixelShaderConstantF[0] = <LightColor>;
        PixelShaderConstantF[1] = <Margin>;
        PixelShaderConstantF[2] = <bTex>;
        PixelShaderConstantF[7] = <AlphaCut>;
        Sampler[2] = (MaterialSampler);
        Sampler[3] = (ShadowSampler);
        PixelShader = (ShadowedScenePS);
    }
}

technique ReflectionModokiTechnique
{
    pass P0
    {
        ZEnable = TRUE;
        ZWriteEnable = TRUE;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        VertexShaderConstantF[0] = <World>;
        VertexShaderConstantF[4] = <WVProj>;
        VertexShaderConstantF[8] = <LightVProj>;
        VertexShaderConstantF[12] = <vLightDir>;
        VertexShaderConstantF[13] = <Ambient>;
        VertexShaderConstantF[14] = <uv_offset_u>;
        VertexShaderConstantF[15] = <uv_offset_v>;
        VertexShader = (SceneVS);
        PixelShaderConstantF[2] = <bTex>;
        PixelShaderConstantF[3] = <Diffuse>;
        PixelShaderConstantF[4] = <Reflectivity>;
        PixelShaderConstantF[7] = <AlphaCut>;
        Sampler[2] = (MaterialSampler);
        Sampler[4] = (TargetSampler2);
        PixelShader = (ReflectionPS);
    }
}

technique ReflectionModokiTechnique_Bone
{
    pass P0
    {
        ZEnable = TRUE;
        ZWriteEnable = TRUE;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        VertexShaderConstantF[0] = <World>;
        VertexShaderConstantF[4] = <WVProj>;
        VertexShaderConstantF[8] = <LightVProj>;
        VertexShaderConstantF[12] = <vLightDir>;
        VertexShaderConstantF[13] = <Ambient>;
        VertexShaderConstantF[14] = <uv_offset_u>;
        VertexShaderConstantF[15] = <uv_offset_v>;
        VertexShaderConstantF[20] = <matWorld>;
        VertexShader = (SkinnedSceneVS);
        PixelShaderConstantF[2] = <bTex>;
        PixelShaderConstantF[3] = <Diffuse>;
        PixelShaderConstantF[4] = <Reflectivity>;
        PixelShaderConstantF[7] = <AlphaCut>;
        Sampler[2] = (MaterialSampler);
        Sampler[4] = (TargetSampler2);
        PixelShader = (ReflectionPS);
    }
}

technique DepthOfFieldTexTechnique
{
    pass P0
    {
        ZEnable = TRUE;
        ZWriteEnable = TRUE;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        VertexShaderConstantF[0] = <World>;
        VertexShaderConstantF[4] = <WVProj>;
        VertexShaderConstantF[8] = <LightVProj>;
        VertexShaderConstantF[12] = <vLightDir>;
        VertexShaderConstantF[13] = <Ambient>;
        VertexShaderConstantF[14] = <uv_offset_u>;
        VertexShaderConstantF[15] = <uv_offset_v>;
        VertexShader = (SceneVS);
        PixelShaderConstantF[2] = <bTex>;
        PixelShaderConstantF[7] = <AlphaCut>;
        Sampler[2] = (MaterialSampler);
        PixelShader = (DepthOfFieldPS);
    }
}

technique DepthOfFieldTexTechnique_Bone
{
    pass P0
    {
        ZEnable = TRUE;
        ZWriteEnable = TRUE;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        VertexShaderConstantF[0] = <World>;
        VertexShaderConstantF[4] = <WVProj>;
        VertexShaderConstantF[8] = <LightVProj>;
        VertexShaderConstantF[12] = <vLightDir>;
        VertexShaderConstantF[13] = <Ambient>;
        VertexShaderConstantF[14] = <uv_offset_u>;
        VertexShaderConstantF[15] = <uv_offset_v>;
        VertexShaderConstantF[20] = <matWorld>;
        VertexShader = (SkinnedSceneVS);
        PixelShaderConstantF[2] = <bTex>;
        PixelShaderConstantF[7] = <AlphaCut>;
        Sampler[2] = (MaterialSampler);
        PixelShader = (DepthOfFieldPS);
    }
}

technique BloomPolyTechnique
{
    pass P0
    {
        ZEnable = TRUE;
        ZWriteEnable = FALSE;
        ZFunc = LESSEQUAL;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        VertexShaderConstantF[0] = <World>;
        VertexShaderConstantF[4] = <WVProj>;
        VertexShaderConstantF[8] = <LightVProj>;
        VertexShaderConstantF[12] = <vLightDir>;
        VertexShaderConstantF[13] = <Ambient>;
        VertexShaderConstantF[14] = <uv_offset_u>;
        VertexShaderConstantF[15] = <uv_offset_v>;
        VertexShader = (SceneVS);
        PixelShaderConstantF[2] = <bTex>;
        PixelShaderConstantF[7] = <AlphaCut>;
        Sampler[2] = (MaterialSampler);
        PixelShader = (GlowPS);
    }
}

technique BloomPolyTechnique_Bone
{
    pass P0
    {
        ZEnable = TRUE;
        ZWriteEnable = FALSE;
        ZFunc = LESSEQUAL;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        VertexShaderConstantF[0] = <World>;
        VertexShaderConstantF[4] = <WVProj>;
        VertexShaderConstantF[8] = <LightVProj>;
        VertexShaderConstantF[12] = <vLightDir>;
        VertexShaderConstantF[13] = <Ambient>;
        VertexShaderConstantF[14] = <uv_offset_u>;
        VertexShaderConstantF[15] = <uv_offset_v>;
        VertexShaderConstantF[20] = <matWorld>;
        VertexShader = (SkinnedSceneVS);
        PixelShaderConstantF[2] = <bTex>;
        PixelShaderConstantF[7] = <AlphaCut>;
        Sampler[2] = (MaterialSampler);
        PixelShader = (GlowPS);
    }
}

// A pixel of a bloom copy stands for the glow at its texture position t0
// (pixel i of a copy n pixels wide reads i / n: Direct3D 9 puts pixel
// centres on whole positions) and weighs the glow around it by a tent
// reaching the copy's next pixels on each side: 8 x 8 taps a quarter of a
// copy pixel apart, at texel edges, each the mean of 2 x 2 texels. Copies
// made so keep the glow's brightness and its centre, however a glowing spot
// falls between their pixels. A pass draws two rows of taps, c9 = (-row,
// +row, row weight / 16, 0) in copy pixels; c8 is bloom_cell.
PixelShader BloomCopyPS = asm
{
    ps_2_0
    def c20, -0.875, -0.625, -0.375, -0.125   // the left four columns, in copy pixels
    def c21, 0.125, 0.375, 0.625, 0.875       // the right four; the tent's weights, outermost first
    def c22, 0, 0, 0, 0
    dcl t0.xy
    dcl_2d s0
    mad r0, c20, c8.x, t0.x                   // the columns' u
    mad r1, c21, c8.x, t0.x
    mad r2.xy, c9, c8.y, t0.y                 // the pass's two rows' v
    mov r3, c22
    mov r3.y, r2.x
    mov r3.x, r0.x
    texld r4, r3, s0
    mul r5, r4, c21.x
    mov r3.x, r0.y
    texld r4, r3, s0
    mad r5, r4, c21.y, r5
    mov r3.x, r0.z
    texld r4, r3, s0
    mad r5, r4, c21.z, r5
    mov r3.x, r0.w
    texld r4, r3, s0
    mad r5, r4, c21.w, r5
    mov r3.x, r1.x
    texld r4, r3, s0
    mad r5, r4, c21.w, r5
    mov r3.x, r1.y
    texld r4, r3, s0
    mad r5, r4, c21.z, r5
    mov r3.x, r1.z
    texld r4, r3, s0
    mad r5, r4, c21.y, r5
    mov r3.x, r1.w
    texld r4, r3, s0
    mad r5, r4, c21.x, r5
    mov r3.y, r2.y
    mov r3.x, r0.x
    texld r4, r3, s0
    mad r5, r4, c21.x, r5
    mov r3.x, r0.y
    texld r4, r3, s0
    mad r5, r4, c21.y, r5
    mov r3.x, r0.z
    texld r4, r3, s0
    mad r5, r4, c21.z, r5
    mov r3.x, r0.w
    texld r4, r3, s0
    mad r5, r4, c21.w, r5
    mov r3.x, r1.x
    texld r4, r3, s0
    mad r5, r4, c21.w, r5
    mov r3.x, r1.y
    texld r4, r3, s0
    mad r5, r4, c21.z, r5
    mov r3.x, r1.z
    texld r4, r3, s0
    mad r5, r4, c21.y, r5
    mov r3.x, r1.w
    texld r4, r3, s0
    mad r5, r4, c21.x, r5
    mul r5, r5, c9.z
    mov oC0, r5
};

// Four passes, a pair of rows of taps each, added up in the copy.
technique BloomTexTechnique
{
    pass P0
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        VertexShader = NULL;
        Sampler[0] = (TargetSampler1);
        PixelShaderConstantF[8] = <bloom_cell>;
        PixelShaderConstantF[9] = <bloom_rows0>;
        PixelShader = (BloomCopyPS);
    }
    pass P1
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = TRUE;
        SrcBlend = ONE;
        DestBlend = ONE;
        BlendOp = ADD;
        AlphaTestEnable = FALSE;
        VertexShader = NULL;
        Sampler[0] = (TargetSampler1);
        PixelShaderConstantF[8] = <bloom_cell>;
        PixelShaderConstantF[9] = <bloom_rows1>;
        PixelShader = (BloomCopyPS);
    }
    pass P2
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = TRUE;
        SrcBlend = ONE;
        DestBlend = ONE;
        BlendOp = ADD;
        AlphaTestEnable = FALSE;
        VertexShader = NULL;
        Sampler[0] = (TargetSampler1);
        PixelShaderConstantF[8] = <bloom_cell>;
        PixelShaderConstantF[9] = <bloom_rows2>;
        PixelShader = (BloomCopyPS);
    }
    pass P3
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = TRUE;
        SrcBlend = ONE;
        DestBlend = ONE;
        BlendOp = ADD;
        AlphaTestEnable = FALSE;
        VertexShader = NULL;
        Sampler[0] = (TargetSampler1);
        PixelShaderConstantF[8] = <bloom_cell>;
        PixelShaderConstantF[9] = <bloom_rows3>;
        PixelShader = (BloomCopyPS);
    }
}

// The coarse copies (1/32 and 1/48), whose pixels span 20 and 30 pixels of a
// 640-pixel window: read back by one bilinear read, a copy made as the finer
// ones are would show the glow as straight slopes between its pixels, whose
// bends move the halo's edge off centre as the glow moves. So a pixel of a
// coarse copy stands for the glow half a copy pixel past its position, and
// weighs it by a trapezoid, flat half a copy pixel each way and down to 0
// one and a half pixels away: the mean of the four tents of BloomCopyPS
// about that point. Read back by one bilinear read, such a copy shows what
// the finer kind shows read back as the mean of four reads about each point,
// whose halo keeps its centre. 10 x 10 taps a quarter of a copy pixel apart,
// at texel edges, weighed in 64ths (4, 5, 7, 8, 8 from the outermost in:
// the trapezoid's, its outermost 64th moved one tap in so that a pass fewer
// draws it); a pass draws two rows of them, c9 = (row, row, the rows'
// weights) in copy pixels past the pixel's position; c8 is bloom_cell.
PixelShader BloomCoarseCopyPS = asm
{
    ps_2_0
    def c20, -0.625, -0.375, -0.125, 0.125   // the columns, in copy pixels
    def c21, 0.375, 0.625, 0.875, 1.125
    def c22, 1.375, 1.625, 0, 0
    def c23, 0.0625, 0.078125, 0.109375, 0.125   // the columns' weights, outermost first
    def c24, 0.125, 0, 0, 0                     // the middle columns' weight
    dcl t0.xy
    dcl_2d s0
    mad r0, c20, c8.x, t0.x                   // the columns' u
    mad r1, c21, c8.x, t0.x
    mad r2, c22, c8.x, t0.x
    mad r6.xy, c9, c8.y, t0.y                 // the pass's two rows' v
    mov r3, c24.y
    mov r3.y, r6.x
    mov r3.x, r0.x
    texld r4, r3, s0
    mul r5, r4, c23.x
    mov r3.x, r0.y
    texld r4, r3, s0
    mad r5, r4, c23.y, r5
    mov r3.x, r0.z
    texld r4, r3, s0
    mad r5, r4, c23.z, r5
    mov r3.x, r0.w
    texld r4, r3, s0
    mad r5, r4, c23.w, r5
    mov r3.x, r1.x
    texld r4, r3, s0
    mad r5, r4, c24.x, r5
    mov r3.x, r1.y
    texld r4, r3, s0
    mad r5, r4, c24.x, r5
    mov r3.x, r1.z
    texld r4, r3, s0
    mad r5, r4, c23.w, r5
    mov r3.x, r1.w
    texld r4, r3, s0
    mad r5, r4, c23.z, r5
    mov r3.x, r2.x
    texld r4, r3, s0
    mad r5, r4, c23.y, r5
    mov r3.x, r2.y
    texld r4, r3, s0
    mad r5, r4, c23.x, r5
    mul r7, r5, c9.z
    mov r3.y, r6.y
    mov r3.x, r0.x
    texld r4, r3, s0
    mul r5, r4, c23.x
    mov r3.x, r0.y
    texld r4, r3, s0
    mad r5, r4, c23.y, r5
    mov r3.x, r0.z
    texld r4, r3, s0
    mad r5, r4, c23.z, r5
    mov r3.x, r0.w
    texld r4, r3, s0
    mad r5, r4, c23.w, r5
    mov r3.x, r1.x
    texld r4, r3, s0
    mad r5, r4, c24.x, r5
    mov r3.x, r1.y
    texld r4, r3, s0
    mad r5, r4, c24.x, r5
    mov r3.x, r1.z
    texld r4, r3, s0
    mad r5, r4, c23.w, r5
    mov r3.x, r1.w
    texld r4, r3, s0
    mad r5, r4, c23.z, r5
    mov r3.x, r2.x
    texld r4, r3, s0
    mad r5, r4, c23.y, r5
    mov r3.x, r2.y
    texld r4, r3, s0
    mad r5, r4, c23.x, r5
    mad r7, r5, c9.w, r7
    mov oC0, r7
};

// The coarse copies: five passes, a pair of rows of taps each, added up in the copy.
technique BloomTexTechnique_Coarse
{
    pass P0
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        VertexShader = NULL;
        Sampler[0] = (TargetSampler1);
        PixelShaderConstantF[8] = <bloom_cell>;
        PixelShaderConstantF[9] = <bloom_coarse_rows0>;
        PixelShader = (BloomCoarseCopyPS);
    }
    pass P1
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = TRUE;
        SrcBlend = ONE;
        DestBlend = ONE;
        BlendOp = ADD;
        AlphaTestEnable = FALSE;
        VertexShader = NULL;
        Sampler[0] = (TargetSampler1);
        PixelShaderConstantF[8] = <bloom_cell>;
        PixelShaderConstantF[9] = <bloom_coarse_rows1>;
        PixelShader = (BloomCoarseCopyPS);
    }
    pass P2
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = TRUE;
        SrcBlend = ONE;
        DestBlend = ONE;
        BlendOp = ADD;
        AlphaTestEnable = FALSE;
        VertexShader = NULL;
        Sampler[0] = (TargetSampler1);
        PixelShaderConstantF[8] = <bloom_cell>;
        PixelShaderConstantF[9] = <bloom_coarse_rows2>;
        PixelShader = (BloomCoarseCopyPS);
    }
    pass P3
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = TRUE;
        SrcBlend = ONE;
        DestBlend = ONE;
        BlendOp = ADD;
        AlphaTestEnable = FALSE;
        VertexShader = NULL;
        Sampler[0] = (TargetSampler1);
        PixelShaderConstantF[8] = <bloom_cell>;
        PixelShaderConstantF[9] = <bloom_coarse_rows3>;
        PixelShader = (BloomCoarseCopyPS);
    }
    pass P4
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = TRUE;
        SrcBlend = ONE;
        DestBlend = ONE;
        BlendOp = ADD;
        AlphaTestEnable = FALSE;
        VertexShader = NULL;
        Sampler[0] = (TargetSampler1);
        PixelShaderConstantF[8] = <bloom_cell>;
        PixelShaderConstantF[9] = <bloom_coarse_rows4>;
        PixelShader = (BloomCoarseCopyPS);
    }
}

// The blend of a frame with bloom: the scene, sharp where the blur factor
// (Tex1.a) is 0 and blurred over 9 taps where it is 1, and the four copies
// of the glow in Tex3 added x bBloom x bloom_power, one bilinear read each
// at the place its copy pass wrote for this position p: pixel i of a fine
// copy holds the glow at i / (the copy's width), so p lies half a texel
// past 0.25 k + p / d; pixel i of a coarse copy holds it half a pixel
// further on, so p lies at 0.25 k + p / d itself. The blend's positions
// (0.01 .. 1) reach past the first or last place some copies hold (a fine
// copy's last, 1 - d / 1024; a coarse copy's first, d / 2048, and the 1/32
// copy's last, 1 - 1 / 64), where a bilinear read would mix in the dark
// texels beside the copy and dim the glow along the picture's edges; so p
// is kept within the places each copy holds first.
technique BlendTechnique
{
    pass P0
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        VertexShader = NULL;
        PixelShaderConstantF[5] = <bloom_power>;
        PixelShaderConstantF[6] = <bBloom>;
        Sampler[0] = (TargetSampler1);
        Sampler[1] = (TargetSampler2);
        Sampler[2] = (TargetSampler3);
        PixelShader = asm
        {
            ps_2_0
            def c20, 0.111111111, 0, 1, 0
            def c21, 0.0029296875, 0, 0, 0                   // 3 texels across
            def c22, 0, 0.0029296875, 0, 0                   // 3 texels down
            def c23, 0.001953125, 0.001953125, 0, 0          // 2 texels each way
            def c24, 0.001953125, -0.001953125, 0, 0
            def c25, 0.125, 0.0625, 0.03125, 0.0208333333   // 1 / 8, 16, 32, 48
            def c26, 0.00048828125, 0.00048828125, 0, 0      // copy k's corner (0.25 k, 0) and for
            def c27, 0.25048828125, 0.00048828125, 0, 0      // the fine copies half a texel
            def c28, 0.5, 0, 0, 0
            def c29, 0.75, 0, 0, 0
            def c30, 0.9921875, 0.984375, 0.015625, 0.0234375   // the last place of 1/8, of 1/16 and 1/32;
                                                                 // the first of 1/32, of 1/48
            dcl t0
            dcl_2d s0
            dcl_2d s1
            dcl_2d s2
            texld r0, t0, s0                 // its blur factor
            texld r1, t0, s1                 // the sharp scene
            add r2, t0, c21
            add r3, t0, -c21
            add r4, t0, c22
            add r5, t0, -c22
            texld r2, r2, s1
            texld r3, r3, s1
            texld r4, r4, s1
            texld r5, r5, s1
            add r6, r1, r2
            add r6, r6, r3
            add r6, r6, r4
            add r6, r6, r5
            add r2, t0, c23
            add r3, t0, -c23
            add r4, t0, c24
            add r5, t0, -c24
            texld r2, r2, s1
            texld r3, r3, s1
            texld r4, r4, s1
            texld r5, r5, s1
            add r6, r6, r2
            add r6, r6, r3
            add r6, r6, r4
            add r6, r6, r5
            mul r6, r6, c20.x                // the scene blurred
            lrp r7, r0.w, r6, r1
            min r2, t0, c30.x                // the place each copy is read at, kept
            min r3, t0, c30.y                // within the places that copy wrote
            max r4, t0, c30.z
            min r4, r4, c30.y
            max r5, t0, c30.w
            mad r2, r2, c25.x, c26           // the copies
            mad r3, r3, c25.y, c27
            mad r4, r4, c25.z, c28
            mad r5, r5, c25.w, c29
            texld r2, r2, s2
            texld r3, r3, s2
            texld r4, r4, s2
            texld r5, r5, s2
            add r8, r2, r3
            add r8, r8, r4
            add r8, r8, r5
            mul r9.x, c5.x, c6.x
            mad r7.xyz, r8, r9.x, r7
            mov r7.w, c20.z
            mov oC0, r7
        };
    }
}

// The blend of a frame without bloom: the scene of BlendTechnique alone,
// which reads no copy (no Tex3). Its shader is BlendTechnique's without the
// copies' lines (one pass each: a second pass over the whole target would
// cost a bloom frame more than the copies do); the effect tests hold the
// two to the same scene.
technique BlendTechnique_NoBloom
{
    pass P0
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        VertexShader = NULL;
        Sampler[0] = (TargetSampler1);
        Sampler[1] = (TargetSampler2);
        PixelShader = asm
        {
            ps_2_0
            def c20, 0.111111111, 0, 1, 0
            def c21, 0.0029296875, 0, 0, 0                   // 3 texels across
            def c22, 0, 0.0029296875, 0, 0                   // 3 texels down
            def c23, 0.001953125, 0.001953125, 0, 0          // 2 texels each way
            def c24, 0.001953125, -0.001953125, 0, 0
            dcl t0
            dcl_2d s0
            dcl_2d s1
            texld r0, t0, s0                 // its blur factor
            texld r1, t0, s1                 // the sharp scene
            add r2, t0, c21
            add r3, t0, -c21
            add r4, t0, c22
            add r5, t0, -c22
            texld r2, r2, s1
            texld r3, r3, s1
            texld r4, r4, s1
            texld r5, r5, s1
            add r6, r1, r2
            add r6, r6, r3
            add r6, r6, r4
            add r6, r6, r5
            add r2, t0, c23
            add r3, t0, -c23
            add r4, t0, c24
            add r5, t0, -c24
            texld r2, r2, s1
            texld r3, r3, s1
            texld r4, r4, s1
            texld r5, r5, s1
            add r6, r6, r2
            add r6, r6, r3
            add r6, r6, r4
            add r6, r6, r5
            mul r6, r6, c20.x                // the scene blurred
            lrp r7, r0.w, r6, r1
            mov r7.w, c20.z
            mov oC0, r7
        };
    }
}
