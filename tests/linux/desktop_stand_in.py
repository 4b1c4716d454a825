#!/usr/bin/python3
"""A stand-in for the desktop's services that keep a computer awake and
announce its screensaver, for tests.

    desktop_stand_in.py RECORD SERVICE...
    desktop_stand_in.py --interface SERVICE

SERVICE is one of
  session-manager          GNOME's org.gnome.SessionManager
  hung-session-manager     the same name, but its Inhibit never answers, as a
                           session manager that hangs
  late-session-manager     the same name, granting each Inhibit only after six
                           seconds, longer than a caller waits, as a busy one
  xfce-session-manager     Xfce's org.xfce.SessionManager as xfce4-session 4.18
                           has it: no Inhibit (a call gets UnknownMethod)
  power-management         org.freedesktop.PowerManagement.Inhibit, as Xfce's
                           power manager and KDE's PowerDevil serve it
  portal                   the desktop portal's org.freedesktop.portal.Inhibit,
                           with its inhibit monitor
  late-portal              the same, taking up each Inhibit only after six
                           seconds: its request object, made as it answers
                           (xdg-desktop-portal exports it, then answers), is
                           not there before
  gnome-screensaver        GNOME Shell's org.gnome.ScreenSaver
  freedesktop-screensaver  org.freedesktop.ScreenSaver, as KDE has it
  xfce-screensaver         Xfce's org.xfce.ScreenSaver, as xfce4-screensaver
                           4.18 has it (its doc/dbus-interface.xml)
  mate-screensaver         MATE's org.mate.ScreenSaver, as mate-screensaver
                           1.26 introspects itself
  cinnamon-screensaver     Cinnamon's org.cinnamon.ScreenSaver, as
                           cinnamon-screensaver 5.6's library (libcscreensaver)
                           describes it
  screensaver-on           the screensaver starts on
Each owns its name on the session bus and answers as the real service does.
Every call received is appended to RECORD as one line of tab-separated
fields: the method, then its arguments ("Inhibit\torg.example.App\t0\tReason\t4"),
then the cookie answered, if any (a late Inhibit is recorded as it is
granted); the portal's options appear as their "reason" alone, its request
handles as "request" and its monitors' sessions as "session". The line "ready"
follows once every name is owned. With --interface, it prints the interface
a service offers and ends: the tests hold it against the real service's.

Where a real service runs here, the tests use it (tests/linux/desktops):
GNOME's session manager and screensaver beside GNOME Shell, Xfce's session
and power managers. The stand-ins serve what no real service can here:
  hung-session-manager     a real session manager hangs only when stopped
                           (SIGSTOP), which would hold up every other test
                           sharing that desktop
  portal                   xdg-desktop-portal runs here, but answers Inhibit
                           only through a desktop's backend, which asks that
                           desktop's session manager; the program asks the
                           session manager itself first, so beside a real
                           desktop the portal is never asked. It is reached
                           only from a sandbox whose bus shows nothing else (a
                           Flatpak's, through xdg-dbus-proxy), which these
                           tests do not build
  freedesktop-screensaver  KDE serves it from Plasma's session manager
                           (ksmserver, its screen locker inside), which comes
                           only with Plasma's whole workspace: not run here
  xfce-screensaver         Debian 12 has no xfce4-screensaver package
  cinnamon-screensaver     Debian's cinnamon-screensaver aborts without the
                           settings of Cinnamon itself (org.cinnamon.keyboard,
                           in cinnamon-common, the whole desktop); its own
                           library (libcscreensaver) gives its interface,
                           which the stand-in is held against
  mate-screensaver         where setup.sh has fetched Debian's
                           mate-screensaver, the screensaver tests start the
                           real one instead and name it in
                           TOVMERE_REAL_SERVICES
  session-manager and gnome-screensaver, alone: a desktop without one of
                           them, a screensaver service that goes and comes
                           back, and the machines where GNOME Shell cannot
                           start
and the benchmarks, which switch the screensaver quickly and often.

The stand-in also owns org.tovmere.StandIn, whose object /org/tovmere/StandIn
has the methods ScreenSaverOn and ScreenSaverOff of the interface
org.tovmere.StandIn: the screensaver comes on or goes off, and every service
offered announces it as the real one does; and QueryEnd: the portal tells its
monitors that the session is about to end (session-state 2, "query end"),
and records each QueryEndResponse with the monitor's session handle.

Beside a real desktop, the services that it serves for real are named in
TOVMERE_REAL_SERVICES. The stand-in then leaves those to the desktop: it
records the calls made to them, seen as a bus monitor, in the same lines
(the cookie being the one the real service answered), and ScreenSaverOn and
ScreenSaverOff switch the real screensaver as the desktop itself does on
idle: GNOME Shell's screen shield, MATE's screensaver.
"""
import os
import sys
import threading

