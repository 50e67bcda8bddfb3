#!/usr/bin/env python3
"""A second X client for the end-to-end tests, through libX11 and libXtst (no Python X module):
  grab             holds a keyboard grab on the root window, as an open menu does, until killed
  key CODE MS      presses the key of that keycode for MS milliseconds (whatever it is mapped to)
  keys +A -B ...   presses (+) and releases (-) keys by keycode, in that order
  panel X Y W H S1 .. S12
                   maps a panel's window (a dock) at X,Y of W x H reserving the screen's edges as the
                   12 values of its partial strut say, and keeps it until killed
  icon WINDOW PNG  exits 0 when the window's _NET_WM_ICON holds the image of PNG (alpha exact,
                   colours as exact as the toolkit's premultiplied pixels keep them)"""
import ctypes
import struct
import subprocess
import sys
import time
import zlib

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]


def display():
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("no X display")
    return dpy


def grab():
    dpy = display()
    if x11.XGrabKeyboard(dpy, x11.XDefaultRootWindow(dpy), 0, 1, 1, 0) != 0:  # GrabModeAsync, CurrentTime
        sys.exit("the keyboard grab failed")
    x11.XSync(dpy, 0)
    print("grabbed", flush=True)
    while True:
        time.sleep(60)


def key(code, ms):
    xtst = ctypes.CDLL("libXtst.so.6")
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    dpy = display()
    for down in (1, 0):
        xtst.XTestFakeKeyEvent(dpy, code, down, 0)
        x11.XSync(dpy, 0)
        if down:
            time.sleep(ms / 1000)


def keys(actions):
    xtst = ctypes.CDLL("libXtst.so.6")
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    dpy = display()
    for action in actions:
        xtst.XTestFakeKeyEvent(dpy, abs(int(action)), action.startswith("+"), 0)
        x11.XSync(dpy, 0)


def panel(x, y, w, h, strut):
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    dpy = display()
    win = x11.XCreateSimpleWindow(dpy, x11.XDefaultRootWindow(dpy), x, y, w, h, 0, 0, 0x808080)
    def put(name, kind, values):
        data = (ctypes.c_long * len(values))(*values)
        x11.XChangeProperty(dpy, win, x11.XInternAtom(dpy, name, 0), kind, 32, 0, data, len(values))
    put(b"_NET_WM_WINDOW_TYPE", 4, [x11.XInternAtom(dpy, b"_NET_WM_WINDOW_TYPE_DOCK", 0)])  # XA_ATOM
    put(b"_NET_WM_STRUT_PARTIAL", 6, strut)  # XA_CARDINAL
    put(b"_NET_WM_STRUT", 6, strut[:4])
    x11.XMapWindow(dpy, win)
    x11.XSync(dpy, 0)
    print("mapped", flush=True)
    while True:
        time.sleep(60)


def png_argb(path):
    """The PNG's pixels as ARGB words (8-bit RGBA, not interlaced, as the program's icon is)."""
    data = open(path, "rb").read()
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour, body[12]) == (8, 6, 0), "not an 8-bit RGBA PNG"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a, b, c = line[i - 4] if i >= 4 else 0, prev[i], prev[i - 4] if i >= 4 else 0
            if kind == 1: line[i] = (line[i] + a) & 255
            elif kind == 2: line[i] = (line[i] + b) & 255
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    pixels = [(r[i + 3] << 24) | (r[i] << 16) | (r[i + 1] << 8) | r[i + 2] for r in rows for i in range(0, stride, 4)]
    return width, height, pixels


def icon(window, path):
    out = subprocess.run(["xprop", "-id", window, "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"],
                         capture_output=True, text=True).stdout
    if "=" not in out:
        sys.exit("the window has no _NET_WM_ICON")
    words = [int(w) & 0xFFFFFFFF for w in out.split("=", 1)[1].replace(",", " ").split()]
    width, height, pixels = png_argb(path)
    images = []
    while len(words) >= 2:  # the property may hold several sizes, one after the other
        w, h = words[0], words[1]
        images.append((w, h, words[2:2 + w * h]))
        words = words[2 + w * h:]
    def same(a, b):
        def channels(v):
            alpha = v >> 24
            return [alpha] + [(v >> shift & 255) * alpha / 255 for shift in (16, 8, 0)]
        return all(abs(x - y) <= 1 for x, y in zip(channels(a), channels(b))) and a >> 24 == b >> 24

    if not any((w, h) == (width, height) and len(image) == len(pixels) and all(map(same, pixels, image)) for w, h, image in images):
        sys.exit("the window's icon is not the program's image: %s" % [(w, h) for w, h, _ in images])


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "grab": grab()
    elif command == "key": key(int(args[0]), int(args[1]))
    elif command == "keys": keys(args)
    elif command == "icon": icon(args[0], args[1])
    elif command == "panel": panel(*map(int, args[:4]), list(map(int, args[4:16])))
    else: sys.exit(__doc__)
