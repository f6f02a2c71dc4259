#!/bin/sh
# Runs a command under a virtual X display of its own and ends the display with it:
#   run_under_xvfb.sh "<Xvfb options>" command [argument...]
# Xvfb chooses a free display number itself (-displayfd), so tests started together never pick
# the same one, as `xvfb-run -a` can when two look for a free number at the same moment.
set -u
options=$1
shift
work=$(mktemp -d) || exit 1
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# shellcheck disable=SC2086 # the options are several words
Xvfb -displayfd 3 $options 3>"$work/display" 2>"$work/log" &
server=$!
tries=0
# The number arrives once the server accepts connections.
while ! grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; do
  if ! kill -0 "$server" 2>/dev/null; then
    cat "$work/log" >&2
    echo "run_under_xvfb: Xvfb did not start" >&2
    server=
    exit 1
  fi
  tries=$((tries + 1))
  if [ "$tries" -gt 600 ]; then
    echo "run_under_xvfb: Xvfb named no display within 60 seconds" >&2
    exit 1
  fi
  sleep 0.1
done
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY
"$@"
status=$?
exit "$status"
