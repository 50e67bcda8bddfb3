# Shared by the one-strip end-to-end tests of both programs (tests/e2e, tests/win): starting the
# program again in the strip's folder, waiting for a start to end, and three starts at once.
# The test defines strip_windows (how many strip windows are on the display) and find_strip
# (prints the strip's window once one is there); PATIENCE is how many seconds a start may take.
PATIENCE=${PATIENCE:-15}

# Starts the program in the folder in the background, its standard error in $WORK/start-NAME.err;
# sets PID.
start_again() {  # name
  (cd "$HOME_DIR" && exec "$APP") 2>"$WORK/start-$1.err" >/dev/null &
  PID=$!
}

# Waits up to PATIENCE seconds for process PID to end; sets GOT to its exit code, or "running".
wait_end() {  # pid
  GOT=running
  for _ in $(seq $((PATIENCE * 20))); do
    kill -0 "$1" 2>/dev/null || { wait "$1" && GOT=0 || GOT=$?; return 0; }
    sleep 0.05
  done
}

# What start NAME wrote to standard error, without the carriage returns of a Windows console.
said() { tr -d '\r' <"$WORK/start-$1.err"; }

# Three starts at once, with no strip before them: exactly one runs and the others end with 0
# having shown it. Sets WINNER to the one that runs.
three_at_once() {  # round
  local pids=() alive running=() ended=0 pid n
  for n in 1 2 3; do
    start_again "race-$1-$n"
    pids+=("$PID")
  done
  STRIP=$(find_strip) || fail "round $1: no strip appeared: $(cat "$WORK"/start-race-"$1"-*.err)"
  for _ in $(seq $((PATIENCE * 20))); do  # all but one end
    alive=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=$((alive + 1)); done
    [ "$alive" -le 1 ] && break
    sleep 0.05
  done
  sleep 1
  for pid in "${pids[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then running+=("$pid"); else wait "$pid" && ended=$((ended + 1)) || true; fi
  done
  [ "${#running[@]}" -eq 1 ] && [ "$ended" -eq 2 ] ||
    { kill -9 "${running[@]}" 2>/dev/null || true; fail "round $1: ${#running[@]} strips run, $ended starts ended with 0"; }
  [ "$(strip_windows)" -eq 1 ] || fail "round $1: $(strip_windows) strip windows"
  WINNER=${running[0]}
}

# Waits up to 5 s for the last strip window to go.
wait_no_strip() {
  for _ in $(seq 100); do [ "$(strip_windows)" -eq 0 ] && return 0; sleep 0.05; done
  return 1
}

# The toggle socket of the strip in FOLDER (Linux): in the user's own folder, in the home the
# user database names, named after the folder's device and inode.
socket_of() {  # folder
  python3 -c '
import os, pwd, sys
st = os.stat(sys.argv[1])
print(pwd.getpwuid(os.geteuid()).pw_dir + "/.cache/favscripts/toggle-%x-%x" % (st.st_dev, st.st_ino))' "$1"
}
