#!/usr/bin/python3
# A program of the user that answers the application's polkit check before polkit does: given the
# application's connection name, once it reads a line it sends "authorized" replies for every call
# serial in a wide range, so the check waiting for polkit's answer gets one. Prints "ready" first
# and "sent" when done.
import sys
import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

target = sys.argv[1]
bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
print("ready", flush=True)
sys.stdin.readline()
for serial in range(1, 20000):
    reply = Gio.DBusMessage.new()
    reply.set_message_type(Gio.DBusMessageType.METHOD_RETURN)
    reply.set_destination(target)
    reply.set_reply_serial(serial)
    reply.set_body(GLib.Variant("((bba{ss}))", ((True, False, {}),)))
    bus.send_message(reply, Gio.DBusSendMessageFlags.NONE)
bus.flush_sync(None)
print("sent", flush=True)
