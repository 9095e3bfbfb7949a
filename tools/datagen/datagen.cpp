// kx_datagen: authors the project's data files.
//   kx_datagen icon FILE            the programs' window icon
#include <cstdio>
#include <cstring>

#include "icon.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "icon") == 0) return IconWrite(argv[2]) ? 0 : 1;
  std::fprintf(stderr, "usage: kx_datagen icon FILE\n");
  return 2;
}
