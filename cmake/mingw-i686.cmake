# The project's cross toolchain: the one the kit gives games (32-bit Windows
# through mingw-w64, kit/mingw-i686.cmake), and every Windows executable the
# build runs (tests, generators) goes through Wine with the project's
# prepared environment.
include(${CMAKE_CURRENT_LIST_DIR}/../kit/mingw-i686.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
