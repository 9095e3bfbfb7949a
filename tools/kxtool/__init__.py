"""The project's command tool: ./kx and tools/wine-run.

One module per concern:
  cli        the commands' words, help and dispatch
  settings   the KX_* settings and the checkout's paths
  procs      processes as /proc shows them, process groups, signals
  files      locks and files written whole
  display    an X display: a private Xvfb, and a connection that holds it up
  wineenv    a Wine environment: its set-up on disk and its servers
  winerun    tools/wine-run: one Windows program run in an environment
  notes      the checkout's ./kx commands: who runs, what each may start
  build      the CMake builds, under a lock, with their progress
  progress   a status line on a terminal, plain lines elsewhere
  samples    the sample programs, and which of them run
  picture    the picture tool, and a sample's close
  stop       what ./kx stop ends
  commands   each ./kx command
  deps       the Debian packages
  repeat     tools/gtest-repeat
  fuzz       fuzz/run-all
"""
