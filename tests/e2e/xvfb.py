"""A private X display for the end-to-end tests."""
import os
import random
import subprocess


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
