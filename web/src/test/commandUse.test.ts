// Every command the page's sources call exists in the program's command table, with only the
// payload keys its handler reads and every key it requires.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { resolve } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";
import { commandCallFaults, programCommands } from "./programCommands";

const SRC = resolve(import.meta.dirname, "..") + "/";

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((entry) => {
    const path = `${dir}${entry}`;
    if (statSync(path).isDirectory()) return entry === "test" ? [] : sourceFiles(`${path}/`);
    return /\.tsx?$/.test(entry) && !/\.test\.tsx?$/.test(entry) ? [path] : [];
  });
}

interface CommandCall {
  name: string;
  keys: string[];
  /** False when a spread or a non-literal payload hides some keys. */
  complete: boolean;
  where: string;
}

function literalKeys(node: ts.Expression | undefined): { keys: string[]; complete: boolean } {
  if (!node) return { keys: [], complete: true };
  if (!ts.isObjectLiteralExpression(node)) return { keys: [], complete: false };
  let complete = true;
  const keys: string[] = [];
  for (const property of node.properties) {
    if (ts.isSpreadAssignment(property) || !property.name) complete = false;
    else keys.push(property.name.getText().replace(/^["']|["']$/g, ""));
  }
  return { keys, complete };
}

// The page's ways of calling a command: invoke(name, payload), its decoding and desktop-only wrappers,
// and the messaging onboarding steps, whose bridge command is built from platform and step.
const CALLERS = new Set(["invoke", "invokeDecoded", "desktopCall"]);

function commandCalls(): CommandCall[] {
  const calls: CommandCall[] = [];
  for (const path of sourceFiles(SRC)) {
    const file = ts.createSourceFile(path, readFileSync(path, "utf8"), ts.ScriptTarget.Latest, true);
    const visit = (node: ts.Node): void => {
      if (ts.isCallExpression(node)) {
        const callee = ts.isPropertyAccessExpression(node.expression) ? node.expression.name : node.expression;
        const name = ts.isIdentifier(callee) ? callee.text : "";
        const [first, second, , fourth] = node.arguments;
        const where = `${path.slice(SRC.length)}:${file.getLineAndCharacterOfPosition(node.getStart()).line + 1}`;
        if (CALLERS.has(name) && first && ts.isStringLiteral(first) && !first.text.startsWith("plugin:")) {
          calls.push({ name: first.text, ...literalKeys(second), where });
        }
        if (name === "platformStep" && first && second && ts.isStringLiteral(first) && ts.isStringLiteral(second)) {
          const args = literalKeys(fourth);
          const command = `zelmorvin_${first.text}_onboard_${second.text.replace(/-/g, "_")}`;
          calls.push({ name: command, keys: ["venvDir", ...args.keys], complete: args.complete, where });
        }
      }
      ts.forEachChild(node, visit);
    };
    visit(file);
  }
  return calls;
}

describe("commands the page calls", () => {
  const calls = commandCalls();

  it("all exist in the program with the keys they send", () => {
    const faults = calls.flatMap((call) => commandCallFaults(call.name, call.keys, call.complete).map((fault) => `${call.where} ${fault}`));
    expect(faults).toEqual([]);
  });

  it("are found wherever a command name is written", () => {
    // A command name in the sources that no recognised call carries means a call form this test misses.
    const called = new Set(calls.map((call) => call.name));
    const written = new Set<string>();
    for (const path of sourceFiles(SRC)) {
      for (const [, name] of readFileSync(path, "utf8").matchAll(/["'`](\w+)["'`]/g)) {
        if (programCommands().has(name)) written.add(name);
      }
    }
    expect([...written].filter((name) => !called.has(name))).toEqual([]);
    expect(called.size).toBeGreaterThan(50);
  });
});
