"""What a panel does with a StatusNotifierItem, over the session bus.

  sni_host.py watcher FILE   owns org.kde.StatusNotifierWatcher, says a host
                             is there, and writes each registered item to
                             FILE ("service path"), until it is ended
  sni_host.py tooltip ITEM   prints the item's tooltip: its title, then its text
  sni_host.py menu ITEM      prints its menu, an item a line ("-" for a
                             separator, "(off)" after one not to be chosen)
  sni_host.py press ITEM LABEL
                             presses the menu item with that label through
                             com.canonical.dbusmenu, as a host does on a click

ITEM is a line of FILE. Run with Debian's python3 (python3-dbus, python3-gi).
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
INTROSPECTION = """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Introspectable">
  <method name="Introspect"><arg type="s" direction="out"/></method>
 </interface>
</node>"""


class Watcher(dbus.service.Object):
    def __init__(self, bus, out):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus, self.out, self.items = bus, out, []

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item gives its bus name or its object path.
        path = service if service.startswith("/") else "/StatusNotifierItem"
        name = sender if service.startswith("/") else service
        self.items.append(f"{name} {path}")
        with open(self.out, "a") as f:
            f.write(f"{name} {path}\n")
        self.StatusNotifierItemRegistered(f"{name}{path}")

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    # Qt reads the properties through QDBusInterface, which knows only what
    # the introspection data declares.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }


def watcher(out):
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    keep = Watcher(bus, out)
    name = dbus.service.BusName(WATCHER, bus)
    print("watcher ready", flush=True)
    GLib.MainLoop().run()
    del keep, name


def item_props(item):
    name, path = item.split()
    bus = dbus.SessionBus()
    obj = bus.get_object(name, path)
    return bus, name, obj.GetAll(ITEM, dbus_interface=dbus.PROPERTIES_IFACE)


def plain(label):
    """A dbusmenu label without its access key mark ("_"; "__" is one "_")."""
    return "_".join(part.replace("_", "") for part in label.split("__"))


def menu_items(item):
    bus, name, props = item_props(item)
    menu = bus.get_object(name, props["Menu"])
    iface = dbus.Interface(menu, MENU)
    iface.AboutToShow(dbus.Int32(0))
    _, layout = iface.GetLayout(dbus.Int32(0), dbus.Int32(-1), dbus.Array([], signature="s"))
    items = []
    for child in layout[2]:
        cid, cprops = int(child[0]), child[1]
        if cprops.get("type") == "separator":
            items.append((cid, "-", True))
            continue
        items.append((cid, plain(str(cprops.get("label", ""))), bool(cprops.get("enabled", True))))
    return iface, items


def main():
    command = sys.argv[1]
    if command == "watcher":
        watcher(sys.argv[2])
    elif command == "tooltip":
        _, _, props = item_props(sys.argv[2])
        tip = props["ToolTip"]  # (icon name, pixmaps, title, text)
        print(str(tip[2]))
        print(str(tip[3]))
    elif command == "menu":
        _, items = menu_items(sys.argv[2])
        for _, label, enabled in items:
            print(label + ("" if enabled else " (off)"))
    elif command == "press":
        iface, items = menu_items(sys.argv[2])
        ids = [cid for cid, label, _ in items if label == sys.argv[3]]
        if not ids:
            sys.exit(f"no menu item {sys.argv[3]!r} in {[label for _, label, _ in items]}")
        iface.Event(dbus.Int32(ids[0]), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
