#!/usr/bin/env bash
# tools/wine-run's reading of the result file, with a stand-in `wine` that
# writes the file and then dies by SIGKILL, as a Wine process that the
# wineserver kills in its teardown does. Only a whole exit code as
# tests/support/result_file.h writes it is the program's result; anything
# else is no result, and the Wine process's death is said once.
#
#   wine_run_test.sh WINE_RUN
set -u
wine_run=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-wine-run-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/state/locale/ja_JP.UTF-8"

# The stand-in: the prefix's set-up commands succeed, leaving in the
# registry what Wine's would (Windows's own keys, the font names); a
# program's Nth start writes STUB_RESULT_N (or STUB_RESULT; "none": no file)
# with printf's escapes to the file KX_RESULT_FILE names and dies by
# SIGKILL, unless STUB_EXIT is set: then it exits with that code.
cat >"$work/bin/wine" <<'EOF'
#!/usr/bin/env bash
case $1 in
  cmd) printf '[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion]\n' >"$WINEPREFIX/system.reg"; exit 0 ;;
  regedit) printf '"MS UI Gothic"="IPAPGothic"\n' >"$WINEPREFIX/user.reg"; exit 0 ;;
esac
n=$(($(cat "$STUB_DIR/starts" 2>/dev/null || echo 0) + 1))
echo "$n" >"$STUB_DIR/starts"
file=$(echo "${KX_RESULT_FILE#Z:}" | tr '\\' /)
var=STUB_RESULT_$n
content=${!var-$STUB_RESULT}
[ "$content" = none ] || printf '%b' "$content" >"$file"
[ -n "${STUB_EXIT:-}" ] && exit "$STUB_EXIT"
kill -KILL $$
EOF
printf '#!/bin/sh\nexit 0\n' >"$work/bin/wineserver"
chmod +x "$work/bin/wine" "$work/bin/wineserver"

failures=0 cases=0
# check NAME EXPECTED_RC EXPECTED_MESSAGE_ERE [wine-run option] -- ENV...:
# runs wine-run once with the stand-in; its exit status must be EXPECTED_RC
# and its error output (without its last line end) must match the pattern.
check() {
  local name=$1 want_rc=$2 want=$3 option=()
  shift 3
  if [ "$1" != -- ]; then option=("$1"); shift; fi
  shift
  rm -f "$work/starts" "$work/second-starts.log"
  local err rc=0
  err=$(env PATH="$work/bin:$PATH" STUB_DIR="$work" KX_WINE_STATE="$work/state" KX_DISPLAY=:0 \
    KX_SECOND_START_LOG="$work/second-starts.log" "$@" \
    "$wine_run" "${option[@]}" program.exe </dev/null 2>&1 >/dev/null) || rc=$?
  cases=$((cases + 1))
  if [ "$rc" != "$want_rc" ] || ! [[ $err =~ $want ]]; then
    failures=$((failures + 1))
    echo "FAILED: $name: exit $rc (expected $want_rc), said:"
    sed 's/^/    /' <<<"$err"
    echo "  expected: $want"
  fi
}

read_as() { echo "^wine-run: program.exe had ended with exit code $1 when its Wine process died by SIGKILL \(exit 137\) in its teardown$"; }
no_result='^wine-run: program.exe: its Wine process died by SIGKILL \(exit 137\) before it had written its result \([^
]*\); it is not started again$'

# A file's content -> the exit status, and the code the message names.
while IFS='|' read -r content rc code; do
  check "result file '$content'" "$rc" "$(read_as "$code")" -- STUB_RESULT="$content"
done <<'EOF'
0\r\n|0|0
3\r\n|3|3
1\n|1|1
-1\r\n|255|-1
-1073741819\r\n|5|-1073741819
2147483647\r\n|255|2147483647
-2147483648\r\n|1|-2147483648
256\r\n|1|256
EOF

# Contents that are no exit code: the Wine process's own status stays.
while IFS= read -r content; do
  check "result file '$content'" 137 "$no_result" -- STUB_RESULT="$content"
done <<'EOF'

\r\n
0x1f ok\r\n
000\r\n
00\r\n
-0\r\n
+1\r\n
 1\r\n
1 \r\n
-\r\n
1
1\r
1\r\n2\r\n
1\r\n\r\n
1\0\r\n
2147483648\r\n
-2147483649\r\n
12345678901234567890\r\n
EOF
check "no result file written" 137 "$no_result" -- STUB_RESULT=none

# A Wine process that ends by itself: its status is the result, whatever the file holds.
check "exit by itself, file says 0" 2 '^$' -- STUB_EXIT=2 STUB_RESULT='0\r\n'

# A test program is started a second time when its first run left no result;
# the first run's death is said once, and the second run's result taken.
read_as_0=$(read_as 0)
check "test program: second run writes 0" 0 "^wine-run: program.exe: its Wine process died by SIGKILL \(exit 137\) before it had written its result; starting it a second time
${read_as_0#^}" --test -- STUB_RESULT_1='0x0\r\n' STUB_RESULT=0'\r\n'
check "test program: both runs die" 137 "^wine-run: program.exe: its Wine process died by SIGKILL \(exit 137\) before it had written its result; starting it a second time
wine-run: program.exe: the second run: its Wine process died by SIGKILL \(exit 137\) before it had written its result too$" --test -- STUB_RESULT=none
if ! grep -q "program.exe: its Wine process died by SIGKILL (exit 137) before it had written its result; the second run: " \
  "$work/second-starts.log"; then
  failures=$((failures + 1))
  echo "FAILED: the second start is not in the log:"
  cat "$work/second-starts.log"
fi

echo "wine_run_test: $cases cases, $failures failed"
[ "$failures" = 0 ]
