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
