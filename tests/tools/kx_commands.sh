# Shared by the tests that run ./kx commands (kx_together_test.sh,
# kx_outright_test.sh), sourced after they set `root` (the checkout), `work`
# (their scratch folder) and `kx_test_state` (the state folder of their Wine
# environments, given to ./kx as KX_WINE_STATE). Each command runs in a
# terminal of its own (a pseudo-terminal, through script(1)), with no display
# of the caller's; the pictures ./kx run and ./kx picture keep go to
# WORK/results (KX_RESULTS), never where a user's commands keep theirs.
failures=0
commands=0
mkdir -p "$work/results"

fail() {
  failures=$((failures + 1))
  echo "FAILED: $*"
}

# kx NAME COMMAND...: runs COMMAND (./kx ...) and waits, 5 minutes at most
# (then its status is 124); its output goes to WORK/NAME.out, its exit status
# is returned. kx_in DIR NAME COMMAND... runs it from DIR instead of the
# checkout.
kx() { kx_in "$root" "$@"; }
kx_in() {
  local dir=$1 name=$2 rc=0
  shift 2
  env -u DISPLAY -u KX_DISPLAY KX_WINE_STATE="$kx_test_state" KX_RESULTS="$work/results" timeout -k 10 300 \
    script -qefc "cd $(printf %q "$dir") && exec $(printf '%q ' "$@")" /dev/null \
    </dev/null >"$work/$name.out" 2>&1 || rc=$?
  commands=$((commands + 1))
  return "$rc"
}

# expect NAME RC COMMAND...: the command ends with RC.
expect() {
  local name=$1 want=$2 rc=0
  shift 2
  kx "$name" "$@" || rc=$?
  if [ "$rc" != "$want" ]; then
    fail "$name: exit $rc (expected $want); it said:"
    sed 's/^/    /' "$work/$name.out"
  fi
}
