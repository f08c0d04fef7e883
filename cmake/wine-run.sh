#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest. Now and then, with many
# programs starting at once, Wine fails to start one at all and hands it to
# its shell, which prints a "ShellExecuteEx" failure instead of running it.
# Such a start is tried again (up to three times); a program that ran keeps
# its own output and exit status, whatever they are.
#   wine-run.sh WINE PROGRAM [ARG...]
wine=$1; shift
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2 3; do
  "$wine" "$@" >"$out" 2>"$err"
  rc=$?
  if [ $rc -eq 0 ] || ! grep -aq ShellExecuteEx "$out" "$err"; then break; fi
  echo "wine-run: Wine did not start $1 (attempt $attempt)" >&2
  sleep 1
done
cat "$out"
cat "$err" >&2
exit $rc
