#!/usr/bin/env bash
# tools/gtest-repeat's bounds, with a stand-in test program that notes each
# start's arguments: the count bounds are met exactly, the time bound stops
# the repeats between the two counts, a failing start ends the repeats with
# its status.
#
#   gtest_repeat_test.sh GTEST_REPEAT
set -u
repeat=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-gtest-repeat-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The stand-in: notes its arguments, takes STUB_PACE seconds a repeat, and
# fails (exit 3) at start STUB_FAIL_AT.
cat >"$work/program" <<'EOF'
#!/usr/bin/env bash
printf '%s|' "$@" >>"$STUB_DIR/starts"
echo >>"$STUB_DIR/starts"
n=$(wc -l <"$STUB_DIR/starts")
[ "$n" = "${STUB_FAIL_AT:-0}" ] && exit 3
count=${*: -1}
count=${count#--gtest_repeat=}
sleep "$(awk -v pace="${STUB_PACE:-0}" -v n="$count" 'BEGIN { print pace * n }')"
exit 0
EOF
chmod +x "$work/program"

failures=0
# check NAME EXPECTED_RC EXPECTED_STARTS MAX MIN SECONDS [ENV...]: the
# arguments of every start, one line each, must be EXPECTED_STARTS.
check() {
  local name=$1 want_rc=$2 want=$3 max=$4 min=$5 seconds=$6 rc=0
  shift 6
  rm -f "$work/starts"
  env STUB_DIR="$work" "$@" "$repeat" "$max" "$min" "$seconds" "$work/program" --a "b c" \
    >"$work/out" 2>&1 || rc=$?
  local got
  got=$(cat "$work/starts" 2>/dev/null)
  if [ "$rc" != "$want_rc" ] || [ "$got" != "$want" ]; then
    failures=$((failures + 1))
    echo "FAILED: $name: exit $rc (expected $want_rc), starts:"
    sed 's/^/    /' <<<"$got"
    echo "  expected:"
    sed 's/^/    /' <<<"$want"
    sed 's/^/  said: /' "$work/out"
  fi
}
# refused NAME MAX MIN SECONDS SAYS: refused with exit 2 before any start,
# saying why in the line "gtest-repeat: SAYS".
refused() {
  local name=$1 says=$5
  check "$name" 2 "" "$2" "$3" "$4"
  if ! grep -qxF "gtest-repeat: $says" "$work/out"; then
    failures=$((failures + 1))
    echo "FAILED: $name: did not say: gtest-repeat: $says"
    sed 's/^/  said: /' "$work/out"
  fi
}

# No time to spare (the least count takes longer than the time): the least
# count in one start.
check "no time" 0 "--a|b c|--gtest_repeat=2|" 20 2 1 STUB_PACE=0.6
# Time to spare: the rest of the greatest count in one more start.
check "time to spare" 0 "--a|b c|--gtest_repeat=10|
--a|b c|--gtest_repeat=10|" 20 10 1000
check "least equal to greatest" 0 "--a|b c|--gtest_repeat=7|" 7 7 1000
check "leading zeros are decimal" 0 "--a|b c|--gtest_repeat=8|
--a|b c|--gtest_repeat=1|" 09 08 1000
check "more leading zeros than digits fit" 0 "--a|b c|--gtest_repeat=3|" 00000000000003 0000000000003 \
  000000000001000
# The largest bounds the arithmetic takes, the pace's product (time left
# times repeats done) near its largest: the rest in a second start.
check "largest bounds" 0 "--a|b c|--gtest_repeat=500000000|
--a|b c|--gtest_repeat=499999999|" 999999999 500000000 999999
# Bounds under which nothing would run, that are no whole numbers, or that
# are larger than the arithmetic takes: refused before any start.
refused "least above greatest" 5 10 1000 "MAX 5 is below MIN 10"
refused "least 0" 5 0 1000 "MIN 0 is below 1"
refused "greatest 0" 0 0 1000 "MIN 0 is below 1"
refused "no seconds" 20 10 0 "SECONDS 0 is below 1"
refused "greatest not a number" x 10 1000 "MAX 'x' is not a whole number"
refused "least not a number" 20 1.5 1000 "MIN '1.5' is not a whole number"
refused "seconds not a number" 20 10 abc "SECONDS 'abc' is not a whole number"
refused "least negative" 20 -1 1000 "MIN '-1' is not a whole number"
refused "least empty" 20 "" 1000 "MIN '' is not a whole number"
refused "seconds too long" 20 10 12345678901 "SECONDS '12345678901' is too large (at most 999999)"
refused "seconds one too long" 20 10 1000000 "SECONDS '1000000' is too large (at most 999999)"
refused "greatest too large" 9999999999 2 10 "MAX '9999999999' is too large (at most 999999999)"
refused "least too large" 20 1000000000 10 "MIN '1000000000' is too large (at most 999999999)"
# 2^64 + 1, which 64-bit arithmetic would read as 1.
refused "greatest past 64 bits" 18446744073709551617 1 10 \
  "MAX '18446744073709551617' is too large (at most 999999999)"
refused "too large behind leading zeros" 20 10 0001000000 "SECONDS '0001000000' is too large (at most 999999)"
# A failing start ends the repeats with its status.
check "second start fails" 3 "--a|b c|--gtest_repeat=4|
--a|b c|--gtest_repeat=4|" 8 4 1000 STUB_FAIL_AT=2
check "first start fails" 3 "--a|b c|--gtest_repeat=4|" 8 4 1000 STUB_FAIL_AT=1

# The time bound: repeats of 0.1 s with 3 s to go end between the counts,
# after the least count and well before the greatest.
rm -f "$work/starts"
if ! env STUB_DIR="$work" STUB_PACE=0.1 "$repeat" 1000 3 3 "$work/program" >"$work/out" 2>&1; then
  failures=$((failures + 1))
  echo "FAILED: time bound: the run failed"
  cat "$work/out"
else
  total=$(sed 's/.*--gtest_repeat=\([0-9]*\)|$/\1/' "$work/starts" | awk '{ n += $1 } END { print n }')
  first=$(head -n 1 "$work/starts")
  if [ "$first" != "--gtest_repeat=3|" ] || [ "$total" -lt 4 ] || [ "$total" -ge 1000 ]; then
    failures=$((failures + 1))
    echo "FAILED: time bound: $total repeats (expected 4 to 999, the first start 3), starts:"
    sed 's/^/    /' "$work/starts"
  fi
fi

echo "gtest_repeat_test: $failures failed"
[ "$failures" = 0 ]
