#!/bin/sh
# scripts/in-turn: two runs take turns where the lock file's file system gives
# locks; where it gives none (the stand-in, tests/support/no_locks.c, fails
# them under one directory) the command runs all the same, and that is said.
# The command's status comes back either way.
# Usage: in_turn_test.sh <scripts/in-turn> <the stand-in library>
in_turn=$1
no_locks=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# Locks work: the second run waits for the first one's end.
"$in_turn" "$dir/turn.lock" sh -c "touch '$dir/first'; while [ ! -e '$dir/go' ]; do sleep 0.02; done; touch '$dir/first-done'" &
first=$!
while [ ! -e "$dir/first" ]; do sleep 0.02; done
"$in_turn" "$dir/turn.lock" sh -c "test -e '$dir/first-done' && touch '$dir/second'" &
second=$!
# Once the second run's lock waits behind the first's (a blocked lock of the
# file in the system's table), it has not run.
inode=$(stat -c %i "$dir/turn.lock")
tries=0
until grep -q -- "-> FLOCK .*:$inode " /proc/locks; do
  [ -e "$dir/second" ] && fail "the second run did not wait for its turn"
  tries=$((tries + 1))
  [ $tries -gt 3000 ] && fail "the second run's lock never waited for the first's"
  sleep 0.02
done
[ -e "$dir/second" ] && fail "the second run did not wait for its turn"
touch "$dir/go"
wait $first || fail "the first run failed"
wait $second || fail "the second run ran before the first had ended"
[ -e "$dir/second" ] || fail "the second run did not run"
"$in_turn" "$dir/turn.lock" sh -c 'exit 3'
[ $? -eq 3 ] || fail "the command's status did not come back"

# No locks under the directory: the command runs, the reason is said.
out=$(LD_PRELOAD="$no_locks" TALVO_NO_LOCKS_UNDER="$dir" "$in_turn" "$dir/turn.lock" sh -c 'echo ran; exit 4' 2>"$dir/said")
status=$?
[ "$out" = ran ] || fail "without locks the command did not run: '$out'"
[ $status -eq 4 ] || fail "without locks the command's status did not come back: $status"
grep -q "^$dir/turn.lock cannot be locked (No locks available): going on without waiting" "$dir/said" ||
  fail "without locks nothing was said: $(cat "$dir/said")"
# A lock file elsewhere is locked as before.
LD_PRELOAD="$no_locks" TALVO_NO_LOCKS_UNDER="$dir/elsewhere" "$in_turn" "$dir/turn.lock" true 2>"$dir/said" ||
  fail "a lock that works failed"
[ -s "$dir/said" ] && fail "a lock that works was said to fail: $(cat "$dir/said")"
echo "in-turn: turns taken, and no locks said and gone on without"
