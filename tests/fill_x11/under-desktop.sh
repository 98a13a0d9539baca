#!/bin/sh
# Runs a command on a throw-away X11 desktop: Xvfb, a private D-Bus session with the accessibility
# bus turned on, and a window manager (openbox). Each piece has a few seconds to start; when one
# cannot, the script says which. Outside CI that is a skip (77); under CI (CI=true), where
# scripts/setup installs every piece, it is a failure.
# With RARIV_DESKTOP_WM=none no window manager is started: the command starts the one it needs.
# Usage: under-desktop.sh <command> [arguments...]
cannot() {
  if [ "$CI" = true ]; then
    echo "failed: $1" >&2
    exit 1
  fi
  echo "skipped: $1"
  exit 77
}

if [ "$RARIV_DESKTOP_INSIDE" != 1 ]; then
  for tool in Xvfb dbus-run-session openbox xprop dbus-send; do
    command -v "$tool" >/dev/null 2>&1 || cannot "$tool is not installed (scripts/setup installs it)"
  done
  [ -x /usr/libexec/at-spi-bus-launcher ] || cannot "at-spi2-core is not installed (scripts/setup installs it)"
  home="$(mktemp -d)" || exit 1
  mkdir -m 700 "$home/run"
  # Xvfb picks a free display number itself and writes it to the descriptor. -noreset: by default
  # the server starts over whenever its last client leaves (each xprop below is one), and a client
  # that connects in that moment, as openbox may, is turned away.
  Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$home/display" 2>"$home/xvfb.log" &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$home"' EXIT
  for _ in $(seq 100); do
    [ -s "$home/display" ] && break
    kill -0 $xvfb 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$home/display" ] || { cat "$home/xvfb.log" >&2; cannot "Xvfb did not start"; }
  DISPLAY=":$(cat "$home/display")" HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" RARIV_DESKTOP_INSIDE=1 QT_QPA_PLATFORM=xcb \
    dbus-run-session -- "$0" "$@"
  exit $?
fi

# Inside the private session: the accessibility bus, switched on as a screen reader would.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$HOME/a11y.log" 2>&1 &
launcher=$!
openbox_pid=
trap 'kill $launcher $openbox_pid 2>/dev/null' EXIT
for _ in $(seq 50); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.1
done
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>&1 ||
  { cat "$HOME/a11y.log" >&2; cannot "the accessibility bus (at-spi-bus-launcher) did not start"; }

if [ "$RARIV_DESKTOP_WM" = none ]; then
  "$@"
  exit $?
fi

openbox --sm-disable >"$HOME/openbox.log" 2>&1 &
openbox_pid=$!
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
  { cat "$HOME/openbox.log" >&2; cannot "the window manager (openbox) did not start"; }

"$@"
