#!/usr/bin/env bash
# Runs a test program whose cases may skip themselves (no root, no loop
# devices, no mount namespace). CTest marks a whole program skipped as soon as
# its output matches a skip pattern, failures and all; here a failure always
# fails, and a run with skipped cases and no failure exits 77 (skipped).
# Usage: skipped-unless-failed.sh PATTERN PROGRAM [ARG...]
pattern=$1; shift
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
"$@" > >(tee "$out") 2>&1
rc=$?
wait # for tee
[ "$rc" -ne 0 ] && exit "$rc"
grep -qF -- "$pattern" "$out" && exit 77
exit 0