from gi.repository import Gio, GLib

SESSION_MANAGER = """
<node>
  <interface name="org.gnome.SessionManager">
    <method name="Inhibit">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="u" name="toplevel_xid" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
      <arg type="u" name="flags" direction="in"/>
      <arg type="u" name="inhibit_cookie" direction="out"/>
    </method>
    <method name="Uninhibit">
      <arg type="u" name="inhibit_cookie" direction="in"/>
    </method>
    <method name="RegisterClient">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="client_startup_id" direction="in"/>
      <arg type="o" name="client_id" direction="out"/>
    </method>
    <method name="IsInhibited">
      <arg type="u" name="flags" direction="in"/>
      <arg type="b" name="is_inhibited" direction="out"/>
    </method>
  </interface>
</node>"""

PORTAL = """
<node>
  <interface name="org.freedesktop.portal.Inhibit">
    <method name="Inhibit">
      <arg type="s" name="window" direction="in"/>
      <arg type="u" name="flags" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="CreateMonitor">
      <arg type="s" name="window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="QueryEndResponse">
      <arg type="o" name="session_handle" direction="in"/>
    </method>
    <signal name="StateChanged">
      <arg type="o" name="session_handle"/>
      <arg type="a{sv}" name="state"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>"""

XFCE_SESSION_MANAGER = """
<node>
  <interface name="org.xfce.Session.Manager">
    <method name="GetInfo">
      <arg type="s" name="name" direction="out"/>
      <arg type="s" name="version" direction="out"/>
      <arg type="s" name="vendor" direction="out"/>
    </method>
    <method name="CanShutdown">
      <arg type="b" name="can_shutdown" direction="out"/>
    </method>
  </interface>
</node>"""

POWER_MANAGEMENT = """
<node>
  <interface name="org.freedesktop.PowerManagement.Inhibit">
    <method name="Inhibit">
      <arg type="s" name="application" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
      <arg type="u" name="cookie" direction="out"/>
    </method>
    <method name="UnInhibit">
      <arg type="u" name="cookie" direction="in"/>
    </method>
    <method name="HasInhibit">
      <arg type="b" name="has_inhibit" direction="out"/>
    </method>
  </interface>
</node>"""

# GNOME's: SetActive answers nothing.
SCREENSAVER = """
<node>
  <interface name="org.gnome.ScreenSaver">
    <method name="GetActive">
      <arg type="b" name="active" direction="out"/>
    </method>
    <method name="SetActive">
      <arg type="b" name="active" direction="in"/>
    </method>
    <method name="Lock"/>
    <method name="GetActiveTime">
      <arg type="u" name="seconds" direction="out"/>
    </method>
    <signal name="ActiveChanged">
      <arg type="b" name="active"/>
    </signal>
  </interface>
</node>"""

