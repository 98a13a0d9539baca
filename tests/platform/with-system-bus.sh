#!/bin/sh
# Runs a command with a private system bus on which polkit's authority is stood in by
# python-dbusmock's polkitd template and fprintd by a bare dbusmock object that the tests shape, and
# beside it an empty bus on which nothing answers. The command talks to them as to a desktop's
# system bus (DBUS_SYSTEM_BUS_ADDRESS), never to the machine's own.
# Exits 77 (a skip for CTest) when a tool is missing, or 1 under CI, where scripts/setup installs
# them all.
# Usage: with-system-bus.sh <command> [arguments...]
python=/usr/bin/python3
missing() {
  echo "$1"
  if [ "$CI" = true ]; then exit 1; fi
  exit 77
}
command -v dbus-daemon >/dev/null 2>&1 || missing "skipped: dbus-daemon is not installed (scripts/setup installs it)"
command -v dbus-send >/dev/null 2>&1 || missing "skipped: dbus-send is not installed (scripts/setup installs it)"
"$python" -c 'import dbusmock' 2>/dev/null || missing "skipped: python3-dbusmock is not installed (scripts/setup installs it)"

dir="$(mktemp -d)" || exit 1
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

start_bus() {
  dbus-daemon --session --fork --address="unix:path=$dir/$1" --print-pid=1 >"$dir/$1.pid" || missing "skipped: dbus-daemon did not start"
  pids="$pids $(cat "$dir/$1.pid")"
}
start_bus system
start_bus empty
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/system"

"$python" -m dbusmock --system --template polkitd >"$dir/polkit.log" 2>&1 &
pids="$pids $!"
"$python" -m dbusmock --system net.reactivated.Fprint /net/reactivated/Fprint/Manager net.reactivated.Fprint.Manager \
  >"$dir/fprint.log" 2>&1 &
pids="$pids $!"

owned() {
  dbus-send --bus="$DBUS_SYSTEM_BUS_ADDRESS" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}
tries=0
until owned org.freedesktop.PolicyKit1 && owned net.reactivated.Fprint; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ]; then
    cat "$dir/polkit.log" "$dir/fprint.log"
    missing "skipped: the polkit and fprintd stand-ins did not come up on the private bus"
  fi
  sleep 0.1
done

# fprintd's one device; the tests give it its methods. The polkit stand-in lists our action, as
# polkit does once the policy file is installed.
"$python" -c "
import dbus, sys
bus = dbus.bus.BusConnection(sys.argv[1])
manager = bus.get_object('net.reactivated.Fprint', '/net/reactivated/Fprint/Manager')
manager.AddObject('/net/reactivated/Fprint/Device/0', 'net.reactivated.Fprint.Device', {}, [],
                  dbus_interface='org.freedesktop.DBus.Mock')
authority = bus.get_object('org.freedesktop.PolicyKit1', '/org/freedesktop/PolicyKit1/Authority')
authority.AddMethod('org.freedesktop.PolicyKit1.Authority', 'EnumerateActions', 's', 'a(ssssssuuua{ss})',
                    \"ret = [('com.quenor.vault.unlock', '', '', 'Quenor', '', '', dbus.UInt32(2), dbus.UInt32(2), \"
                    \"dbus.UInt32(2), dbus.Dictionary({}, signature='ss'))]\",
                    dbus_interface='org.freedesktop.DBus.Mock')
" "$DBUS_SYSTEM_BUS_ADDRESS" || missing "skipped: the fprintd stand-in took no device"

RARIV_PRIVATE_SYSTEM_BUS=1 RARIV_EMPTY_BUS_ADDRESS="unix:path=$dir/empty" "$@"
