// kx_datagen: authors the project's data files.
//   kx_datagen icon FILE            the programs' window icon
//   kx_datagen texnull FILE         System/tex_null.bmp, the default texture
//   kx_datagen toon FILE            System/Toon.JPG, the toon ramp (needs a display)
//   kx_datagen shadow2d FILE        System/shadow2d.png, the blob shadow (needs a display)
//   kx_datagen obj2d                the 2D objects of obj2d_sample, below the working directory
//   kx_datagen movie                the movie of movie_sample with its files, below the working directory
//   kx_datagen draw2d DIR           draw2d_sample's pictures (needs a display)
//   kx_datagen woman                vbtype_sample's model with its texture, below the working directory
//   kx_datagen kelvan               bones_sample's model with its textures, below the working directory
//   kx_datagen shadow               shadow_sample's ground and creature with their textures, below the working directory
//   kx_datagen bumpground           the library's bump-mapped ground, below the working directory (needs a display)
#include <cstdio>
#include <cstring>

#include "ground_content.h"
#include "icon.h"
#include "model_content.h"
#include "movie_content.h"
#include "obj2d_content.h"
#include "sample_files.h"
#include "shadow_content.h"
#include "support/result_file.h"
#include "system_files.h"

namespace {

int Generate(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "icon") == 0) return IconWrite(argv[2]) ? 0 : 1;
  if (argc == 3 && std::strcmp(argv[1], "texnull") == 0) return TexNullWrite(argv[2]) ? 0 : 1;
  if (argc == 3 && std::strcmp(argv[1], "toon") == 0) return ToonRampWrite(argv[2]) ? 0 : 1;
  if (argc == 3 && std::strcmp(argv[1], "shadow2d") == 0) return BlobShadowWrite(argv[2]) ? 0 : 1;
  if (argc == 2 && std::strcmp(argv[1], "obj2d") == 0) return datagen::Obj2dContentWrite() ? 0 : 1;
  if (argc == 2 && std::strcmp(argv[1], "movie") == 0) return datagen::MovieContentWrite() ? 0 : 1;
  if (argc == 3 && std::strcmp(argv[1], "draw2d") == 0) return Draw2dFilesWrite(argv[2]) ? 0 : 1;
  if (argc == 2 && std::strcmp(argv[1], "woman") == 0) return datagen::WomanContentWrite() ? 0 : 1;
  if (argc == 2 && std::strcmp(argv[1], "kelvan") == 0) return datagen::KelvanContentWrite() ? 0 : 1;
  if (argc == 2 && std::strcmp(argv[1], "shadow") == 0) return datagen::ShadowContentWrite() ? 0 : 1;
  if (argc == 2 && std::strcmp(argv[1], "bumpground") == 0) return datagen::GroundContentWrite() ? 0 : 1;
  std::fprintf(stderr,
               "usage: kx_datagen icon|texnull|toon|shadow2d FILE | obj2d | movie | draw2d DIR | woman | kelvan | "
               "shadow | bumpground\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  return kxtest::ResultFileRun([&] { return Generate(argc, argv); });
}
