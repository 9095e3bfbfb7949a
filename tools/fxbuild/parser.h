// Effect source -> Effect. The accepted subset of the effect language:
//   parameters   [row_major|column_major] bool|int|float[N[xM]] Name[[count]] [= initializer];
//                initializers: 1.0, true, {..}, float4(..), nested for arrays and matrices
//                texture|texture1D|texture2D|texture3D|textureCUBE Name;
//                sampler[1D|2D|3D|CUBE] Name [= sampler_state { Texture = <T>; AddressU.. = WRAP..;
//                                                 Min/Mag/MipFilter = LINEAR..; BorderColor = n; }];
//   techniques   technique Name { pass Name { state; ... } ... }
//   pass states  VertexShader = asm { vs_... } | NULL;  PixelShader = asm { ps_... } | NULL;
//                Vertex/PixelShaderConstantF|B|I[n] = <P>;  Sampler[n] = (S);
//                ZEnable ZWriteEnable ZFunc AlphaTestEnable AlphaFunc AlphaRef AlphaBlendEnable
//                SrcBlend DestBlend BlendOp CullMode FillMode = TRUE/FALSE, D3D names, numbers
//   // and /* */ comments. Everything else (functions, compile, semantics,
//   annotations, strings, structs, preprocessor lines) is refused.
#pragma once

#include <string>

#include "fxbuild/effect.h"

namespace fxbuild {

struct ParseResult {
  bool ok = false;
  Effect effect;           // when ok
  Diagnostic diagnostic;   // the first refused construct otherwise
};

// Parses a whole effect source. References (<P>, (S)) must name parameters
// declared earlier, with a type the state accepts.
ParseResult EffectParse(const std::string& source);

}  // namespace fxbuild
