// The program's commands: every name and kind from the written list the C++ table is checked
// against (tests/fixtures/commands.txt), and the payload keys its handler reads (src/shell/commands_*.cpp,
// `arg_<kind>(c, "<key>")` in the handler or a decoding helper it calls; `arg_opt_*` keys may be
// left out). Tests check the page against it.
import { readdirSync, readFileSync } from "node:fs";
import { resolve } from "node:path";

export interface ProgramCommand {
  kind: string;
  /** Payload key → whether the handler requires it. */
  args: Map<string, boolean>;
}

const SHELL_DIR = resolve(import.meta.dirname, "../../../src/shell") + "/";

function read(name: string): string {
  return readFileSync(`${SHELL_DIR}${name}`, "utf8");
}

let cached: Map<string, ProgramCommand> | null = null;

export function programCommands(): Map<string, ProgramCommand> {
  if (cached) return cached;
  const commands = new Map<string, ProgramCommand>();
  const list = readFileSync(resolve(import.meta.dirname, "../../../tests/fixtures/commands.txt"), "utf8");
  for (const [, name, kind] of list.matchAll(/^(\w+) (\w+)$/gm)) {
    commands.set(name, { kind, args: new Map() });
  }
  if (commands.size !== 85) throw new Error(`tests/fixtures/commands.txt lists ${commands.size} commands, not 85`);
  for (const file of readdirSync(SHELL_DIR).filter((entry) => /^commands_\w+\.cpp$/.test(entry))) {
    const text = read(file);
    // Helpers that decode arguments shared by several handlers: `T name(const Call& c) { ... }`.
    const helpers = new Map<string, string>();
    for (const [, name, body] of text.matchAll(/(\w+)\(const Call& c\) \{\n([\s\S]*?)\n\}/g)) helpers.set(name, body);
    // Each handler runs from its r.add("name" to the next one.
    const [, ...handlers] = text.split(/\br\.add\(/);
    for (const handler of handlers) {
      const name = /^\s*"(\w+)"/.exec(handler)?.[1];
      if (!name) continue;
      const command = commands.get(name);
      if (!command) throw new Error(`${file}: handler for ${name}, which the command table lacks`);
      const used = [handler, ...[...helpers].filter(([helper]) => handler.includes(`${helper}(c)`)).map(([, body]) => body)];
      for (const [, kind, key] of used.join("\n").matchAll(/\barg_(\w+)\(c, "(\w+)"\)/g)) {
        command.args.set(key, !kind.startsWith("opt_"));
      }
    }
  }
  cached = commands;
  return commands;
}

/** What is wrong with one call of `name` carrying these keys; empty when it fits the program. */
export function commandCallFaults(name: string, keys: string[], complete = true): string[] {
  const command = programCommands().get(name);
  if (!command) return [`${name}: no such command in the program`];
  const faults = keys.filter((key) => !command.args.has(key)).map((key) => `${name}: the program reads no key "${key}"`);
  if (complete) {
    for (const [key, required] of command.args) {
      if (required && !keys.includes(key)) faults.push(`${name}: required key "${key}" is not sent`);
    }
  }
  return faults;
}

// Calls the fake desktop shell received that do not fit the program, gathered for the setup
// file's check after each test. Kept on the global object: tests reset their module registry.
const FAULTS = Symbol.for("zv.test.commandFaults");
type WithFaults = typeof globalThis & { [FAULTS]?: string[] };

export function noteCommandCall(name: string, payload: Record<string, unknown>): void {
  if (name.startsWith("plugin:")) return; // routed by the platform layer, not the command table
  const faults = ((globalThis as WithFaults)[FAULTS] ??= []);
  faults.push(...commandCallFaults(name, Object.keys(payload)));
}

export function takeCommandFaults(): string[] {
  const faults = (globalThis as WithFaults)[FAULTS] ?? [];
  (globalThis as WithFaults)[FAULTS] = [];
  return [...new Set(faults)];
}
