"""scripts/web-build runs the type check and the bundler only when an input of web/dist changed.

The script runs in a copy of the repository's layout with a small web/ folder; `npx` and `npm`
are stubs on PATH that record their arguments, and the stubbed bundler writes dist/index.html.
"""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "web-build"

STUB = """#!/bin/sh
echo "$(basename "$0") $*" >>"$CALLS"
if [ "$1 $2" = "vite build" ]; then
  [ -n "$BUNDLER_FAILS" ] && exit 1
  mkdir -p dist && echo built >dist/index.html
fi
exit 0
"""


class WebBuildSkip(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="zv-web-build-"))
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        (self.root / "scripts").mkdir()
        shutil.copy2(SCRIPT, self.root / "scripts" / "web-build")
        self.web = self.root / "web"
        for name, text in {
            "src/main.tsx": "export {};\n",
            "public/logo.txt": "logo\n",
            "index.html": "<title>t</title>\n",
            "package.json": "{}\n",
            "package-lock.json": "{}\n",
            "tsconfig.json": "{}\n",
            "vite.config.ts": "export default {};\n",
        }.items():
            self.write(name, text)
        # The installed tree is newer than the lock file, so the script does not reinstall.
        lock = self.web / "node_modules" / ".package-lock.json"
        self.write("node_modules/.package-lock.json", "{}\n")
        future = (self.web / "package.json").stat().st_mtime + 3600
        os.utime(lock, (future, future))
        bin_dir = self.root / "bin"
        bin_dir.mkdir()
        for tool in ("npx", "npm"):
            (bin_dir / tool).write_text(STUB)
            (bin_dir / tool).chmod(0o755)
        self.calls = self.root / "calls.log"
        self.env = dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}", CALLS=str(self.calls))

    def write(self, name, text):
        path = self.web / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)

    def build(self, **extra_env):
        """The tools the script ran, one line each."""
        self.calls.write_text("")
        result = subprocess.run([str(self.root / "scripts" / "web-build")], env=dict(self.env, **extra_env),
                                capture_output=True, text=True, timeout=120)
        return result.returncode, self.calls.read_text().splitlines()

    def test_builds_again_only_when_an_input_changed(self):
        full = ["npx tsc -b", "npx vite build --logLevel warn"]
        self.assertEqual(self.build(), (0, full))
        self.assertEqual(self.build(), (0, []), "nothing changed")
        cases = [
            ("a source edited", lambda: self.write("src/main.tsx", "export const a = 1;\n")),
            ("a source added", lambda: self.write("src/extra.ts", "export {};\n")),
            ("a source renamed", lambda: (self.web / "src/extra.ts").rename(self.web / "src/other.ts")),
            ("a public file edited", lambda: self.write("public/logo.txt", "new\n")),
            ("the bundler settings edited", lambda: self.write("vite.config.ts", "export default {a: 1};\n")),
            ("dist removed", lambda: shutil.rmtree(self.web / "dist")),
        ]
        for label, change in cases:
            with self.subTest(label):
                change()
                self.assertEqual(self.build(), (0, full))
                self.assertEqual(self.build(), (0, []), "unchanged after the rebuild")

    def test_a_failed_bundler_run_is_retried(self):
        self.assertEqual(self.build()[0], 0)
        self.write("src/main.tsx", "export const b = 2;\n")
        code, _ = self.build(BUNDLER_FAILS="1")
        self.assertNotEqual(code, 0)
        self.assertEqual(self.build(), (0, ["npx tsc -b", "npx vite build --logLevel warn"]))


if __name__ == "__main__":
    unittest.main()
