// Reads an fx_2_0 effect binary and a shader's constant table back into
// plain records, so that tests can check what the effect build wrote without
// a Direct3D runtime. Written from the format's description, not from the
// writer. Platform-free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/byte_reader.h"

namespace kxtest {

struct FxoTypedef {
  uint32_t type = 0, cls = 0, elements = 0, rows = 0, columns = 0;
  std::string name;
};

struct FxoState {
  uint32_t op = 0, index = 0;
  FxoTypedef type;
  uint32_t value_offset = 0;
  uint32_t value = 0;  // the first dword of the value
};

struct FxoParameter {
  FxoTypedef type;
  std::vector<uint32_t> value;    // numeric dwords, or one object id per element
  std::vector<FxoState> sampler;  // the state list of a sampler
};

struct FxoPass {
  std::string name;
  std::vector<FxoState> states;
};

struct FxoTechnique {
  std::string name;
  std::vector<FxoPass> passes;
};

struct FxoResource {
  uint32_t technique = 0, index = 0, element = 0, state = 0, usage = 0;
  std::vector<uint8_t> data;
};

struct Fxo {
  bool ok = false;
  uint32_t object_count = 0;
  std::vector<FxoParameter> parameters;
  std::vector<FxoTechnique> techniques;
  std::vector<FxoResource> resources;
};

namespace fxo_detail {

class PoolReader {
 public:
  PoolReader(const uint8_t* pool, size_t size) : pool_(pool), size_(size) {}
  bool ok = true;

  // Each call opens a fresh reader over the whole pool, so offsets are absolute within it; a
  // failed seek or read latches ok to false for good and returns 0.
  uint32_t Dword(uint32_t offset) {
    KXL::ByteReader r(pool_, size_);
    uint32_t v = 0;
    if (!r.Seek(offset) || !r.U32(&v)) ok = false;
    return v;
  }
  std::string Name(uint32_t offset) {
    if (offset == 0) return std::string();
    const uint32_t length = Dword(offset);
    // The stored length counts the closing zero, so length 5 means four characters at offset+4 and
    // a zero at offset+8; a zero length, a string running past the pool, or a missing terminator
    // fails the pool.
    if (!ok || length == 0 || uint64_t(offset) + 4 + length > size_ || pool_[offset + 4 + length - 1] != 0) {
      ok = false;
      return std::string();
    }
    return std::string(reinterpret_cast<const char*>(pool_ + offset + 4), length - 1);
  }
  // Offset +12 is never read; the array count sits at +16 and the two dimensions follow at +20 and
  // +24.
  FxoTypedef Typedef(uint32_t offset) {
    FxoTypedef t;
    t.type = Dword(offset);
    t.cls = Dword(offset + 4);
    t.name = Name(Dword(offset + 8));
    t.elements = Dword(offset + 16);
    // Class 4 leaves rows and columns at 0, and FxoRead then stores one dword per element for it.
    if (t.cls == 1) {  // vector: columns first
      t.columns = Dword(offset + 20);
      t.rows = Dword(offset + 24);
    } else if (t.cls != 4) {
      t.rows = Dword(offset + 20);
      t.columns = Dword(offset + 24);
    }
    return t;
  }
  // `records` is the main stream for pass states and a reader over the pool for sampler states;
  // either way it advances four dwords per state, while the type and value are looked up in the
  // pool.
  FxoState State(KXL::ByteReader& records) {
    FxoState s;
    uint32_t type = 0;
    records.U32(&s.op);
    records.U32(&s.index);
    records.U32(&type);
    records.U32(&s.value_offset);
    s.type = Typedef(type);
    // A value offset outside the pool leaves value 0 and marks the pool failed.
    s.value = Dword(s.value_offset);
    return s;
  }

