# Shared by the desktop tests (sourced): the processes they start, ended on
# exit; fail with the logs; polling; and an X server of the test's own.
# Expects $work and $image, and $reader (the screen text reader) for screen_shows.

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# A fresh $work with a home and a writable copy of $image (freedos.img), once
# the tools the test needs, the X ones and any named, are on the machine.
fresh_work() {
  for tool in Xvfb openbox xdotool import xprop "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)"; exit 1; }
  done
  rm -rf "$work"
  mkdir -p "$work/home"
  cp "$image" "$work/freedos.img"
  chmod u+w "$work/freedos.img"
}

fail() {
  echo "FAILED: $* (display ${DISPLAY:-none})"
  for log in screen.txt program.log xvfb.log openbox.log; do
    [ -s "$work/$log" ] && { echo "--- $log"; cat "$work/$log"; }
  done
  exit 1
}

# Polls a command for up to $1 seconds.
within() {
  local seconds=$1; shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

# The display asked for, else one the server picks itself among the free ones
# (-displayfd), so that runs beside each other never share a display.
start_xvfb() {
  rm -f "$work/display"
  if [ -n "${VEMLO_XVFB_DISPLAY:-}" ]; then
    Xvfb "$VEMLO_XVFB_DISPLAY" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    echo "${VEMLO_XVFB_DISPLAY#:}" >"$work/display"
  else
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  fi
  local pid=$!
  pids+=("$pid")
  within 10 test -s "$work/display" || return 1
  export DISPLAY=":$(head -1 "$work/display")"
  within 10 xdotool getdisplaygeometry >/dev/null 2>&1 && kill -0 "$pid" 2>/dev/null
}

# The X server and a window manager.
start_desktop() {
  start_xvfb || fail "Xvfb did not start"
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  within 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "the window manager did not start"
}

# The program's main window, in $window.
window=""
find_window() {
  window=$(xdotool search --onlyvisible --name '^Vemlo-PC$' 2>/dev/null | head -1)
  [ -n "$window" ]
}

# The window's text (read from a screenshot) holds $1.
screen_shows() {
  import -window "$window" "$work/screen.png" 2>/dev/null || return 1
  "$reader" "$work/screen.png" >"$work/screen.txt" || return 1
  grep -qF -- "$1" "$work/screen.txt"
}


# Starts the program with these arguments as a user of its own (settings, data
# and the single-instance lock below $work/home) on the X server, and waits
# for its window. The test suite runs with the offscreen platform.
start_program() {
  HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
    XDG_RUNTIME_DIR=$work/home QT_QPA_PLATFORM=xcb "$program" "$@" >"$work/program.log" 2>&1 &
  program_pid=$!
  pids+=($program_pid)
  within 30 find_window || no_window
}

# Fails for a program ($program_pid) that shows no window.
no_window() {
  kill -0 "$program_pid" 2>/dev/null && echo "the program runs" || echo "the program has ended"
  for w in $(xdotool search --name . 2>/dev/null); do xdotool getwindowname "$w" 2>/dev/null; done
  fail "no Vemlo-PC window"
}

# Ends the program ($program_pid) as a user does, and fails unless it ends well.
shut_down_program() {
  # Alt+F4 asks (the program is the active one); Enter answers Yes, shut down.
  xdotool key alt+F4
  question() { xdotool search --onlyvisible --name '^Shut Down Vemlo-PC$' >/dev/null 2>&1; }
  within 10 question || fail "Alt+F4 did not ask before shutting down"
  import -window root "$work/question.png" 2>/dev/null || true
  xdotool key Return
  ended() { ! kill -0 "$program_pid" 2>/dev/null; }
  within 20 ended || fail "the program did not end after Yes"
  wait "$program_pid" || fail "the program ended with status $?"
}
