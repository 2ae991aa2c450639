# The installer's dialog as pixels on the virtual X server, for the installer tests (sourced).
# Coordinates are the dialog's client area; CLIENT_X and CLIENT_Y place it in the X window (0 0
# when the X window is the client area, the frame's border and caption where Wine draws them).
CLIENT_X=0
CLIENT_Y=0

# The pixels of a part of an X window, one "x,y #RRGGBB" line each (X window coordinates).
pixels() { # window geometry (WxH+X+Y)
  timeout 10 import -window "$1" -crop "$2" +repage -depth 8 txt:- 2>/dev/null |
    awk -F'[,: ]+' -v geometry="$2" '
      BEGIN { split(geometry, g, "[x+]"); x0 = g[3]; y0 = g[4] }
      /^[0-9]/ { for (i = 1; i <= NF; i++) if ($i ~ /^#/) { hex = substr($i, 1, 7); break }
                 print $1 + x0 "," $2 + y0, toupper(hex) }'
}

# A box of the client area as an X window geometry.
client_box() { # left top width height
  echo "${3}x${4}+$((CLIENT_X + $1))+$((CLIENT_Y + $2))"
}

# How many pixels of a box of the client area differ from the background: text was drawn there.
ink() { # window left top width height background
  pixels "$1" "$(client_box "$2" "$3" "$4" "$5")" | awk -v bg="$6" '$2 != bg { n++ } END { print n + 0 }'
}

# Waits until the label shows two lines of text and the cancel button its caption (the first
# paint may take a moment on a fresh server); sets background. Fails (1) when they never show.
await_dialog_texts() { # window
  i=0
  while [ $i -lt 100 ]; do
    i=$((i + 1))
    background=$(pixels "$1" "$(client_box 5 5 1 1)" | awk '{ print $2 }')
    if [ "$(ink "$1" 24 10 278 13 "$background")" -gt 0 ] &&
      [ "$(ink "$1" 24 25 278 13 "$background")" -gt 0 ] &&
      [ "$(ink "$1" 181 77 60 15 "$background")" -gt 0 ]; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Polls the progress bar until it is full, while the installer runs (the stub pauses two to three
# seconds with it before the setup program starts): outline black (23 and 302 across, 45 and 59
# down; the frame's right edge at 303), the inside all one colour, the fill colour when given,
# else any but white (the empty bar) and the background. The last look stays in the file LAST.
await_full_bar() { # window installer-pid fill last
  i=0
  while [ $i -lt 200 ] && kill -0 "$2" 2>/dev/null; do
    i=$((i + 1))
    pixels "$1" "$(client_box 23 45 281 15)" >"$4"
    verdict=$(awk -v cx="$CLIENT_X" -v cy="$CLIENT_Y" -v want="$3" -v bg="$background" '
      { split($1, p, ","); x = p[1] - cx; y = p[2] - cy }
      x == 23 || x == 302 || x == 303 || y == 45 || y == 59 { if ($2 != "#000000") bad++; next }
      { if (fill == "") fill = $2; if ($2 != fill) bad++ }
      END { ok = want != "" ? fill == want : fill != "#FFFFFF" && fill != bg
            print (NR == 281 * 15 && bad == 0 && ok) ? "full" : "not yet" }' "$4")
    [ "$verdict" = full ] && return 0
    sleep 0.05
  done
  return 1
}

# Presses Esc (which must press nothing) and Enter in the dialog, sees the full bar (FILL as for
# await_full_bar) and the label's single working line, and waits for the installer to end; sets
# code to its exit status. SHOT, when given, is a picture of the window taken with the full bar.
# Failures go to the caller's fail.
run_dialog_to_end() { # window installer-pid fill scratch-dir [shot]
  xdotool windowfocus --sync "$1" key Escape Return
  await_full_bar "$1" "$2" "$3" "$4/bar.txt" ||
    fail "the full bar was never seen; last seen: $(awk '{ print $2 }' "$4/bar.txt" |
      sort | uniq -c | tr '\n' ' ')"
  [ "$(ink "$1" 24 25 278 13 "$background")" -eq 0 ] || fail "the label still shows its first text"
  [ -z "${5:-}" ] || timeout 10 import -window "$1" -strip "$5"
  echo "== Waiting for the end"
  i=0
  while kill -0 "$2" 2>/dev/null; do
    i=$((i + 1))
    [ $i -le 600 ] || fail "the installer did not end"
    sleep 0.1
  done
  code=0
  wait "$2" || code=$?
}
