float4x4 M;
row_major float4x3 R[2];
float4 C = float4(1, 0.5, 0.25, 1);
bool B = true;
int2 I = {1, 2};
float op[3] = {1, 2, 3};
texture T;
sampler2D S = sampler_state { Texture = <T>; MinFilter = LINEAR; AddressU = CLAMP; };
technique A {
  pass P {
    CullMode = NONE; ZEnable = FALSE; AlphaRef = 0x80; SrcBlend = SRCALPHA;
    VertexShaderConstantF[0] = <M>;
    VertexShaderConstantF[4] = <R>;
    VertexShaderConstantB[0] = <B>;
    VertexShaderConstantI[0] = <I>;
    VertexShader = asm { vs_2_0
      def c20, 1, 0, 0, 1 // }
    };
    PixelShaderConstantF[0] = <op>;
    Sampler[0] = (S);
    PixelShader = asm { ps_2_0 };
  }
  pass Q { VertexShader = NULL; PixelShader = NULL; }
}