# KDE's: SetActive answers whether the screensaver took the change.
FREEDESKTOP_SCREENSAVER = """
<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="GetActive">
      <arg type="b" direction="out"/>
    </method>
    <method name="SetActive">
      <arg type="b" direction="out"/>
      <arg type="b" name="e" direction="in"/>
    </method>
    <method name="Lock"/>
    <method name="GetActiveTime">
      <arg type="u" name="seconds" direction="out"/>
    </method>
    <signal name="ActiveChanged">
      <arg type="b"/>
    </signal>
  </interface>
</node>"""

# Xfce's, MATE's and Cinnamon's: GNOME's two members, each under its own
# name, with the same few others; Cinnamon's Lock takes a message.
def desktop_screensaver(name, lock_arguments=""):
    return f"""
<node>
  <interface name="{name}">
    <method name="GetActive">
      <arg type="b" direction="out"/>
    </method>
    <method name="SetActive">
      <arg type="b" direction="in"/>
    </method>
    <method name="Lock">{lock_arguments}</method>
    <method name="GetActiveTime">
      <arg type="u" direction="out"/>
    </method>
    <signal name="ActiveChanged">
      <arg type="b"/>
    </signal>
  </interface>
</node>"""


XFCE_SCREENSAVER = desktop_screensaver("org.xfce.ScreenSaver")
MATE_SCREENSAVER = desktop_screensaver("org.mate.ScreenSaver")
CINNAMON_SCREENSAVER = desktop_screensaver(
    "org.cinnamon.ScreenSaver", '<arg type="s" name="message" direction="in"/>')

CONTROL = """
<node>
  <interface name="org.tovmere.StandIn">
    <method name="ScreenSaverOn"/>
    <method name="ScreenSaverOff"/>
    <method name="QueryEnd"/>
  </interface>
</node>"""

REQUEST = """
<node>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
  </interface>
</node>"""

SESSION = """
<node>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
  </interface>
</node>"""

# The interface each service offers, as the real one has it: printed alone by
# "desktop_stand_in.py --interface SERVICE", for the tests that hold it
# against the real service's.
INTERFACES = {
    "session-manager": SESSION_MANAGER,
    "hung-session-manager": SESSION_MANAGER,
    "late-session-manager": SESSION_MANAGER,
    "xfce-session-manager": XFCE_SESSION_MANAGER,
    "power-management": POWER_MANAGEMENT,
    "portal": PORTAL,
    "late-portal": PORTAL,
    "gnome-screensaver": SCREENSAVER,
    "freedesktop-screensaver": FREEDESKTOP_SCREENSAVER,
    "xfce-screensaver": XFCE_SCREENSAVER,
    "mate-screensaver": MATE_SCREENSAVER,
    "cinnamon-screensaver": CINNAMON_SCREENSAVER,
}
if sys.argv[1] == "--interface":
    print(INTERFACES[sys.argv[2]])
    sys.exit(0)

record_path = sys.argv[1]
services = sys.argv[2:]
real = set(os.environ.get("TOVMERE_REAL_SERVICES", "").split())
connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
inhibitors = {}  # session manager cookie → nothing; portal handle → registration id
screensaver = {"active": "screensaver-on" in services}
monitors = []  # the portal's inhibit monitors: (their owner, their session handle)
sessions = {}  # the monitors' session handles → their registration ids


def record(*fields):
    with open(record_path, "a") as record_file:
        record_file.write("\t".join(str(field) for field in fields) + "\n")


def on_session_manager_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "Inhibit":
        app_id, xid, reason, flags = parameters.unpack()
        cookie = len(inhibitors) + 1
        inhibitors[cookie] = None
        record(method, app_id, xid, reason, flags, cookie)
        invocation.return_value(GLib.Variant("(u)", (cookie,)))
    elif method == "Uninhibit":
        (cookie,) = parameters.unpack()
        record(method, cookie)
        invocation.return_value(None)
    elif method == "RegisterClient":
        record(method, *parameters.unpack())
        invocation.return_value(GLib.Variant("(o)", ("/org/gnome/SessionManager/Client1",)))
    else:
        record(method, *parameters.unpack())
        invocation.return_value(GLib.Variant("(b)", (False,)))


