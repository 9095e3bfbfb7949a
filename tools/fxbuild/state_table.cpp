/*
 * Maps the effect state names the tool accepts to their operation numbers, argument kinds and, for
 * enum states, their allowed value names. Lookups by name go through SameName, so case never
 * matters; Find scans a fixed-size table for the first match, while PassStateByOp searches the
 * pass table in the reverse direction, by operation number. Enum value lists end with a {nullptr,
 * 0} entry that EnumValueFind stops at, whereas the state tables carry no terminator and rely on
 * their array size.
 */
#include "fxbuild/state_table.h"

#include <cctype>

namespace fxbuild {
namespace {

// D3DCMPFUNC
const EnumName kCompare[] = {{"NEVER", 1},   {"LESS", 2},     {"EQUAL", 3},        {"LESSEQUAL", 4},
                             {"GREATER", 5}, {"NOTEQUAL", 6}, {"GREATEREQUAL", 7}, {"ALWAYS", 8},
                             {nullptr, 0}};
// D3DBLEND
const EnumName kBlend[] = {{"ZERO", 1},         {"ONE", 2},           {"SRCCOLOR", 3},        {"INVSRCCOLOR", 4},
                           {"SRCALPHA", 5},     {"INVSRCALPHA", 6},   {"DESTALPHA", 7},       {"INVDESTALPHA", 8},
                           {"DESTCOLOR", 9},    {"INVDESTCOLOR", 10}, {"SRCALPHASAT", 11},    {"BOTHSRCALPHA", 12},
                           {"BOTHINVSRCALPHA", 13}, {"BLENDFACTOR", 14}, {"INVBLENDFACTOR", 15}, {nullptr, 0}};
// D3DBLENDOP
const EnumName kBlendOp[] = {{"ADD", 1}, {"SUBTRACT", 2}, {"REVSUBTRACT", 3}, {"MIN", 4}, {"MAX", 5}, {nullptr, 0}};
// D3DCULL
const EnumName kCull[] = {{"NONE", 1}, {"CW", 2}, {"CCW", 3}, {nullptr, 0}};
// D3DFILLMODE
const EnumName kFill[] = {{"POINT", 1}, {"WIREFRAME", 2}, {"SOLID", 3}, {nullptr, 0}};
// D3DTEXTUREADDRESS
const EnumName kAddress[] = {{"WRAP", 1},   {"MIRROR", 2},     {"CLAMP", 3},
                             {"BORDER", 4}, {"MIRRORONCE", 5}, {nullptr, 0}};
// D3DTEXTUREFILTERTYPE
const EnumName kFilter[] = {{"NONE", 0}, {"POINT", 1}, {"LINEAR", 2}, {"ANISOTROPIC", 3}, {nullptr, 0}};

// Only the six shader-constant entries name a stage; every other state uses kNo.
constexpr ShaderStage kNo = ShaderStage::kNone;

// Both Find and PassStateByOp return the first match, so names must stay distinct ignoring case,
// and ops must stay unique, or later entries become unreachable. The entries marked indexed (the
// six constants and Sampler) are written Name[n].
const StateInfo kPassStates[] = {
    {"ZEnable", 0, StateArg::kBool, nullptr, false, kNo},
    {"FillMode", 1, StateArg::kEnum, kFill, false, kNo},
    {"ZWriteEnable", 3, StateArg::kBool, nullptr, false, kNo},
    {"AlphaTestEnable", 4, StateArg::kBool, nullptr, false, kNo},
    {"SrcBlend", 6, StateArg::kEnum, kBlend, false, kNo},
    {"DestBlend", 7, StateArg::kEnum, kBlend, false, kNo},
    {"CullMode", 8, StateArg::kEnum, kCull, false, kNo},
    {"ZFunc", 9, StateArg::kEnum, kCompare, false, kNo},
    {"AlphaRef", 10, StateArg::kDword, nullptr, false, kNo},
    {"AlphaFunc", 11, StateArg::kEnum, kCompare, false, kNo},
    {"AlphaBlendEnable", 13, StateArg::kBool, nullptr, false, kNo},
    {"MultiSampleAntialias", 68, StateArg::kBool, nullptr, false, kNo},
    {"BlendOp", 75, StateArg::kEnum, kBlendOp, false, kNo},
    {"VertexShader", 146, StateArg::kVertexShader, nullptr, false, kNo},
    {"PixelShader", 147, StateArg::kPixelShader, nullptr, false, kNo},
    {"VertexShaderConstantF", 148, StateArg::kFloatConstant, nullptr, true, ShaderStage::kVertex},
    {"VertexShaderConstantB", 149, StateArg::kBoolConstant, nullptr, true, ShaderStage::kVertex},
    {"VertexShaderConstantI", 150, StateArg::kIntConstant, nullptr, true, ShaderStage::kVertex},
    {"PixelShaderConstantF", 156, StateArg::kFloatConstant, nullptr, true, ShaderStage::kPixel},
    {"PixelShaderConstantB", 157, StateArg::kBoolConstant, nullptr, true, ShaderStage::kPixel},
    {"PixelShaderConstantI", 158, StateArg::kIntConstant, nullptr, true, ShaderStage::kPixel},
    {"Sampler", 178, StateArg::kSampler, nullptr, true, kNo},
};

// Searched only through SamplerStateFind, so a sampler_state block cannot name a pass state and a
// pass cannot name one of these.
const StateInfo kSamplerStates[] = {
    {"Texture", 164, StateArg::kTexture, nullptr, false, kNo},
    {"AddressU", 165, StateArg::kEnum, kAddress, false, kNo},
    {"AddressV", 166, StateArg::kEnum, kAddress, false, kNo},
    {"AddressW", 167, StateArg::kEnum, kAddress, false, kNo},
    {"BorderColor", 168, StateArg::kDword, nullptr, false, kNo},
    {"MagFilter", 169, StateArg::kEnum, kFilter, false, kNo},
    {"MinFilter", 170, StateArg::kEnum, kFilter, false, kNo},
    {"MipFilter", 171, StateArg::kEnum, kFilter, false, kNo},
};

// The array size N lets the range-for know each table's length, since these tables have no
// sentinel entry.
template <size_t N>
const StateInfo* Find(const StateInfo (&table)[N], const std::string& name) {
  for (const StateInfo& s : table)
    if (SameName(name, s.name)) return &s;
  return nullptr;
}

}  // namespace

// Matches only when both strings end at the same position: "zenable" matches "ZEnable", but
// "ZEnab" fails because b[5] is not the terminator. The cast to unsigned char keeps tolower's
// argument valid for bytes above 127.
bool SameName(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && !b[i];
}

const StateInfo* PassStateFind(const std::string& name) { return Find(kPassStates, name); }

const StateInfo* PassStateByOp(uint32_t op) {
  for (const StateInfo& s : kPassStates)
    if (s.op == op) return &s;
  return nullptr;
}

const StateInfo* SamplerStateFind(const std::string& name) { return Find(kSamplerStates, name); }

// A null `names` (every non-enum state) returns false without dereferencing anything. The sentinel
// is found by its null name rather than its value, so kFilter's "NONE" = 0 stays reachable. On a
// miss, *value is left untouched.
bool EnumValueFind(const EnumName* names, const std::string& name, uint32_t* value) {
  for (; names && names->name; ++names)
    if (SameName(name, names->name)) {
      *value = names->value;
      return true;
    }
  return false;
}

}  // namespace fxbuild
