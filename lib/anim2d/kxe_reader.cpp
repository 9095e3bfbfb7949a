/*
 * Checks the header, then reads the frame count, the texture list, the model list (2009110 only)
 * and the parts into a copy of the target data. The copy replaces the data unless the result is
 * Malformed. The key layout depends on the version: 2009000 packs the emission period and count
 * into one uint32 and stores only two float3 blocks per channel, later versions store six float4
 * blocks per channel, and 2009110 adds a model index and a draw flag.
 */
#include "anim2d/kxe_reader.h"

#include <memory>
#include <utility>

namespace KXL {
namespace {

bool Vec3Read(FormatCursor& in, Vec3* v) { return in.F32(&v->x) && in.F32(&v->y) && in.F32(&v->z); }

bool Float4Read(FormatCursor& in, Float4* v) {
  return in.F32(&v->x) && in.F32(&v->y) && in.F32(&v->z) && in.F32(&v->w);
}

// The first 2009000 channels store their acceleration and second jitter as
// float3, the colour channel as float4; everything else stays 0.
bool PackedChannelsRead(FormatCursor& in, EffectKey* k) {
  // Every channel before the colour channel stores float3 blocks, and their w becomes 0.
  for (int c = 0; c < kChannelColour; ++c) {
    ParticleChannel& ch = k->Channels[c];
    Vec3 acceleration, jitter;
    if (!Vec3Read(in, &acceleration) || !Vec3Read(in, &jitter)) return false;
    ch.Acceleration = Float4{acceleration.x, acceleration.y, acceleration.z, 0.0f};
    ch.SecondJitter = Float4{jitter.x, jitter.y, jitter.z, 0.0f};
  }
  ParticleChannel& colour = k->Channels[kChannelColour];
  return Float4Read(in, &colour.Acceleration) && Float4Read(in, &colour.SecondJitter);
}

bool ChannelsRead(FormatCursor& in, EffectKey* k) {
  // Each channel stores six 16-byte blocks in this order, 96 bytes per channel.
  for (ParticleChannel& ch : k->Channels) {
    for (Float4* block : {&ch.Velocity, &ch.VelocityJitter, &ch.Acceleration, &ch.SecondJitter,
                          &ch.Offset, &ch.OffsetJitter}) {
      if (!Float4Read(in, block)) return false;
    }
  }
  return true;
}

bool KeyRead(FormatCursor& in, int32_t version, EffectKey* k) {
  if (!in.I32(&k->Frame) || !in.I32(&k->Value) || !in.U8(&k->On) || !in.I32(&k->BlendType) ||
      !Vec3Read(in, &k->Position) || !Vec3Read(in, &k->Vector) || !Vec3Read(in, &k->Rotation) ||
      !Vec3Read(in, &k->Scale) || !Float4Read(in, &k->Colour) || !in.I32(&k->Texture)) {
    return false;
  }
  if (version == kKxeVersionPacked) {
    uint32_t packed;
    if (!in.U32(&packed)) return false;
    // The low half is the period and the high half the count. For example, 0x00030010 gives period
    // 16 and count 3. Going through uint16 makes 0xFFFF become -1.
    k->EmitPeriod = int16_t(uint16_t(packed & 0xFFFF));
    k->EmitCount = int16_t(uint16_t(packed >> 16));
    return PackedChannelsRead(in, k);
  }
  // Only 2009110 keys carry the model index and draw flag; other versions leave them as they were.
  if (version == kKxeVersionCurrent && (!in.I32(&k->Model) || !in.U8(&k->ModelDraw))) return false;
  return in.I16(&k->EmitPeriod) && in.I16(&k->EmitCount) && ChannelsRead(in, k);
}

bool PartRead(FormatCursor& in, int32_t version, EffectPart* part) {
  int32_t keys;
  if (!in.Name(part->Name) || !in.I32(&part->Type) || !in.Name(part->SecondName) ||
      !in.Name(part->ThirdName) || !in.Count(&keys, kEffectKeyMax)) {
    return false;
  }
  // KeyCount counts only the keys read in full, so a part cut mid-key keeps the whole keys before
  // the cut.
  part->KeyCount = 0;
  for (int32_t k = 0; k < keys; ++k) {
    if (!KeyRead(in, version, &part->Keys[k])) return false;
    part->KeyCount = k + 1;
  }
  return Vec3Read(in, &part->Base);
}

bool FilesRead(FormatCursor& in, std::vector<EffectFileRef>* files) {
  int32_t count;
  if (!in.Count(&count, INT32_MAX)) return false;
  // No reservation: an entry is 1 KB in memory for 8 bytes of file, so the
  // list grows only with the entries actually there.
  files->clear();
  for (int32_t i = 0; i < count; ++i) {
    EffectFileRef f{};
    f.Id = -1;
    // An entry whose names fail is never pushed.
    if (!in.Name(f.Folder) || !in.Name(f.File)) return false;
    files->push_back(f);
  }
  return true;
}

bool PartsRead(FormatCursor& in, int32_t version, EffectData* data) {
  int32_t count;
  if (!in.Count(&count, INT32_MAX)) return false;
  data->Parts.clear();  // grows with the parts actually there, as the files list
  for (int32_t i = 0; i < count; ++i) {
    // Each part is appended before it is read, so a part cut off midway stays in the list with the
    // keys read so far.
    EffectPart* part = data->PartGet(data->PartsCreate());
    if (!PartRead(in, version, part)) return false;
  }
  return true;
}

}  // namespace

FormatRead KxeParse(const void* bytes, size_t size, EffectData* data) {
  FormatCursor in(bytes, size);
  int32_t version = 0;
  const FormatRead header =
      FormatHeaderRead(&in, "KXE", 4, kKxeVersionOldest, kKxeVersionCurrent, &version);
  if (header != FormatRead::Loaded) return header;
  // A version inside the accepted range but not listed returns here, before any copy is made.
  if (version != kKxeVersionPacked && version != kKxeVersionBlocks && version != kKxeVersionCurrent) {
    return FormatRead::UnreadVersion;
  }

  // Read into a copy so that a refused file leaves the data as it was.
  auto read = std::make_unique<EffectData>(*data);
  read->Version = version;
  (void)(in.I32(&read->FrameCount) && FilesRead(in, &read->Textures) &&
         (version != kKxeVersionCurrent || FilesRead(in, &read->Models)) &&
         PartsRead(in, version, read.get()));
  const FormatRead result = in.Result();
  // Malformed drops the copy. Truncated still installs the partly read data.
  if (result == FormatRead::Malformed) return result;
  *data = std::move(*read);
  return result;
}

}  // namespace KXL
