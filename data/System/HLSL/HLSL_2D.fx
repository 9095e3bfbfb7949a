// HLSL_2D.fx: the screen effects, drawn on a pre-transformed window quad
// (no vertex shader) whose stage-0 texture the caller sets inside the pass.
// Every pass replaces what is beneath it: no depth test, no culling, no
// blending, no alpha test. The quad's top and left edges run through the
// centres of the window's first row and column, so there it reads the
// picture at u or v 0, between its first texel and the one before: the
// picture is clamped (a wrapping read would mix in its opposite edge), and
// every pass writes each pixel it covers whole (no multisample
// antialiasing), or a multisampled back buffer would keep half of those
// pixels' samples as they were. The first technique is the plain picture,
// which a new effect starts with.
//
//   RenderSceneTechnique       the picture as it is
//   RenderMonochromeTechnique  luminance (0.299 R + 0.587 G + 0.114 B)
//   RenderSepiaTechnique       luminance tinted by (1.07, 0.74, 0.43)
//   RenderReverseTechnique     1 - colour
//   RenderShadeTechnique       colours posterised to op[0] steps (4 when op[0] <= 0)
//   RenderMosaicTechnique      cells of op[0] texels of a 1024-texel picture (16 when op[0] <= 0)
//   RenderYuraYuraTechnique    rows shifted by 0.01 * sin(30 v + 100 g_fTime)
// Alpha is the picture's own. op[1] and op[2] are unused.
//
// Pixel shader registers: c0..c2 op (x of each), c3 g_fTime (x), c10.. the
// shaders' constants.

float op[3];
float g_fTime;

// Stage 0, whose picture the caller sets inside the pass.
sampler PictureSampler = sampler_state
{
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = NONE;
    AddressU = CLAMP;
    AddressV = CLAMP;
};

technique RenderSceneTechnique
{
    pass P0
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        MultiSampleAntialias = FALSE;
        VertexShader = NULL;
        Sampler[0] = (PictureSampler);
        PixelShader = asm
        {
            ps_2_0
            dcl t0.xy
            dcl_2d s0
            texld r0, t0, s0
            mov oC0, r0
        };
    }
}

technique RenderMonochromeTechnique
{
    pass P0
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        MultiSampleAntialias = FALSE;
        VertexShader = NULL;
        Sampler[0] = (PictureSampler);
        PixelShader = asm
        {
            ps_2_0
            def c10, 0.299, 0.587, 0.114, 0
            dcl t0.xy
            dcl_2d s0
            texld r0, t0, s0
            dp3 r1, r0, c10
            mov r1.w, r0.w
            mov oC0, r1
        };
    }
}

technique RenderSepiaTechnique
{
    pass P0
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        MultiSampleAntialias = FALSE;
        VertexShader = NULL;
        Sampler[0] = (PictureSampler);
        PixelShader = asm
        {
            ps_2_0
            def c10, 0.299, 0.587, 0.114, 0
            def c11, 1.07, 0.74, 0.43, 1
            dcl t0.xy
            dcl_2d s0
            texld r0, t0, s0
            dp3 r1, r0, c10
            mul_sat r1, r1, c11
            mov r1.w, r0.w
            mov oC0, r1
        };
    }
}

technique RenderReverseTechnique
{
    pass P0
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        MultiSampleAntialias = FALSE;
        VertexShader = NULL;
        Sampler[0] = (PictureSampler);
        PixelShader = asm
        {
            ps_2_0
            def c10, 1, 1, 1, 0
            dcl t0.xy
            dcl_2d s0
            texld r0, t0, s0
            add r1, c10, -r0
            mov r1.w, r0.w
            mov oC0, r1
        };
    }
}

technique RenderShadeTechnique
{
    pass P0
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        MultiSampleAntialias = FALSE;
        VertexShader = NULL;
        Sampler[0] = (PictureSampler);
        PixelShaderConstantF[0] = <op>;
        PixelShader = asm
        {
            ps_2_0
            def c10, 4, 0.5, 0, 0
            dcl t0.xy
            dcl_2d s0
            texld r0, t0, s0
            cmp r1.x, -c0.x, c10.x, c0.x     // steps: op[0], or 4 when op[0] <= 0
            rcp r1.y, r1.x
            mad r2, r0, r1.x, c10.y          // round(colour * steps) / steps
            frc r3, r2
            add r2, r2, -r3
            mul r2, r2, r1.y
            mov r2.w, r0.w
            mov oC0, r2
        };
    }
}

technique RenderMosaicTechnique
{
    pass P0
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        MultiSampleAntialias = FALSE;
        VertexShader = NULL;
        Sampler[0] = (PictureSampler);
        PixelShaderConstantF[0] = <op>;
        PixelShader = asm
        {
            ps_2_0
            def c10, 16, 0.0009765625, 0.5, 0
            dcl t0.xy
            dcl_2d s0
            cmp r1.x, -c0.x, c10.x, c0.x     // cell in texels: op[0], or 16 when op[0] <= 0
            mul r1.x, r1.x, c10.y            // in texture coordinates
            rcp r1.y, r1.x
            mov r2, c10.w
            mul r2.xy, t0, r1.y
            frc r3.xy, r2
            add r2.xy, r2, -r3               // the cell
            add r2.xy, r2, c10.z             // its centre
            mul r2.xy, r2, r1.x
            texld r0, r2, s0
            mov oC0, r0
        };
    }
}

technique RenderYuraYuraTechnique
{
    pass P0
    {
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        MultiSampleAntialias = FALSE;
        VertexShader = NULL;
        Sampler[0] = (PictureSampler);
        PixelShaderConstantF[3] = <g_fTime>;
        PixelShader = asm
        {
            ps_2_0
            def c10, 30, 100, 0.159154943, 0.5          // rows, speed, 1 / 2pi, 1/2
            def c11, 6.28318531, -3.14159265, 1.27323954, -0.405284735  // 2pi, -pi, 4 / pi, -4 / pi^2
            def c12, 0.225, 0.01, 0, 0                  // sine refinement, amplitude
            dcl t0.xy
            dcl_2d s0
            mul r0.x, t0.y, c10.x
            mad r0.x, c3.x, c10.y, r0.x                 // phase
            mad r0.x, r0.x, c10.z, c10.w
            frc r0.x, r0.x
            mad r0.x, r0.x, c11.x, c11.y                // the phase in [-pi, pi)
            abs r1.x, r0.x                              // sine by two parabolas
            mad r1.x, r1.x, c11.w, c11.z
            mul r1.x, r1.x, r0.x
            abs r2.x, r1.x
            mad r2.x, r1.x, r2.x, -r1.x
            mad r1.x, r2.x, c12.x, r1.x
            mov r3, c12.z
            mov r3.xy, t0
            mad r3.x, r1.x, c12.y, r3.x
            texld r0, r3, s0
            mov oC0, r0
        };
    }
}
