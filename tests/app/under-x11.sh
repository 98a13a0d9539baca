#!/bin/sh
# Runs a test executable on the X11 platform under a throw-away Xvfb display. Exits 77 (a skip for
# CTest) when Xvfb is not installed.
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "skipped: xvfb-run is not installed (scripts/setup installs it)"
  exit 77
fi
QT_QPA_PLATFORM=xcb exec xvfb-run -a "$@"
