#!/bin/sh
# Starts the real program under a virtual X server and checks that it comes up full screen on its
# screen with the application drawn, then exits 0.
set -u
program="$1"
out="$(env -u QT_QPA_PLATFORM P4V_EXIT_AFTER_FIRST_FRAME=1 timeout 60 \
  xvfb-run -a -s "-screen 0 1600x900x24" "$program" \
  --update-feed-url=http://127.0.0.1:9/downloads/desktop/windows-v2.xml 2>/dev/null)"
status=$?
echo "$out"
[ "$status" -eq 0 ] || { echo "exit code $status"; exit 1; }
echo "$out" | grep -q "^first-frame visible=1 fullscreen=1 state-fullscreen=1 drawn=1 window=0,0,1600x900 screen=0,0,1600x900$" \
  || { echo "not full screen or not drawn"; exit 1; }
