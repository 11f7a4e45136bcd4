"""The program's layout in the build tree, after `cmake --install`, and in the Debian package.

In each layout the shipped Python runtime beside the program must be found by the real
dispatcher (no ZELMORVIN_BUNDLED_SERVER_DIR override) and must create the virtual environment.
zv-invoke is copied into the program's folder so that it sees the resources folder there.
"""

import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ARGS = None
APP = "zelmorvin-velsario"
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512]
SYSTEM_PYTHON = Path("/usr/bin/python3")


def png_size(path):
    data = path.read_bytes()[:24]
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError(f"{path} is not a PNG file")
    return struct.unpack(">II", data[16:24])


def place_invoke(folder):
    """zv-invoke as a program in `folder`, so that its shipped-server folder is folder's."""
    target = folder / "zv-invoke"
    try:
        os.link(ARGS.invoke, target)
    except OSError:
        shutil.copy2(ARGS.invoke, target)
    return target


class Layouts(unittest.TestCase):
    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="zv-packaging-"))
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)

    def invoke(self, program, root, name, payload):
        env = dict(os.environ)
        env.pop("ZELMORVIN_BUNDLED_SERVER_DIR", None)
        env["HOME"] = str(self.tmp / "home")
        env["ZELMORVIN_ROOT"] = str(root)
        done = subprocess.run([str(program), name, json.dumps(payload)], env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, f"{name}: {done.stderr}")
        return json.loads(done.stdout)

    def check_shipped_runtime(self, program_dir, label):
        """A fresh data root finds the runtime beside the program and gets its venv from it."""
        internal = program_dir / "resources" / "zelmorvin-server" / "_internal"
        shipped = internal / "python3"
        self.assertTrue(shipped.is_symlink(), f"{label}: {shipped}")
        self.assertEqual(shipped.resolve(), SYSTEM_PYTHON.resolve())

        program = place_invoke(program_dir)
        root = self.tmp / f"root-{label}"
        venv = root / "venv"
        self.assertEqual(self.invoke(program, root, "check_python_for_pip", {}),
                         f"Python 可用: {shipped}")
        found = self.invoke(program, root, "detect_python", {})
        self.assertEqual(len(found), 1, found)
        self.assertEqual(found[0]["command"], [str(shipped)])
        self.assertTrue(found[0]["isUsable"], found)
        self.assertTrue(found[0]["versionText"].startswith("Python 3."), found)

        created = self.invoke(program, root, "create_venv",
                              {"pythonCommand": [], "venvDir": str(venv)})
        self.assertEqual(created, str(venv))
        self.assertIn(f"home = {internal}", (venv / "pyvenv.cfg").read_text())
        pip = subprocess.run([str(venv / "bin" / "python"), "-m", "pip", "--version"],
                             capture_output=True, text=True)
        self.assertEqual(pip.returncode, 0, pip.stderr)
        self.assertIn(str(venv), pip.stdout)
        # From now on the environment is the interpreter pip runs with.
        self.assertEqual(self.invoke(program, root, "check_python_for_pip", {}),
                         f"Python 可用: {venv / 'bin' / 'python'}")

    def check_installed_files(self, prefix):
        app_dir = prefix / "lib" / APP
        program = app_dir / APP
        self.assertTrue(os.access(program, os.X_OK), program)
        self.assertTrue((app_dir / "gstreamer" / "libgstzvasset.so").is_file())
        link = prefix / "bin" / APP
        self.assertTrue(link.is_symlink())
        self.assertEqual(os.readlink(link), f"../lib/{APP}/{APP}")
        self.assertEqual(link.resolve(), program.resolve())
        entry = prefix / "share" / "applications" / f"{APP}.desktop"
        validated = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True,
                                   text=True)
        self.assertEqual(validated.returncode, 0, validated.stdout + validated.stderr)
        self.assertEqual(validated.stdout.strip(), "", "the entry draws no hints")
        text = entry.read_text()
        for line in ["Name=Zelmorvin Desktop", f"Icon={APP}", f"Exec={APP}"]:
            self.assertIn(line + "\n", text)
        for size in ICON_SIZES:
            icon = prefix / "share" / "icons" / "hicolor" / f"{size}x{size}" / "apps" / f"{APP}.png"
            self.assertEqual(png_size(icon), (size, size), icon)
        return app_dir

    def test_build_tree(self):
        # The program's own folder must stay clean: zv-invoke sits in a twin folder whose
        # resources folder is the build tree's.
        twin = self.tmp / "build-tree"
        twin.mkdir()
        (twin / "resources").symlink_to(Path(ARGS.program).resolve().parent / "resources")
        self.check_shipped_runtime(twin, "build")

    def test_installed(self):
        prefix = self.tmp / "usr"
        subprocess.run(["cmake", "--install", ARGS.build_dir, "--prefix", str(prefix)],
                       check=True, capture_output=True)
        app_dir = self.check_installed_files(prefix)
        self.check_shipped_runtime(app_dir, "installed")

    def test_debian_package(self):
        out = self.tmp / "package"
        subprocess.run(["cpack", "--config", str(Path(ARGS.build_dir) / "CPackConfig.cmake"),
                        "-G", "DEB", "-B", str(out)], check=True, capture_output=True)
        debs = list(out.glob("*.deb"))
        self.assertEqual(len(debs), 1, debs)
        listing = subprocess.run(["dpkg", "-c", str(debs[0])], check=True, capture_output=True,
                                 text=True).stdout
        listed = {line.split()[5] for line in listing.splitlines()}
        expected = [f"./usr/lib/{APP}/{APP}", f"./usr/bin/{APP}",
                    f"./usr/lib/{APP}/resources/zelmorvin-server/_internal/python3",
                    f"./usr/share/applications/{APP}.desktop"]
        expected += [f"./usr/share/icons/hicolor/{s}x{s}/apps/{APP}.png" for s in ICON_SIZES]
        for path in expected:
            self.assertIn(path, listed)

        field = lambda name: subprocess.run(["dpkg-deb", "-f", str(debs[0]), name], check=True,
                                            capture_output=True, text=True).stdout.strip()
        self.assertEqual(field("Package"), APP)
        self.assertEqual(field("Version"), "1.27.5")
        depends = {d.split()[0] for d in field("Depends").split(", ")}
        for package in ["python3", "python3-venv", "python3-pip", "libgtk-3-0",
                        "libwebkit2gtk-4.1-0", "libcurl4", "libarchive13", "fonts-noto-cjk",
                        "fonts-noto-color-emoji", "fonts-dejavu-core"]:
            self.assertIn(package, depends)

        files = self.tmp / "unpacked"
        subprocess.run(["dpkg-deb", "-x", str(debs[0]), str(files)], check=True)
        self.check_installed_files(files / "usr")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--invoke", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
