"""A virtual mouse for wlroots compositors (sway): the Wayland wire protocol
spoken directly over the compositor's socket, binding
zwlr_virtual_pointer_manager_v1. A headless sway has no input device, so
without one the seat has no pointer and clients never see a click.
Used by scripts/desktops.sh (walk_hosts.py), never in CI."""
import os
import socket
import struct
import time

# Request opcodes, in the order the protocols declare them.
DISPLAY_SYNC, DISPLAY_GET_REGISTRY = 0, 1
REGISTRY_BIND = 0
MANAGER_CREATE_VIRTUAL_POINTER = 0
POINTER_MOTION_ABSOLUTE, POINTER_BUTTON, POINTER_AXIS, POINTER_FRAME = 1, 2, 3, 4
POINTER_AXIS_SOURCE, POINTER_AXIS_STOP, POINTER_AXIS_DISCRETE = 5, 6, 7
# Event opcodes.
REGISTRY_GLOBAL, CALLBACK_DONE = 0, 0
DISPLAY_ERROR = 0

BTN_LEFT, BTN_RIGHT = 0x110, 0x111
AXIS_VERTICAL, AXIS_SOURCE_WHEEL = 0, 0
BUTTONS = {1: BTN_LEFT, 3: BTN_RIGHT}


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def _fixed(value):
    return struct.pack("<i", int(round(value * 256)))


class VirtualPointer:
    def __init__(self, width, height, display=None):
        name = display or os.environ.get("WAYLAND_DISPLAY", "wayland-0")
        path = name if name.startswith("/") else os.path.join(os.environ["XDG_RUNTIME_DIR"], name)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.width, self.height = width, height
        self.next_id = 2
        self.buffer = b""
        registry = self._new_id()
        self._send(1, DISPLAY_GET_REGISTRY, struct.pack("<I", registry))
        globals_ = self._roundtrip(registry)
        manager_name = next((n for n, iface in globals_ if iface == "zwlr_virtual_pointer_manager_v1"), None)
        if manager_name is None:
            raise RuntimeError("the compositor offers no zwlr_virtual_pointer_manager_v1")
        seat_name = next(n for n, iface in globals_ if iface == "wl_seat")
        self.seat = self._bind(registry, seat_name, "wl_seat", 1)
        manager = self._bind(registry, manager_name, "zwlr_virtual_pointer_manager_v1", 1)
        self.pointer = self._new_id()
        self._send(manager, MANAGER_CREATE_VIRTUAL_POINTER, struct.pack("<II", self.seat, self.pointer))
        self._roundtrip(registry)

    def _new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def _bind(self, registry, name, interface, version):
        new = self._new_id()
        self._send(registry, REGISTRY_BIND,
                   struct.pack("<I", name) + _string(interface) + struct.pack("<II", version, new))
        return new

    def _send(self, obj, opcode, payload=b""):
        self.sock.sendall(struct.pack("<II", obj, ((8 + len(payload)) << 16) | opcode) + payload)

    def _roundtrip(self, registry):
        """Sync, reading events until its callback fires; returns the globals seen."""
        callback = self._new_id()
        self._send(1, DISPLAY_SYNC, struct.pack("<I", callback))
        globals_ = []
        while True:
            while len(self.buffer) < 8 or len(self.buffer) < (struct.unpack_from("<I", self.buffer, 4)[0] >> 16):
                chunk = self.sock.recv(65536)
                if not chunk:
                    raise RuntimeError("the compositor closed the connection")
                self.buffer += chunk
            obj, word = struct.unpack_from("<II", self.buffer)
            size, opcode = word >> 16, word & 0xFFFF
            body, self.buffer = self.buffer[8:size], self.buffer[size:]
            if obj == 1 and opcode == DISPLAY_ERROR:
                _, code = struct.unpack_from("<II", body)
                length = struct.unpack_from("<I", body, 8)[0]
                raise RuntimeError(f"Wayland error {code}: {body[12:12 + length - 1].decode()}")
            if obj == registry and opcode == REGISTRY_GLOBAL:
                name, length = struct.unpack_from("<II", body)
                globals_.append((name, body[8:8 + length - 1].decode()))
            if obj == callback and opcode == CALLBACK_DONE:
                return globals_

    @staticmethod
    def _now():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def _frame(self):
        self._send(self.pointer, POINTER_FRAME)

    def move(self, x, y):
        self._send(self.pointer, POINTER_MOTION_ABSOLUTE,
                   struct.pack("<IIIII", self._now(), x, y, self.width, self.height))
        self._frame()
        self._roundtrip(0)

    def click(self, x, y, button):
        """Button 1 left, 3 right, 4 wheel up, 5 wheel down (one notch), like xdotool."""
        self.move(x, y)
        if button in (4, 5):
            self.notch(-1 if button == 4 else 1)
            return
        for state in (1, 0):
            self._send(self.pointer, POINTER_BUTTON, struct.pack("<III", self._now(), BUTTONS[button], state))
            self._frame()
            self._roundtrip(0)
            time.sleep(0.05)

    def notch(self, direction):
        """One notch of a plain wheel: discrete step plus its 15-unit motion, as libinput reports it."""
        self._send(self.pointer, POINTER_AXIS_SOURCE, struct.pack("<I", AXIS_SOURCE_WHEEL))
        self._send(self.pointer, POINTER_AXIS_DISCRETE,
                   struct.pack("<II", self._now(), AXIS_VERTICAL) + _fixed(15.0 * direction) +
                   struct.pack("<i", direction))
        self._frame()
        self._roundtrip(0)

    def close(self):
        self.sock.close()
