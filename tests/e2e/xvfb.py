"""A private X display for the end-to-end tests."""
import os
import subprocess


def start_xvfb():
    """An Xvfb on a free display; (process, ":N")."""
    read_fd, write_fd = os.pipe()
    # Only the socket file in /tmp/.X11-unix, no abstract socket: a test with a /tmp of its own
    # (see private_tmp) then shares nothing with the other tests' displays.
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x900x24",
                             "-nolisten", "tcp", "-nolisten", "local"], pass_fds=(write_fd,),
                            stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as r:
        number = r.readline().strip()
    if not number:
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number
