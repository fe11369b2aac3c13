#!/usr/bin/env bash
# Starts a built program once, as a new user does, on an X server of its own with a home of its
# own, and has it quit through its normal quit path after a few seconds of its event loop:
#     start_program.sh PROGRAM
# Fails unless it exits with status 0, its event loop ran, it asked nothing and logged no error,
# and it left neither its lock file nor a crash log behind.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
program="$1"
[ -x "$program" ] || { echo "no program at $program"; exit 1; }

home="$(mktemp -d)"
trap 'stop_xvfb; rm -rf "$home"' EXIT
use_private_home "$home"
mkdir -p "$home/config/Zonels"
# A first launch (the sample picker and the tips come up) that does not reach the network.
printf '[General]\nCheckForUpdates=false\n' >"$home/config/Zonels/Zonels.conf"
start_xvfb

set +e
ZONELS_AUTO_ANSWER=no ZONELS_QUIT_AFTER_MS=3000 timeout -k 10 300 "$program" >"$home/output.txt" 2>&1
status=$?
set -e

log="$home/state/Zonels/zonels-log.txt"
problems=()
[ "$status" -eq 0 ] || problems+=("it exited with status $status")
grep -q "exec\.\.\." "$log" 2>/dev/null || problems+=("its log does not show the event loop running")
if grep -q "ALERT: " "$log" 2>/dev/null; then problems+=("it asked or alerted"); fi
if grep -q " ERROR\]" "$log" 2>/dev/null; then problems+=("it logged an error"); fi
[ ! -e "$home/state/Zonels/zonels-lockfile" ] || problems+=("it left its lock file")
[ ! -e "$home/state/Zonels/zonels-crash-log.txt" ] || problems+=("it wrote a crash log")

if [ ${#problems[@]} -eq 0 ]; then
    echo "$program started and quit cleanly"
    exit 0
fi
echo "$program did not start and quit cleanly:"
printf '    %s\n' "${problems[@]}"
echo "--- its output:"
tail -n 100 "$home/output.txt"
echo "--- its log:"
tail -n 100 "$log" 2>/dev/null || true
exit 1
