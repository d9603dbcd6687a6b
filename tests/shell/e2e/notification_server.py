#!/usr/bin/env python3
"""A stand-in desktop notification server: owns org.freedesktop.Notifications
on the session bus and appends every Notify call, one JSON object a line, to
the file named by its argument. Ends on SIGTERM."""
import json
import signal
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

XML = """<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg name="app_name" type="s" direction="in"/><arg name="replaces_id" type="u" direction="in"/>
    <arg name="app_icon" type="s" direction="in"/><arg name="summary" type="s" direction="in"/>
    <arg name="body" type="s" direction="in"/><arg name="actions" type="as" direction="in"/>
    <arg name="hints" type="a{sv}" direction="in"/><arg name="expire_timeout" type="i" direction="in"/>
    <arg name="id" type="u" direction="out"/>
  </method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
</interface></node>"""


def main():
    record = sys.argv[1]
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    loop = GLib.MainLoop()
    count = [0]

    def on_call(connection, sender, path, iface, method, params, invocation):
        if method == "Notify":
            app_name, replaces, icon, summary, body, actions, hints, expires = params.unpack()
            with open(record, "a") as f:
                f.write(json.dumps({"app_name": app_name, "replaces_id": replaces, "app_icon": icon,
                                    "summary": summary, "body": body, "actions": actions,
                                    "hints": {k: str(v) for k, v in hints.items()},
                                    "expire_timeout": expires}) + "\n")
            count[0] += 1
            invocation.return_value(GLib.Variant("(u)", (count[0],)))
        else:
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "trellin-tests", "1", "1.2")))

    def on_bus(connection, name):
        connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], on_call, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                     on_bus, None, lambda *_: loop.quit())
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