 private:
  const uint8_t* pool_;
  size_t size_;
};

}  // namespace fxo_detail

inline Fxo FxoRead(const std::vector<uint8_t>& bytes) {
  Fxo fx;
  KXL::ByteReader r(bytes.data(), bytes.size());
  uint32_t tag = 0, pool_size = 0;
  // Any bad header returns with ok false; the pool must be a whole number of dwords and lie wholly
  // inside the file.
  if (!r.U32(&tag) || tag != 0xFEFF0901 || !r.U32(&pool_size) || pool_size % 4 || !r.Has(pool_size)) return fx;
  fxo_detail::PoolReader pool(r.Here(), pool_size);
  r.Skip(pool_size);
  uint32_t params = 0, techniques = 0, third = 0;
  r.U32(&params);
  r.U32(&techniques);
  r.U32(&third);
  r.U32(&fx.object_count);
  // Each loop stops once the main reader fails, and ok then comes out false at the end.
  for (uint32_t i = 0; i < params && r.Ok(); ++i) {
    FxoParameter p;
    uint32_t type = 0, value = 0, flags = 0, annotations = 0;
    r.U32(&type);
    r.U32(&value);
    r.U32(&flags);
    r.U32(&annotations);
    // Annotation records are not parsed, so the read stops here with ok false.
    if (annotations) return fx;  // the build writes none
    p.type = pool.Typedef(type);
    // An element count of 0 means a single value, not an array.
    const uint32_t count = p.type.elements ? p.type.elements : 1;
    if (p.type.type >= 10 && p.type.type <= 14) {
      const uint32_t n = pool.Dword(value);
      // The pool begins after the tag and size dwords, 8 bytes in, so this reader takes the same
      // pool-relative offsets; the sampler's state count is the dword at `value`, and its states
      // follow at value+4.
      KXL::ByteReader states(bytes.data() + 8, pool_size);
      states.Seek(value + 4);
      for (uint32_t k = 0; k < n && states.Ok() && pool.ok; ++k) p.sampler.push_back(pool.State(states));
      if (!states.Ok()) return fx;
    } else {
      // For example, rows 4, columns 4 and elements 2 give 32 dwords; class 4 takes one dword per
      // element.
      const uint32_t dwords = p.type.cls == 4 ? count : p.type.rows * p.type.columns * count;
      for (uint32_t k = 0; k < dwords; ++k) p.value.push_back(pool.Dword(value + 4 * k));
    }
    fx.parameters.push_back(p);
  }
  for (uint32_t t = 0; t < techniques && r.Ok(); ++t) {
    FxoTechnique tech;
    uint32_t name = 0, annotations = 0, passes = 0;
    r.U32(&name);
    r.U32(&annotations);
    r.U32(&passes);
    tech.name = pool.Name(name);
    for (uint32_t p = 0; p < passes && r.Ok(); ++p) {
      FxoPass pass;
      uint32_t states = 0;
      r.U32(&name);
      r.U32(&annotations);
      r.U32(&states);
      pass.name = pool.Name(name);
      for (uint32_t s = 0; s < states && r.Ok(); ++s) pass.states.push_back(pool.State(r));
      tech.passes.push_back(pass);
    }
    fx.techniques.push_back(tech);
  }
  uint32_t strings = 0, resources = 0;
  r.U32(&strings);
  r.U32(&resources);
  // Any string records make the read stop with ok false.
  if (strings) return fx;
  for (uint32_t i = 0; i < resources && r.Ok(); ++i) {
    FxoResource res;
    uint32_t size = 0;
    r.U32(&res.technique);
    r.U32(&res.index);
    r.U32(&res.element);
    r.U32(&res.state);
    r.U32(&res.usage);
    r.U32(&size);
    const uint8_t* data = r.Take(size);
    if (data) res.data.assign(data, data + size);
    // Data is padded to a dword boundary: size 5 skips 3 bytes, size 8 skips none.
    r.Skip((4 - size % 4) % 4);
    fx.resources.push_back(res);
  }
  // The file counts as read only when every record parsed, every pool lookup stayed in range, and
  // no bytes are left over.
  fx.ok = r.Ok() && pool.ok && r.Remaining() == 0;
  return fx;
}

// One entry of a shader's constant table.
struct CtabConstant {
  std::string name;
  uint16_t set = 0, index = 0, count = 0;
  uint16_t cls = 0, type = 0, rows = 0, columns = 0, elements = 0;
};

struct Ctab {
  bool ok = false;
  uint32_t version = 0;
  std::string creator, target;
  std::vector<CtabConstant> constants;
  size_t end = 0;  // offset of the first token after the comment
};

// The constant table in the comment right after the version token of
// `code`; ok is false when there is none or it does not parse.
inline Ctab CtabRead(const std::vector<uint8_t>& code) {
  Ctab c;
  KXL::ByteReader r(code.data(), code.size());
  uint32_t version = 0, comment = 0, fourcc = 0;
  if (!r.U32(&version) || !r.U32(&comment) || (comment & 0xFFFF) != 0xFFFE || !r.U32(&fourcc) ||
      fourcc != 0x42415443)
    return c;
  // Bits 16 to 30 give the comment's length in dwords including the fourcc just read, so a length
  // of 10 leaves 36 bytes of table.
  const size_t table_size = size_t((comment >> 16) & 0x7FFF) * 4 - 4;
  const uint8_t* table = r.Take(table_size);
  if (!table) return c;
  // The table's offsets below are taken from its start, just after the fourcc.
  c.end = r.Pos();
  KXL::ByteReader t(table, table_size);
  auto text = [&](uint32_t offset) {
    std::string s;
    // Reading stops at a zero byte or at the table's end, so an offset past the end yields an
    // empty string.
    for (uint32_t i = offset; i < table_size && table[i]; ++i) s += char(table[i]);
    return s;
  };
  uint32_t size = 0, creator = 0, count = 0, infos = 0, flags = 0, target = 0;
  t.U32(&size);
  t.U32(&creator);
  t.U32(&c.version);
  t.U32(&count);
  t.U32(&infos);
  t.U32(&flags);
  t.U32(&target);
  // The first dword must be 28, the size of the seven header dwords just read.
  if (size != 28 || !t.Ok()) return c;
  c.creator = text(creator);
  c.target = text(target);
  for (uint32_t i = 0; i < count; ++i) {
    CtabConstant k;
    uint32_t name = 0, type = 0, def = 0;
    uint16_t reserved = 0;
    // Each constant record is 20 bytes: a name offset, four 16-bit fields, a type offset and a
    // default offset.
    if (!t.Seek(infos + 20 * i)) return c;
    t.U32(&name);
    t.U16(&k.set);
    t.U16(&k.index);
    t.U16(&k.count);
    t.U16(&reserved);
    t.U32(&type);
    t.U32(&def);
    if (!t.Seek(type)) return c;
    t.U16(&k.cls);
    t.U16(&k.type);
    t.U16(&k.rows);
    t.U16(&k.columns);
    t.U16(&k.elements);
    k.name = text(name);
    c.constants.push_back(k);
  }
  // A seek that fails returns early with ok false; here any read that ran past the table also
  // leaves ok false.
  c.ok = t.Ok();
  return c;
}

}  // namespace kxtest
