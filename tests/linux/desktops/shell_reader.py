#!/usr/bin/python3
"""What a running GNOME Shell tells of the windows and applications it
tracks, and a picture of its screen, through its own interfaces.

    shell_reader.py windows        one line a window: app id, title, client
                                   type (0 Wayland, 1 X11), tab-separated
    shell_reader.py applications   one line a running application: its id
    shell_reader.py screenshot PNG the whole screen

The Shell answers these only to its portal backends, whom it knows by their
names on the session bus: on the tests' own bus, the reader takes the GNOME
backend's name for itself. (org.gnome.Shell.Eval would read more, but the
Shell refuses it outside its unsafe mode.) Uses the bus of
DBUS_SESSION_BUS_ADDRESS; exits with 1 when the Shell does not answer.
"""
import sys
import time

from gi.repository import Gio, GLib

TRUSTED_NAME = "org.freedesktop.impl.portal.desktop.gnome"

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "RequestName", GLib.Variant("(su)", (TRUSTED_NAME, 4)), None,
                      Gio.DBusCallFlags.NONE, -1, None)
if reply.unpack()[0] != 1:
    sys.exit("could not own " + TRUSTED_NAME)


def ask(name, path, interface, method, arguments=None):
    # The Shell learns of the name's new owner from the bus a moment later.
    for _ in range(50):
        try:
            return bus.call_sync(name, path, interface, method, arguments, None,
                                 Gio.DBusCallFlags.NONE, 10000, None).unpack()
        except GLib.Error as error:
            if "AccessDenied" not in error.message:
                sys.exit(error.message)
            time.sleep(0.1)
    sys.exit("the Shell refused " + method)


command = sys.argv[1]
if command == "windows":
    (windows,) = ask("org.gnome.Shell.Introspect", "/org/gnome/Shell/Introspect",
                     "org.gnome.Shell.Introspect", "GetWindows")
    for properties in windows.values():
        print("%s\t%s\t%s" % (properties.get("app-id", ""), properties.get("title", ""),
                              properties.get("client-type", "")))
elif command == "applications":
    (applications,) = ask("org.gnome.Shell.Introspect", "/org/gnome/Shell/Introspect",
                          "org.gnome.Shell.Introspect", "GetRunningApplications")
    for application in applications:
        print(application)
elif command == "screenshot":
    success, _ = ask("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                     "org.gnome.Shell.Screenshot", "Screenshot",
                     GLib.Variant("(bbs)", (False, False, sys.argv[2])))
    sys.exit(0 if success else 1)
else:
    sys.exit("unknown command " + command)
