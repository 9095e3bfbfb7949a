// shadow_sample's content, written below the working directory.
#pragma once

namespace datagen {

// "Morvix_2005\背景\背景.KXP" (GroundModel) and "Ambertide\pupu.KXP"
// (PupuModel), each with its texture beside it.
bool ShadowContentWrite();

}  // namespace datagen
