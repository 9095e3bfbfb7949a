// KXA parsing, then a few passes of the object's animation and quad building.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "anim2d/kxa_reader.h"
#include "anim2d/obj2_animation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KXL::Obj2List list;
  KXL::Obj2Data* obj = list.Get(list.Create());
  if (!KXL::FormatAccepted(KXL::KxaParse(data, size, obj))) return 0;
  // Every slot the file names gets an image, so every part can draw.
  static char texture;
  KXL::Obj2State* state = list.StateGet(0);
  for (int i = 0; i < KXL::kObj2TextureMax; ++i) {
    state->TextureInfo[i] = std::make_unique<KXL::Obj2TextureInfo>();
    state->TextureInfo[i]->Width = 16 + i;
    state->TextureInfo[i]->Height = 8 + i;
    state->Textures[i] = reinterpret_cast<IDirect3DTexture9*>(&texture);
  }
  KXL::Obj2_CentresFromTextures(obj, *state);
  std::vector<KXL::Obj2Quad> quads;
  for (int32_t motion = 0; motion < 3; ++motion) {
    obj->Motion = motion;
    for (int pass = 0; pass < 4; ++pass) {
      KXL::Obj2_FrameAdvance(obj, 13.5f);
      KXL::Obj2_UpdateAll(&list);
      KXL::Obj2_DrawAllBuild(&list, &quads);
    }
  }
  return 0;
}