def on_hung_session_manager_call(connection, sender, path, interface, method, parameters,
                                 invocation):
    record(method, *parameters.unpack())
    hung.append(invocation)  # kept, never answered


LATE_MS = 6000  # longer than the program waits for an answer


def answering_inhibit_late(on_call):
    def on_late_call(connection, sender, path, interface, method, parameters, invocation):
        if method != "Inhibit":
            return on_call(connection, sender, path, interface, method, parameters, invocation)
        GLib.timeout_add(LATE_MS, lambda: on_call(connection, sender, path, interface, method,
                                                  parameters, invocation) and False)
    return on_late_call


def on_xfce_session_manager_call(connection, sender, path, interface, method, parameters,
                                 invocation):
    record(method, *parameters.unpack())
    if method == "GetInfo":
        invocation.return_value(GLib.Variant("(sss)", ("xfce4-session", "4.18.1", "Xfce")))
    else:
        invocation.return_value(GLib.Variant("(b)", (True,)))


def on_power_management_call(connection, sender, path, interface, method, parameters,
                             invocation):
    if method == "Inhibit":
        application, reason = parameters.unpack()
        cookie = len(inhibitors) + 1
        inhibitors[cookie] = None
        record(method, application, reason, cookie)
        invocation.return_value(GLib.Variant("(u)", (cookie,)))
    elif method == "UnInhibit":
        (cookie,) = parameters.unpack()
        record(method, cookie)
        invocation.return_value(None)
    else:
        record(method)
        invocation.return_value(GLib.Variant("(b)", (bool(inhibitors),)))


def request_path(sender, options):
    token = options.get("handle_token", "t%d" % (len(inhibitors) + 1))
    return "/org/freedesktop/portal/desktop/request/%s/%s" % (
        sender[1:].replace(".", "_"), token)


def on_request_call(connection, sender, path, interface, method, parameters, invocation):
    record(method, "request")
    registration = inhibitors.pop(path, None)
    invocation.return_value(None)
    if registration:
        connection.unregister_object(registration)


def on_session_call(connection, sender, path, interface, method, parameters, invocation):
    record(method, "session")
    invocation.return_value(None)
    monitors[:] = [monitor for monitor in monitors if monitor[1] != path]
    connection.unregister_object(sessions.pop(path))


def on_portal_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "Inhibit":
        window, flags, options = parameters.unpack()
        handle = request_path(sender, options)
        inhibitors[handle] = connection.register_object(
            handle, Gio.DBusNodeInfo.new_for_xml(REQUEST).interfaces[0], on_request_call, None, None)
        record(method, window, options.get("reason", ""), flags)
        invocation.return_value(GLib.Variant("(o)", (handle,)))
    elif method == "CreateMonitor":
        window, options = parameters.unpack()
        session = "/org/freedesktop/portal/desktop/session/%s/%s" % (
            sender[1:].replace(".", "_"), options.get("session_handle_token", "m%d" % len(monitors)))
        record(method, window, session)
        monitors.append((sender, session))
        sessions[session] = connection.register_object(
            session, Gio.DBusNodeInfo.new_for_xml(SESSION).interfaces[0], on_session_call, None,
            None)
        invocation.return_value(GLib.Variant("(o)", (request_path(sender, options),)))
        # As the real portal, the monitor tells its state once it is made.
        GLib.idle_add(announce_monitor_state, sender, session)
    else:
        record(method, *parameters.unpack())
        invocation.return_value(None)


def announce_monitor_state(owner, session, session_state=1):
    """session_state: 1 running, 2 query end (the portal then waits a second
    for each monitor's QueryEndResponse), 3 ending."""
    state = {"screensaver-active": GLib.Variant("b", screensaver["active"]),
             "session-state": GLib.Variant("u", session_state)}
    connection.emit_signal(owner, "/org/freedesktop/portal/desktop",
                           "org.freedesktop.portal.Inhibit", "StateChanged",
                           GLib.Variant("(oa{sv})", (session, state)))
    return False


