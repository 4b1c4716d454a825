#!/usr/bin/python3
"""What a container lacks of a machine's system bus, for a real GNOME Shell
started by the tests: GNOME's display manager and systemd's login manager.

    system_stand_in.py SESSION_ID

GNOME Shell makes its screen shield, which serves the screensaver, only when
the display manager on the system bus is new enough (its property Version)
and systemd's seats exist; it follows its login session's Lock, Unlock and
Active through the login manager. A container runs neither: this stands in
for the machine, not for the desktop. Owns both names on the system bus of
DBUS_SYSTEM_BUS_ADDRESS, then prints "ready".
"""
import sys

from gi.repository import Gio, GLib

DISPLAY_MANAGER = """
<node>
  <interface name="org.gnome.DisplayManager.Manager">
    <method name="RegisterSession">
      <arg type="a{sv}" name="details" direction="in"/>
    </method>
    <property name="Version" type="s" access="read"/>
  </interface>
</node>"""

LOGIN_MANAGER = """
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="GetSession">
      <arg type="s" name="session_id" direction="in"/>
      <arg type="o" name="object_path" direction="out"/>
    </method>
    <method name="ListSessions">
      <arg type="a(susso)" name="sessions" direction="out"/>
    </method>
    <method name="CanSuspend">
      <arg type="s" name="result" direction="out"/>
    </method>
    <signal name="PrepareForSleep">
      <arg type="b" name="start"/>
    </signal>
  </interface>
</node>"""

LOGIN_SESSION = """
<node>
  <interface name="org.freedesktop.login1.Session">
    <method name="SetLockedHint">
      <arg type="b" name="locked" direction="in"/>
    </method>
    <signal name="Lock"/>
    <signal name="Unlock"/>
    <property name="Id" type="s" access="read"/>
    <property name="Active" type="b" access="read"/>
    <property name="LockedHint" type="b" access="read"/>
    <property name="Class" type="s" access="read"/>
  </interface>
</node>"""

session_id = sys.argv[1]
# logind escapes a session id into its object path as any other name.
session_path = "/org/freedesktop/login1/session/" + "".join(
    c if c.isalnum() else "_%02x" % ord(c) for c in session_id)
properties = {
    "Version": GLib.Variant("s", "43.0"),
    "Id": GLib.Variant("s", session_id),
    "Active": GLib.Variant("b", True),
    "LockedHint": GLib.Variant("b", False),
    "Class": GLib.Variant("s", "user"),
}
bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "GetSession":
        invocation.return_value(GLib.Variant("(o)", (session_path,)))
    elif method == "ListSessions":
        invocation.return_value(GLib.Variant(
            "(a(susso))", ([(session_id, 0, "user", "seat0", session_path)],)))
    elif method == "CanSuspend":
        invocation.return_value(GLib.Variant("(s)", ("na",)))
    else:
        if method == "SetLockedHint":
            properties["LockedHint"] = GLib.Variant("b", parameters.unpack()[0])
        invocation.return_value(None)


def on_property(connection, sender, path, interface, name):
    return properties.get(name)


for xml, path in ((DISPLAY_MANAGER, "/org/gnome/DisplayManager/Manager"),
                  (LOGIN_MANAGER, "/org/freedesktop/login1"),
                  (LOGIN_SESSION, session_path)):
    bus.register_object(path, Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0], on_call,
                        on_property, None)
for name in ("org.gnome.DisplayManager", "org.freedesktop.login1"):
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "RequestName", GLib.Variant("(su)", (name, 4)), None,
                          Gio.DBusCallFlags.NONE, -1, None)
    if reply.unpack()[0] != 1:
        sys.exit("could not own " + name)
print("ready", flush=True)
GLib.MainLoop().run()
