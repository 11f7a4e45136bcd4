"""A close request to a window, as a window manager sends one when its close button is clicked:
a WM_DELETE_WINDOW message of the WM_PROTOCOLS kind (the program may refuse it). Xlib through
ctypes; the window is found with xdotool and xprop, by its title and role (the program's windows
carry their label as their role; a tray icon's window may carry the title too)."""
import ctypes
import subprocess

CLIENT_MESSAGE = 33
NO_EVENT_MASK = 0
# Seconds a look at the display may take unless the caller says otherwise; a hung one fails
# the caller instead of stalling it.
TOOL_BUDGET = 10


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


def _xlib():
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def shown_windows(env, title, role, budget=TOOL_BUDGET):
    """Ids of the mapped windows called `title` with the role `role` on the display of `env`."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], env=env,
                           capture_output=True, text=True, timeout=budget)
    windows = []
    for window in found.stdout.split():
        prop = subprocess.run(["xprop", "-id", window, "WM_WINDOW_ROLE"], env=env,
                              capture_output=True, text=True, timeout=budget).stdout
        if prop.strip() == f'WM_WINDOW_ROLE(STRING) = "{role}"':
            windows.append(int(window))
    return windows


def request_close(env, title, role="main", budget=TOOL_BUDGET):
    """Asks the mapped windows called `title` with the role `role` to close; how many were
    asked. `budget`: the seconds each look at the display may take (None: no limit)."""
    windows = shown_windows(env, title, role, budget)
    if not windows:
        return 0
    x11 = _xlib()
    display = x11.XOpenDisplay(env["DISPLAY"].encode())
    if not display:
        raise RuntimeError(f"cannot open display {env['DISPLAY']}")
    try:
        protocols = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        delete = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        for window in windows:
            event = Event()
            event.xclient.type = CLIENT_MESSAGE
            event.xclient.window = window
            event.xclient.message_type = protocols
            event.xclient.format = 32
            event.xclient.data[0] = delete
            x11.XSendEvent(display, window, 0, NO_EVENT_MASK, ctypes.byref(event))
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)
    return len(windows)