SCREENSAVER_PATHS = {
    "org.gnome.ScreenSaver": ["/org/gnome/ScreenSaver"],
    "org.freedesktop.ScreenSaver": ["/org/freedesktop/ScreenSaver", "/ScreenSaver"],
    "org.xfce.ScreenSaver": ["/org/xfce/ScreenSaver"],
    "org.mate.ScreenSaver": ["/org/mate/ScreenSaver"],
    "org.cinnamon.ScreenSaver": ["/org/cinnamon/ScreenSaver"],
}


def set_screensaver(active):
    if screensaver["active"] == active:
        return
    screensaver["active"] = active
    for service in services:
        name = served.get(service, (None,))[0]
        for path in SCREENSAVER_PATHS.get(name, []):
            connection.emit_signal(None, path, name, "ActiveChanged", GLib.Variant("(b)", (active,)))
    for owner, session in monitors:
        announce_monitor_state(owner, session)


def on_screensaver_call(connection, sender, path, interface, method, parameters, invocation):
    record(method, *parameters.unpack())
    if method == "GetActive":
        invocation.return_value(GLib.Variant("(b)", (screensaver["active"],)))
    elif method == "GetActiveTime":
        invocation.return_value(GLib.Variant("(u)", (0,)))
    else:
        if method == "SetActive":
            set_screensaver(parameters.unpack()[0])
        if method == "SetActive" and interface == "org.freedesktop.ScreenSaver":
            invocation.return_value(GLib.Variant("(b)", (True,)))
        else:
            invocation.return_value(None)


def on_control_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "QueryEnd":
        for owner, session in monitors:
            announce_monitor_state(owner, session, 2)
    elif "gnome-screensaver" in real and "gnome-screensaver" in services:
        set_shell_screensaver(method == "ScreenSaverOn")
    elif "mate-screensaver" in real and "mate-screensaver" in services:
        set_mate_screensaver(method == "ScreenSaverOn")
    else:
        set_screensaver(method == "ScreenSaverOn")
    invocation.return_value(None)


def set_mate_screensaver(active):
    """Switches MATE's real screensaver, as its own idle watch does."""
    connection.call_sync("org.mate.ScreenSaver", "/org/mate/ScreenSaver", "org.mate.ScreenSaver",
                         "SetActive", GLib.Variant("(b)", (active,)), None,
                         Gio.DBusCallFlags.NONE, 10000, None)


def set_shell_screensaver(active):
    """Switches GNOME Shell's screen shield, as its idle watch and its lock
    do: on the Shell's own name, not through org.gnome.ScreenSaver, which is
    a separate service started on demand."""
    connection.call_sync("org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver",
                         "org.gnome.ScreenSaver", "SetActive", GLib.Variant("(b)", (active,)),
                         None, Gio.DBusCallFlags.NONE, 10000, None)


# The real services' names and the methods of theirs that are recorded.
RECORDED = {
    "session-manager": ("org.gnome.SessionManager", {"Inhibit", "Uninhibit"}),
    "power-management": ("org.freedesktop.PowerManagement", {"Inhibit", "UnInhibit"}),
}


