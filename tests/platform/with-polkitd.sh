#!/bin/sh
# Runs a command against Debian's own polkitd on a private system bus: the policy file installed
# into polkit's actions folder by scripts/install-polkit-policy, as scripts/setup installs it, and a
# rules file whose answer for our action the test chooses by writing "yes", "no", "slow-no" (no,
# after four seconds) or anything else (the person's own authentication, which no agent answers here)
# into $RARIV_POLKIT_ANSWER. polkitd runs in a mount namespace of its own, where its actions and
# rules folders are the test's, so the machine's polkit is never touched.
#
# Polkit grants root everything, so the command runs as nobody, with a home (and temporary folder)
# of its own: a machine's /tmp need not be open to nobody.
# Needs root (unshare -m, bind mounts, setpriv); without it, or without polkitd, it exits 77 (a skip
# for CTest), and 1 under CI, where everything needed is there.
# Usage: with-polkitd.sh <command> [arguments...]
here="$(cd "$(dirname "$0")" && pwd)"
missing() {
  echo "$1"
  if [ "$CI" = true ]; then exit 1; fi
  exit 77
}
polkitd=/usr/lib/polkit-1/polkitd
[ -x "$polkitd" ] || missing "skipped: Debian's polkitd is not installed (scripts/setup installs it)"
command -v dbus-daemon >/dev/null 2>&1 || missing "skipped: dbus-daemon is not installed (scripts/setup installs it)"
[ "$(id -u)" -eq 0 ] || missing "skipped: polkitd's own folders are replaced in a private mount namespace, which needs root (CI runs as root)"
unshare -m true 2>/dev/null || missing "skipped: this machine refuses private mount namespaces (unshare -m)"
command -v setpriv >/dev/null 2>&1 || missing "skipped: setpriv is not installed"
user=nobody
uid="$(id -u "$user")" || missing "skipped: no user nobody to run the test as"
gid="$(id -g "$user")"
# A folder on the way to the build or the clone that others may not enter keeps nobody out of both.
setpriv --reuid="$uid" --regid="$gid" --clear-groups sh -c '[ -x "$1" ] && [ -r "$2" ]' - "$1" "$here/polkit-spoof.py" ||
  missing "skipped: $user, whom the test runs as, cannot reach $1 or $here (a folder on the way is closed to others)"

dir="$(mktemp -d)" || exit 1
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
chmod 755 "$dir"
mkdir -p "$dir/actions" "$dir/rules" "$dir/none" "$dir/home"
chmod 755 "$dir/actions" "$dir/rules" "$dir/none"
bash "$here/../../scripts/install-polkit-policy" "$dir/actions" || exit 1
echo yes >"$dir/answer"
cat >"$dir/rules/10-rariv-test.rules" <<RULES
polkit.addRule(function(action, subject) {
  if (action.id != "com.quenor.vault.unlock") return polkit.Result.NOT_HANDLED;
  var answer = polkit.spawn(["/bin/cat", "$dir/answer"]).trim();
  if (answer == "yes") return polkit.Result.YES;
  if (answer == "no") return polkit.Result.NO;
  if (answer == "slow-no") { polkit.spawn(["/bin/sleep", "4"]); return polkit.Result.NO; }
  return polkit.Result.AUTH_SELF;
});
RULES
chmod 644 "$dir/rules/10-rariv-test.rules"
# The test switches the answer and takes the action away and back.
chown "$uid:$gid" "$dir/answer" "$dir/actions" "$dir/actions"/* "$dir/home"

cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <!-- Replies nobody asked for are let through, so a test sees the program itself refuse them. -->
    <allow send_requested_reply="false" send_type="method_return"/>
    <allow send_requested_reply="false" send_type="error"/>
    <allow receive_requested_reply="false" receive_type="method_return"/>
    <allow receive_requested_reply="false" receive_type="error"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$dir/bus.conf" --fork --print-pid=1 >"$dir/bus.pid" || missing "skipped: dbus-daemon did not start"
pids="$pids $(cat "$dir/bus.pid")"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus"

unshare -m sh -c "mount --make-rprivate / && mount --bind '$dir/actions' /usr/share/polkit-1/actions \
  && mount --bind '$dir/rules' /etc/polkit-1/rules.d && mount --bind '$dir/none' /usr/share/polkit-1/rules.d \
  && exec '$polkitd' --no-debug" >"$dir/polkitd.log" 2>&1 &
pids="$pids $!"

tries=0
until dbus-send --bus="$DBUS_SYSTEM_BUS_ADDRESS" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q 'boolean true'; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ]; then
    cat "$dir/polkitd.log"
    missing "skipped: polkitd did not come up on the private bus"
  fi
  sleep 0.1
done

cd "$dir/home" || exit 1
HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/config" XDG_DATA_HOME="$dir/home/data" XDG_CACHE_HOME="$dir/home/cache" \
  XDG_RUNTIME_DIR="$dir/home" TMPDIR="$dir/home" RARIV_REAL_POLKIT=1 RARIV_POLKIT_ANSWER="$dir/answer" RARIV_POLKIT_ACTIONS="$dir/actions" \
  RARIV_POLKIT_SPOOF="$here/polkit-spoof.py" RARIV_PICTURES="$dir/home/out" \
  setpriv --reuid="$uid" --regid="$gid" --clear-groups "$@"
status=$?
# Pictures the test drew go where the other suites' go.
pictures="${RARIV_PICTURES:-$RARIV_BUILD}"
if [ -n "$pictures" ] && [ -d "$dir/home/out/pictures" ]; then
  mkdir -p "$pictures/pictures" && cp -r "$dir/home/out/pictures/." "$pictures/pictures/"
fi
exit $status
