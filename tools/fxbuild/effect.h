// The effect as the source describes it, between the parser and the binary
// writer: parameters with their default values, techniques, passes and their
// states. Plain data; shaders are still assembly text here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fxbuild {

// D3DXPARAMETER_TYPE values, as the binary stores them.
enum class ValueType : uint32_t {
  kBool = 1,
  kInt = 2,
  kFloat = 3,
  kTexture = 5,
  kTexture1D = 6,
  kTexture2D = 7,
  kTexture3D = 8,
  kTextureCube = 9,
  kSampler = 10,
  kSampler1D = 11,
  kSampler2D = 12,
  kSampler3D = 13,
  kSamplerCube = 14,
  kPixelShader = 15,
  kVertexShader = 16,
};

// D3DXPARAMETER_CLASS values.
enum class ValueClass : uint32_t {
  kScalar = 0,
  kVector = 1,
  kMatrixRows = 2,
  kMatrixColumns = 3,
  kObject = 4,
};

struct Type {
  ValueType type = ValueType::kFloat;
  ValueClass cls = ValueClass::kScalar;
  uint32_t rows = 1;
  uint32_t columns = 1;
  uint32_t elements = 0;  // 0: not an array

  bool Numeric() const { return cls != ValueClass::kObject; }
  bool Matrix() const { return cls == ValueClass::kMatrixRows || cls == ValueClass::kMatrixColumns; }
  bool Texture() const { return type >= ValueType::kTexture && type <= ValueType::kTextureCube; }
  bool Sampler() const { return type >= ValueType::kSampler && type <= ValueType::kSamplerCube; }
  uint32_t Count() const { return elements ? elements : 1; }
  // Scalars of one element.
  uint32_t Components() const { return rows * columns; }
};

// The right-hand side of a state assignment.
struct StateValue {
  enum class Kind {
    kNumber,     // an enum name or a number: `number`
    kBool,       // TRUE / FALSE: `number` is 1 / 0
    kShader,     // asm { ... }: `text`, starting on `text_line`
    kNull,       // NULL shader
    kReference,  // <P> or (P): `text` is the parameter name
  };
  Kind kind = Kind::kNumber;
  uint32_t number = 0;
  std::string text;
  int text_line = 0;
  std::vector<uint8_t> code;  // kShader, once assembled: the bytecode
};

// One `Name[index] = value;` of a pass or of a sampler_state block. `op` is
// the effect state's operation number (see state_table.h).
struct State {
  uint32_t op = 0;
  uint32_t index = 0;
  StateValue value;
  int line = 0;
};

struct Parameter {
  std::string name;
  Type type;
  bool row_major = false;        // declared row_major (matrices only)
  std::vector<uint32_t> value;   // numeric defaults, one dword per scalar, row by row
  std::vector<State> sampler;    // the sampler_state block of a sampler
  int line = 0;
};

struct Pass {
  std::string name;
  std::vector<State> states;
  int line = 0;
};

struct Technique {
  std::string name;
  std::vector<Pass> passes;
  int line = 0;
};

struct Effect {
  std::vector<Parameter> parameters;
  std::vector<Technique> techniques;

  // The parameter of that name, or null.
  const Parameter* ParameterFind(const std::string& name) const;
  int ParameterIndex(const std::string& name) const;  // -1 when absent
};

// A refusal: the source line it concerns (1-based) and what is wrong.
struct Diagnostic {
  int line = 0;
  std::string message;
};

// "file:line: message", the form compilers and editors understand.
std::string DiagnosticFormat(const std::string& file, const Diagnostic& d);

}  // namespace fxbuild