def monitor_real_services(names):
    """Records the calls made to the real services, from a connection of
    its own that becomes a bus monitor (which may then send nothing)."""
    monitor = Gio.DBusConnection.new_for_address_sync(
        os.environ["DBUS_SESSION_BUS_ADDRESS"],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    rules = ["type='method_call',destination='%s'" % name for name in names]
    rules += ["type='method_return'", "type='error'"]
    asked = {}  # (caller, serial) → the call's fields, until answered
    lock = threading.Lock()

    def on_message(monitor, message, incoming):
        kind = message.get_message_type()
        if not incoming or message.get_destination() == monitor.get_unique_name():
            return message  # the monitor's own call, and its answer
        with lock:
            if kind == Gio.DBusMessageType.METHOD_CALL:
                methods = names.get(message.get_destination())
                if methods and message.get_member() in methods:
                    fields = [message.get_member()] + list(message.get_body().unpack())
                    if message.get_member().lower() == "uninhibit":
                        record(*fields)
                    else:
                        asked[(message.get_sender(), message.get_serial())] = fields
            else:
                fields = asked.pop((message.get_destination(), message.get_reply_serial()), None)
                if fields is not None and kind == Gio.DBusMessageType.METHOD_RETURN:
                    record(*(fields + list(message.get_body().unpack())))
                elif fields is not None:
                    record(*(fields + ["error", message.get_error_name()]))
        return None  # a monitor answers nothing

    monitor.add_filter(on_message)
    monitor.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                      GLib.Variant("(asu)", (rules, 0)), None, Gio.DBusCallFlags.NONE, -1, None)
    return monitor


def on_portal_property(connection, sender, path, interface, name):
    return GLib.Variant("u", 3)


served = {
    "session-manager": ("org.gnome.SessionManager", "/org/gnome/SessionManager", SESSION_MANAGER,
                        on_session_manager_call, None),
    "hung-session-manager": ("org.gnome.SessionManager", "/org/gnome/SessionManager",
                             SESSION_MANAGER, on_hung_session_manager_call, None),
    "late-session-manager": ("org.gnome.SessionManager", "/org/gnome/SessionManager",
                             SESSION_MANAGER, answering_inhibit_late(on_session_manager_call), None),
    "xfce-session-manager": ("org.xfce.SessionManager", "/org/xfce/SessionManager",
                             XFCE_SESSION_MANAGER, on_xfce_session_manager_call, None),
    "power-management": ("org.freedesktop.PowerManagement",
                         "/org/freedesktop/PowerManagement/Inhibit", POWER_MANAGEMENT,
                         on_power_management_call, None),
    "portal": ("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", PORTAL,
               on_portal_call, on_portal_property),
    "late-portal": ("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", PORTAL,
                    answering_inhibit_late(on_portal_call), on_portal_property),
    "gnome-screensaver": ("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", SCREENSAVER,
                          on_screensaver_call, None),
    "freedesktop-screensaver": ("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                FREEDESKTOP_SCREENSAVER, on_screensaver_call, None),
    "xfce-screensaver": ("org.xfce.ScreenSaver", "/org/xfce/ScreenSaver", XFCE_SCREENSAVER,
                         on_screensaver_call, None),
    "mate-screensaver": ("org.mate.ScreenSaver", "/org/mate/ScreenSaver", MATE_SCREENSAVER,
                         on_screensaver_call, None),
    "cinnamon-screensaver": ("org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver",
                             CINNAMON_SCREENSAVER, on_screensaver_call, None),
    "control": ("org.tovmere.StandIn", "/org/tovmere/StandIn", CONTROL, on_control_call, None),
}
hung = []  # the calls a hung service never answers
offered = [service for service in services if service in served and service not in real]
recorded = {RECORDED[service][0]: RECORDED[service][1] for service in services
            if service in real and service in RECORDED}
monitor = monitor_real_services(recorded) if recorded else None
if "gnome-screensaver" in real and "screensaver-on" in services:
    set_shell_screensaver(True)
if "mate-screensaver" in real and "screensaver-on" in services:
    set_mate_screensaver(True)
for service in offered + ["control"]:
    name, path, xml, on_call, on_property = served[service]
    for object_path in SCREENSAVER_PATHS.get(name, [path]):
        connection.register_object(object_path, Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0],
                                   on_call, on_property, None)
    reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "RequestName",
                                 GLib.Variant("(su)", (name, 4)), None,
                                 Gio.DBusCallFlags.NONE, -1, None)
    if reply.unpack()[0] != 1:
        sys.exit("could not own " + name)
record("ready")
GLib.MainLoop().run()
