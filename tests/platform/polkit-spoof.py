#!/usr/bin/python3
# A program of the user that answers the application's polkit check before polkit does: given the
# application's connection name, once it reads "go" it sends "authorized" replies for every call
# serial in a wide range, over and over, until it reads "stop" (or 20 seconds pass). Whenever the
# check is waiting for polkit's answer, a pass soon reaches its serial. Prints "ready" first and
# then "sent" with the number of passes.
import sys
import threading
import time
import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

target = sys.argv[1]
bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
stop = threading.Event()


def listen():
    for line in sys.stdin:
        if line.strip() == "stop":
            break
    stop.set()


print("ready", flush=True)
sys.stdin.readline()
threading.Thread(target=listen, daemon=True).start()
body = GLib.Variant("((bba{ss}))", ((True, False, {}),))
passes = 0
began = time.monotonic()
while not stop.is_set() and time.monotonic() - began < 20:
    for serial in range(1, 20000):
        reply = Gio.DBusMessage.new()
        reply.set_message_type(Gio.DBusMessageType.METHOD_RETURN)
        reply.set_destination(target)
        reply.set_reply_serial(serial)
        reply.set_body(body)
        bus.send_message(reply, Gio.DBusSendMessageFlags.NONE)
    bus.flush_sync(None)
    passes += 1
print("sent, %d passes in %.1f s" % (passes, time.monotonic() - began), flush=True)
