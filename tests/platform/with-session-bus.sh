#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked Secret Service (gnome-keyring) of
# its own, so tests of the desktop secret store and of session-bus signals never touch the real
# session or keyring. Exits 77 (a skip for CTest) when the tools are missing.
# Usage: with-session-bus.sh <command> [arguments...]
if [ "$RARIV_PRIVATE_SESSION" != 1 ]; then
  for tool in dbus-run-session gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "skipped: $tool is not installed (scripts/setup installs it)"
      exit 77
    fi
  done
  home="$(mktemp -d)" || exit 1
  trap 'rm -rf "$home"' EXIT
  mkdir -m 700 "$home/run"
  # The bus's socket goes to the throw-away home too, rather than to /tmp as the desktop's own
  # session does: a test run as another user (the polkit suites run as nobody) may not write there.
  cat >"$home/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=$home/run</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  # The keyring's files and sockets go to the throw-away home, never to the person's own.
  HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
    RARIV_PRIVATE_SESSION=1 dbus-run-session --config-file="$home/session.conf" -- "$0" "$@"
  exit $?
fi
# Inside the private bus: start the keyring with a throw-away password on standard input and take
# the environment lines it prints.
env_lines="$(printf 'rariv-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
if [ $? -ne 0 ]; then
  echo "skipped: gnome-keyring-daemon could not start a Secret Service"
  exit 77
fi
for line in $env_lines; do
  case "$line" in *=*) export "$line" ;; esac
done
exec "$@"
