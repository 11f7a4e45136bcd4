"""A private X display for the end-to-end tests."""
import os
import random
import subprocess
import tempfile


def start_xvfb():
    """An Xvfb on a free display; (process, ":N").

    The display is drawn from a high range and skipped while its lock file exists: Xvfb's own
    choice (-displayfd alone) takes a lock whose process it cannot see, one of a test in another
    PID namespace, for stale and steals that display. Only the socket file is listened on (no
    abstract socket), so tests in other network namespaces cannot collide either."""
    for _ in range(50):
        number = random.randrange(1000, 30000)
        if os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", f":{number}", "-displayfd", str(write_fd), "-screen", "0",
                                 "1280x900x24", "-nolisten", "tcp", "-nolisten", "local"],
                                pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as r:
            ready = r.readline().strip()
        if ready:
            return xvfb, ":" + ready
        xvfb.wait()  # the display was taken meanwhile: draw another
    raise RuntimeError("Xvfb did not start")


def desktop_session(prefix, **extra_env):
    """A fresh base folder, an X server and the environment one program run gets there: its own
    home, data root (base/root) and runtime folder, the IPC trace on, no accessibility bridge, no
    Wayland; (base, Xvfb process, env)."""
    base = tempfile.mkdtemp(prefix=prefix)
    runtime = os.path.join(base, "runtime")
    os.makedirs(runtime, mode=0o700)
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, HOME=os.path.join(base, "home"),
               ZELMORVIN_ROOT=os.path.join(base, "root"), XDG_RUNTIME_DIR=runtime,
               ZELMORVIN_IPC_TRACE="1", NO_AT_BRIDGE="1", **extra_env)
    env.pop("WAYLAND_DISPLAY", None)
    os.makedirs(env["HOME"])
    return base, xvfb, env
