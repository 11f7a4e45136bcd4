"""scripts/web-build installs the packages when the lock file's content changed, and runs the type
check and the bundler only when an input of web/dist changed or dist/ is not the bundle it built.

The script runs in a copy of the repository's layout with a small web/ folder; `npx` and `npm`
are stubs on PATH that record their arguments: the stubbed `npm ci` installs node_modules afresh
from the lock file, and the stubbed bundler empties dist/ and writes a page and its script.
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
case "$1 $2" in
  "vite build")
    [ -n "$BUNDLER_FAILS" ] && exit 1
    rm -rf dist && mkdir -p dist/assets && echo built >dist/index.html && echo code >dist/assets/index.js ;;
  "ci --no-audit")
    rm -rf node_modules && mkdir -p node_modules/pkg && cp package-lock.json node_modules/pkg/index.js \
      && cp package-lock.json node_modules/.package-lock.json ;;
esac
exit 0
"""

INSTALL = ["npm ci --no-audit --no-fund"]
BUILD = ["npx tsc -b", "npx vite build --logLevel warn"]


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
        bin_dir = self.root / "bin"
        bin_dir.mkdir()
        for tool in ("npx", "npm"):
            (bin_dir / tool).write_text(STUB)
            (bin_dir / tool).chmod(0o755)
        self.calls = self.root / "calls.log"
        # The bundler's mode and variables come from each case alone.
        outside = {k: v for k, v in os.environ.items() if k != "NODE_ENV" and not k.startswith("VITE_")}
        self.env = dict(outside, PATH=f"{bin_dir}:{os.environ['PATH']}", CALLS=str(self.calls))
        self.assertEqual(self.build(), (0, INSTALL + BUILD), "the first run")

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

    def test_builds_again_only_when_an_input_or_the_bundle_changed(self):
        self.assertEqual(self.build(), (0, []), "nothing changed")
        cases = [
            ("a source edited", lambda: self.write("src/main.tsx", "export const a = 1;\n")),
            ("a source added", lambda: self.write("src/extra.ts", "export {};\n")),
            ("a source renamed", lambda: (self.web / "src/extra.ts").rename(self.web / "src/other.ts")),
            ("a public file edited", lambda: self.write("public/logo.txt", "new\n")),
            ("the bundler settings edited", lambda: self.write("vite.config.ts", "export default {a: 1};\n")),
            ("a type-check setting added", lambda: self.write("tsconfig.node.json", "{}\n")),
            ("an .env file added", lambda: self.write(".env", "VITE_TITLE=a\n")),
            ("an .env file edited", lambda: self.write(".env", "VITE_TITLE=b\n")),
            ("a mode's .env file added", lambda: self.write(".env.production.local", "VITE_X=1\n")),
            ("an installed package edited", lambda: self.write("node_modules/pkg/index.js", "patched\n")),
            ("a package added by hand", lambda: self.write("node_modules/extra/index.js", "x\n")),
            ("dist removed", lambda: shutil.rmtree(self.web / "dist")),
            ("the assets removed, the page left", lambda: shutil.rmtree(self.web / "dist/assets")),
            ("the bundle built by hand", lambda: self.write("dist/assets/index.js", "by hand\n")),
            ("a file added to the bundle", lambda: self.write("dist/assets/stale.js", "old\n")),
            ("the stamp edited", lambda: self.write("dist/.build-inputs", "x\n")),
        ]
        for label, change in cases:
            with self.subTest(label):
                change()
                self.assertEqual(self.build(), (0, BUILD))
                self.assertEqual(self.build(), (0, []), "unchanged after the rebuild")

    def test_builds_again_when_the_build_mode_or_a_variable_changed(self):
        for label, env in [("development mode", {"NODE_ENV": "development"}),
                           ("production mode", {"NODE_ENV": "production"}),
                           ("a bundler variable", {"NODE_ENV": "production", "VITE_API": "x"}),
                           ("the variable changed", {"NODE_ENV": "production", "VITE_API": "y"}),
                           ("neither set", {})]:
            with self.subTest(label):
                self.assertEqual(self.build(**env), (0, BUILD))
                self.assertEqual(self.build(**env), (0, []), "unchanged after the rebuild")

    def test_installs_when_the_lock_file_says_otherwise_than_the_installed_tree(self):
        installed = self.web / "node_modules"
        before = self.root / "node_modules-before"
        shutil.copytree(installed, before, symlinks=True)

        # A lock file older than the installed tree: its content decides, not its time.
        self.write("package-lock.json", '{"lockfileVersion": 3}\n')
        past = installed.stat().st_mtime - 3600
        os.utime(self.web / "package-lock.json", (past, past))
        self.assertEqual(self.build(), (0, INSTALL + BUILD), "a changed lock file")
        self.assertEqual(self.build(), (0, []), "installed from it")

        # A tree restored from a cache made under the old lock file.
        shutil.rmtree(installed)
        shutil.copytree(before, installed, symlinks=True)
        self.assertEqual(self.build(), (0, INSTALL), "a tree of another lock file")

        # A tree installed by other means than this script.
        (installed / ".installed-lock").unlink()
        self.assertEqual(self.build(), (0, INSTALL), "a tree of unknown origin")

        self.write("package.json", '{"name": "x"}\n')
        self.assertEqual(self.build(), (0, INSTALL + BUILD), "package.json changed")

    def test_a_failed_bundler_run_is_retried(self):
        self.write("src/main.tsx", "export const b = 2;\n")
        code, _ = self.build(BUNDLER_FAILS="1")
        self.assertNotEqual(code, 0)
        self.assertEqual(self.build(), (0, BUILD))

    def test_a_missing_input_fails_the_build(self):
        shutil.rmtree(self.web / "public")
        self.assertNotEqual(self.build()[0], 0)


if __name__ == "__main__":
    unittest.main()
