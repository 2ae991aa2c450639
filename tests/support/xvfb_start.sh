# Starting a virtual X server for a test script (sourced).
#
# start_xvfb DIR: starts Xvfb on a free display (its number and log in DIR), waits until it
# answers, and sets DISPLAY and XVFB_PID; calls the script's `fail` when it does not start.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$1/display" 2>"$1/xvfb.log" &
  XVFB_PID=$!
  i=0
  while [ ! -s "$1/display" ]; do
    i=$((i + 1))
    [ $i -le 200 ] || { kill "$XVFB_PID" 2>/dev/null; fail "Xvfb did not start"; }
    sleep 0.1
  done
  DISPLAY=:$(head -n 1 "$1/display")
  export DISPLAY
}

# find_window CAPTION SECONDS: prints the id of the visible window titled CAPTION, waiting up to
# SECONDS for it. xdotool gives up on the whole search when a window it looks at goes away in the
# middle (an X BadWindow error: another program's short-lived window), so the search is tried
# again until the time is up.
find_window() {
  find_until=$(($(date +%s) + $2))
  while :; do
    found=$(timeout "$2" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
    if [ -n "$found" ]; then
      printf '%s\n' "$found"
      return 0
    fi
    [ "$(date +%s)" -lt "$find_until" ] || return 1
    sleep 1
  done
}
