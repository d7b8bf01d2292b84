#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# check-ensure-packages.sh: tools/ensure-packages waits for apt's locks
# when another package manager holds them, says so once, and then installs;
# with too short a wait it fails.  Needs root and python3 (apt takes fcntl
# locks, which flock(1) does not conflict with, so python's lockf holds
# them).  It holds the machine's real locks for a few seconds each time.
#
# The package asked for is cmake, which every dovu build has: a stand-in
# dpkg-query on PATH says it is missing, so that ensure-packages runs
# apt-get update and apt-get install, which finds it installed and changes
# nothing.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
ensure=$here/../../tools/ensure-packages
fail() { echo "check-ensure-packages: $*" >&2; exit 1; }
if [ "$(id -u)" -ne 0 ] || ! command -v python3 >/dev/null; then
    echo "check-ensure-packages: skipped (needs root and python3)"
    exit 0
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
printf '#!/bin/sh\necho "unknown ok not-installed"\n' >"$scratch/bin/dpkg-query"
chmod +x "$scratch/bin/dpkg-query"

# hold SECONDS LOCK...: holds the locks in the background for SECONDS and
# returns once they are held; $scratch/released appears as it lets go.
hold() {
    rm -f "$scratch/held" "$scratch/released"
    python3 - "$scratch" "$@" <<'PY' &
import fcntl, os, sys, time
scratch, seconds, locks = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
files = [open(path, "a") for path in locks]
for f in files:
    fcntl.lockf(f, fcntl.LOCK_EX)
open(os.path.join(scratch, "held"), "w").close()
time.sleep(seconds)
open(os.path.join(scratch, "released"), "w").close()
PY
    holder=$!
    while [ ! -e "$scratch/held" ]; do
        kill -0 "$holder" 2>/dev/null || fail "could not take the locks $*"
        sleep 0.1
    done
}

# run_ensure WAIT: ensure-packages cmake with DOVU_APT_WAIT=WAIT; sets status.
run_ensure() {
    status=0
    PATH="$scratch/bin:$PATH" DOVU_APT_WAIT=$1 "$ensure" cmake >"$scratch/out" 2>"$scratch/err" || status=$?
    wait "$holder"
}

# waits_then_installs SECONDS LOCK: the wait ends when the lock is let go.
waits_then_installs() {
    hold "$1" "$2"
    run_ensure 60
    [ "$status" -eq 0 ] || fail "with $2 held: exit $status: $(cat "$scratch/err")"
    [ -e "$scratch/released" ] || fail "with $2 held: it finished before the lock was let go"
    said=$(grep -c '^ensure-packages: waiting (at most 60 s) for another package manager: Could not get lock ' \
        "$scratch/err" || true)
    [ "$said" -eq 1 ] || fail "with $2 held: said $said times that it waits: $(cat "$scratch/err")"
    grep -qF "$2" "$scratch/err" || fail "with $2 held: the lock is not named: $(cat "$scratch/err")"
}

# apt-get update needs the lists' lock; apt-get install the dpkg front end's.
waits_then_installs 3 /var/lib/apt/lists/lock
waits_then_installs 3 /var/lib/dpkg/lock-frontend

# A wait shorter than the hold fails, with apt's message.
for lock in /var/lib/apt/lists/lock /var/lib/dpkg/lock-frontend; do
    hold 4 "$lock"
    run_ensure 1
    [ "$status" -ne 0 ] || fail "with $lock held for 4 s and a wait of 1 s it succeeded"
    grep -q "^E: .*$lock" "$scratch/err" || fail "with $lock held, a short wait says: $(cat "$scratch/err")"
done
echo "check-ensure-packages: waited for each lock and installed; a short wait failed"
