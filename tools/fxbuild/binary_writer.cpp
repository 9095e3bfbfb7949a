#include "fxbuild/binary_writer.h"

#include <cassert>
#include <map>
#include <string>

#include "fxbuild/binary_out.h"

namespace fxbuild {
namespace {

constexpr uint32_t kTag = 0xFEFF0901;  // fx_2_0
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kOpVertexShader = 146;
constexpr uint32_t kUsageObject = 0;     // resource data: shader bytecode
constexpr uint32_t kUsageParameter = 1;  // resource data: a parameter's name

struct Resource {
  uint32_t technique;
  uint32_t index;    // pass, or the parameter of a sampler
  uint32_t element;
  uint32_t state;
  uint32_t usage;
  Bytes data;
};

Bytes NameData(const std::string& name) {
  Bytes b(name.begin(), name.end());
  b.push_back(0);
  return b;
}

// The file has two parts: a pool of names, type definitions and values
// ("unstructured"), addressed by offset, and the records read in order
// ("structured"). Records are written as the pool grows.
class Writer {
 public:
  explicit Writer(const Effect& effect) : effect_(effect) { pool_.U32(0); }  // offset 0: "nothing"

  Bytes Write() {
    for (size_t i = 0; i < effect_.parameters.size(); ++i) ParameterWrite(uint32_t(i));
    uint32_t passes = 0;
    for (size_t t = 0; t < effect_.techniques.size(); ++t) {
      TechniqueWrite(uint32_t(t));
      passes += uint32_t(effect_.techniques[t].passes.size());
    }
    ByteWriter out;
    out.U32(kTag).U32(uint32_t(pool_.Size())).Raw(pool_.Data());
    out.U32(uint32_t(effect_.parameters.size())).U32(uint32_t(effect_.techniques.size()));
    out.U32(passes + shaders_);  // not read by the runtime; passes plus shader objects
    out.U32(next_object_);       // object ids go from 1; 0 is the runtime's scratch slot
    out.Raw(records_.Data());
    out.U32(0);  // strings
    out.U32(uint32_t(resources_.size()));
    for (const Resource& r : resources_) {
      out.U32(r.technique).U32(r.index).U32(r.element).U32(r.state).U32(r.usage).U32(uint32_t(r.data.size()));
      out.Raw(r.data);
      PadTo4(out);
    }
    return out.Take();
  }

 private:
  uint32_t Here() const { return uint32_t(pool_.Size()); }

  uint32_t Name(const std::string& name) {
    if (name.empty()) return 0;
    const uint32_t at = Here();
    pool_.U32(uint32_t(name.size() + 1)).Chars(name).U8(0);
    PadTo4(pool_);
    return at;
  }

  uint32_t Typedef(const Type& t, uint32_t name) {
    const uint32_t at = Here();
    // Matrices are described row by row whatever their register layout:
    // the runtime refuses SetMatrix on a column-described parameter.
    const ValueClass cls = t.Matrix() ? ValueClass::kMatrixRows : t.cls;
    pool_.U32(uint32_t(t.type)).U32(uint32_t(cls)).U32(name).U32(0 /* semantic */).U32(t.elements);
    if (cls == ValueClass::kVector)
      pool_.U32(t.columns).U32(t.rows);
    else if (cls != ValueClass::kObject)
      pool_.U32(t.rows).U32(t.columns);
    return at;
  }

  // A nameless typedef shared by every state value of that kind.
  uint32_t StateTypedef(ValueType type, ValueClass cls) {
    const uint32_t key = uint32_t(type) << 8 | uint32_t(cls);
    auto it = state_typedefs_.find(key);
    if (it != state_typedefs_.end()) return it->second;
    const uint32_t at = Typedef(Type{type, cls, 1, 1, 0}, 0);
    state_typedefs_[key] = at;
    return at;
  }

  uint32_t Dword(uint32_t v) {
    const uint32_t at = Here();
    pool_.U32(v);
    return at;
  }

  // Each object-typed value gets its own slot: the runtime records one
  // owner per slot.
  uint32_t ObjectValue() { return Dword(next_object_++); }

