#!/usr/bin/python3
"""Cinnamon's screensaver object without its screensaver, for the test that
holds the stand-in against it: the interface skeleton of Debian's
libcscreensaver (gir1.2-cscreensaver-1.0), which cinnamon-screensaver's own
service exports, exported as it does under org.cinnamon.ScreenSaver at
/org/cinnamon/ScreenSaver on the session bus. It answers nothing; it runs
until it is ended. The real service itself runs only inside Cinnamon's
session."""
import gi

gi.require_version("CScreensaver", "1.0")
from gi.repository import CScreensaver, Gio, GLib  # noqa: E402

connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
skeleton = CScreensaver.ScreenSaverSkeleton.new()
skeleton.export(connection, "/org/cinnamon/ScreenSaver")
Gio.bus_own_name_on_connection(connection, "org.cinnamon.ScreenSaver",
                               Gio.BusNameOwnerFlags.NONE, None, None)
GLib.MainLoop().run()
