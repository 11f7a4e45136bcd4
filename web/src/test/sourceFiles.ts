// The page's own source files, for the tests that prove an inventory complete by reading them.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";

const SRC = join(__dirname, "..");

/** Every source file below src/ (tests and test support left out), by its path below src/, with its text. */
export function sourceFiles(): Array<{ file: string; text: string }> {
  const found: Array<{ file: string; text: string }> = [];
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (/\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name)) found.push({ file: relative(SRC, path), text: readFileSync(path, "utf8") });
    }
  };
  walk(SRC);
  return found.filter(({ file }) => !file.startsWith("test/")).sort((a, b) => a.file.localeCompare(b.file));
}