  void ParameterWrite(uint32_t index) {
    const Parameter& p = effect_.parameters[index];
    const uint32_t type = Typedef(p.type, Name(p.name));
    param_typedefs_.push_back(type);
    uint32_t value = 0;
    if (p.type.Numeric()) {
      value = Here();
      for (uint32_t v : p.value) pool_.U32(v);
    } else if (p.type.Texture()) {
      value = ObjectValue();
    } else {
      value = SamplerValue(index, p.sampler);
    }
    records_.U32(type).U32(value).U32(0 /* flags */).U32(0 /* annotations */);
  }

  // A sampler's value is its state list, read in sequence at the value's
  // offset; the states' own typedefs and values sit elsewhere in the pool.
  uint32_t SamplerValue(uint32_t param, const std::vector<State>& states) {
    struct Entry {
      uint32_t op, type, value;
    };
    std::vector<Entry> entries;
    for (size_t i = 0; i < states.size(); ++i) {
      const State& s = states[i];
      if (s.value.kind == StateValue::Kind::kReference) {
        const Parameter* texture = effect_.ParameterFind(s.value.text);
        assert(texture);  // the parser checked the reference
        Type t = texture->type;
        t.elements = 0;
        entries.push_back({s.op, Typedef(t, 0), ObjectValue()});
        resources_.push_back({kNone, param, kNone, uint32_t(i), kUsageParameter, NameData(s.value.text)});
      } else {
        entries.push_back({s.op, StateTypedef(ValueType::kInt, ValueClass::kScalar), Dword(s.value.number)});
      }
    }
    const uint32_t at = Dword(uint32_t(entries.size()));
    for (const Entry& e : entries) pool_.U32(e.op).U32(0 /* index: the binding decides */).U32(e.type).U32(e.value);
    return at;
  }

  void TechniqueWrite(uint32_t t) {
    const Technique& tech = effect_.techniques[t];
    records_.U32(Name(tech.name)).U32(0 /* annotations */).U32(uint32_t(tech.passes.size()));
    for (size_t p = 0; p < tech.passes.size(); ++p) {
      const Pass& pass = tech.passes[p];
      records_.U32(Name(pass.name)).U32(0 /* annotations */).U32(uint32_t(pass.states.size()));
      for (size_t s = 0; s < pass.states.size(); ++s) PassStateWrite(t, uint32_t(p), uint32_t(s), pass.states[s]);
    }
  }

  void PassStateWrite(uint32_t technique, uint32_t pass, uint32_t index, const State& s) {
    uint32_t type = 0, value = 0;
    switch (s.value.kind) {
      case StateValue::Kind::kNumber:
      case StateValue::Kind::kNull:  // a NULL shader is the number 0
        type = StateTypedef(ValueType::kInt, ValueClass::kScalar);
        value = Dword(s.value.number);
        break;
      case StateValue::Kind::kBool:
        type = StateTypedef(ValueType::kBool, ValueClass::kScalar);
        value = Dword(s.value.number);
        break;
      case StateValue::Kind::kShader:
        type = StateTypedef(s.op == kOpVertexShader ? ValueType::kVertexShader : ValueType::kPixelShader,
                            ValueClass::kObject);
        value = ObjectValue();
        ++shaders_;
        resources_.push_back({technique, pass, kNone, index, kUsageObject, s.value.code});
        break;
      case StateValue::Kind::kReference: {
        // Only Sampler[n] = (S) remains here; the runtime applies S's own
        // state list, so the state's value is an empty one.
        const int param = effect_.ParameterIndex(s.value.text);
        assert(param >= 0);
        type = param_typedefs_[size_t(param)];
        value = Dword(0);
        resources_.push_back({technique, pass, kNone, index, kUsageParameter, NameData(s.value.text)});
        break;
      }
    }
    records_.U32(s.op).U32(s.index).U32(type).U32(value);
  }

  const Effect& effect_;
  ByteWriter pool_;
  ByteWriter records_;
  std::vector<Resource> resources_;
  std::vector<uint32_t> param_typedefs_;
  std::map<uint32_t, uint32_t> state_typedefs_;
  uint32_t next_object_ = 1;
  uint32_t shaders_ = 0;
};

}  // namespace

std::vector<uint8_t> EffectBinaryWrite(const Effect& effect) { return Writer(effect).Write(); }

}  // namespace fxbuild
