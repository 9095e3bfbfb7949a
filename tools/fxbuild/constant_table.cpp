/*
 * Reads the version token of assembled bytecode, builds a constant table that gives each binding's
 * register set, first register, register count and type, and splices it into the bytecode as a
 * comment right after the version token. ConstantBindingMake turns a parameter and its register
 * placement into a binding. ConstantTableInsert then lays the table out as a header, one constant
 * info per binding, one type info per binding and a string pool. Every offset it writes counts
 * from the table's first byte.
 */
#include "fxbuild/constant_table.h"

#include "fxbuild/binary_out.h"

namespace fxbuild {
namespace {

constexpr uint32_t kCtabFourCC = 0x42415443;  // 'CTAB'
constexpr uint32_t kCommentToken = 0xFFFE;
constexpr uint32_t kMaxCommentDwords = 0x7FFF;
// Seven dwords: the header fields written at the start of the table.
constexpr uint32_t kHeaderSize = 28;
// A name offset, four 16-bit fields and two dwords: 4 + 8 + 8 = 20 bytes.
constexpr uint32_t kConstantInfoSize = 20;
// Six 16-bit fields and one dword: 12 + 4 = 16 bytes.
constexpr uint32_t kTypeInfoSize = 16;
constexpr char kCreator[] = "kx_fxbuild";

}  // namespace

std::string ShaderVersion::Target() const {
  return std::string(pixel ? "ps_" : "vs_") + std::to_string(major) + "_" + std::to_string(minor);
}

bool ShaderVersionRead(const Bytes& code, ShaderVersion* version) {
  if (code.size() < 4 || code.size() % 4) return false;
  const uint32_t token = DwordAt(code, 0);
  // The upper 16 bits pick the kind, 0xFFFF for pixel and 0xFFFE for vertex; for example
  // 0xFFFF0300 reads as ps_3_0.
  const uint32_t kind = token >> 16;
  if (kind != 0xFFFE && kind != 0xFFFF) return false;
  version->pixel = kind == 0xFFFF;
  version->major = (token >> 8) & 0xFF;
  version->minor = token & 0xFF;
  version->token = token;
  return true;
}

ConstantBinding ConstantBindingMake(const Parameter& p, RegisterSet set, uint32_t index) {
  ConstantBinding b;
  b.name = p.name;
  b.set = set;
  b.index = index;
  b.type = p.type;
  uint32_t per_element = 1;
  if (p.type.Matrix()) {
    b.type.cls = p.row_major ? ValueClass::kMatrixRows : ValueClass::kMatrixColumns;
    // A column-major float4x3[2] takes 3 × 2 = 6 registers; a row_major one takes 4 × 2 = 8.
    per_element = p.row_major ? p.type.rows : p.type.columns;
  }
  // Bool registers hold one component each, and this overrides the row or column count set above:
  // a bool3 takes 3 registers.
  if (set == RegisterSet::kBool) per_element = p.type.Components();
  b.count = per_element * p.type.Count();
  return b;
}

bool ConstantTableInsert(const Bytes& code, const std::vector<ConstantBinding>& bindings, Bytes* out,
                         std::string* error) {
  ShaderVersion version;
  if (!ShaderVersionRead(code, &version)) {
    *error = "the assembler's output is not shader bytecode";
    return false;
  }
  // Offsets inside the table count from its first byte (after the fourcc).
  const uint32_t n = uint32_t(bindings.size());
  const uint32_t infos = kHeaderSize;
  // With n = 2, the type infos start at 28 + 40 = 68 and the strings at 68 + 32 = 100.
  const uint32_t types = infos + n * kConstantInfoSize;
  StringPool strings(types + n * kTypeInfoSize);
  std::vector<uint32_t> name_offsets;
  for (const ConstantBinding& b : bindings) name_offsets.push_back(strings.Add(b.name));
  const uint32_t creator = strings.Add(kCreator);
  const uint32_t target = strings.Add(version.Target());

  ByteWriter table;
  table.U32(kHeaderSize).U32(creator).U32(version.token).U32(n).U32(infos).U32(0 /* flags */).U32(target);
  for (uint32_t i = 0; i < n; ++i) {
    const ConstantBinding& b = bindings[i];
    table.U32(name_offsets[i]).U16(uint32_t(b.set)).U16(b.index).U16(b.count).U16(0);
    table.U32(types + i * kTypeInfoSize).U32(0 /* no default value */);
  }
  for (const ConstantBinding& b : bindings) {
    table.U16(uint32_t(b.type.cls)).U16(uint32_t(b.type.type)).U16(b.type.rows).U16(b.type.columns);
    table.U16(b.type.Count()).U16(0 /* struct members */).U32(0);
  }
  table.Raw(strings.Data());
  PadTo4(table);

  // PadTo4 makes the table a whole number of dwords; the extra dword is the fourcc, which the
  // comment's length includes.
  const uint32_t dwords = 1 + uint32_t(table.Size() / 4);  // the fourcc and the table
  if (dwords > kMaxCommentDwords) {
    *error = "the constant table is too large for a shader comment";
    return false;
  }
  ByteWriter shader;
  // The version token comes first, then the comment token with the length in its upper 16 bits,
  // the fourcc and the table, then the rest of the original bytecode.
  shader.Raw(code.data(), 4).U32(kCommentToken | (dwords << 16)).U32(kCtabFourCC).Raw(table.Data());
  shader.Raw(code.data() + 4, code.size() - 4);
  *out = shader.Take();
  return true;
}

}  // namespace fxbuild
