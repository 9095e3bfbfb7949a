# Compiler settings of the project's own targets (GoogleTest keeps its own).
add_library(kx_flags INTERFACE)
target_compile_options(kx_flags INTERFACE -Wall -Wextra -Wno-missing-field-initializers
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> $<$<CXX_COMPILER_ID:Clang>:-Wshadow-uncaptured-local>)
if(KX_WERROR)
  target_compile_options(kx_flags INTERFACE -Werror)
endif()

if(KX_NATIVE)
  set(KX_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${KX_SANITIZE} -g)
  add_link_options(${KX_SANITIZE})
else()
  # SSE arithmetic: x87 keeps extra precision, which would make values given
  # rounded to float come out differently from a native build. Sources are
  # UTF-8; the library's Japanese texts are Shift-JIS at run time.
  set(KX_WIN_COMPILE_OPTIONS -msse2 -mfpmath=sse -finput-charset=UTF-8 -fexec-charset=CP932)
  # What the library's headers are written against.
  set(KX_WIN_DEFINITIONS NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601 DIRECT3D_VERSION=0x0900)
  # No MinGW runtime DLLs beside the programs.
  set(KX_WIN_LINK_OPTIONS -static)
  # Every program of the build gets them; so does a game built against the
  # kit (kit/CMakeLists.txt).
  add_compile_options(${KX_WIN_COMPILE_OPTIONS})
  add_compile_definitions(${KX_WIN_DEFINITIONS})
  add_link_options(${KX_WIN_LINK_OPTIONS})
endif()
