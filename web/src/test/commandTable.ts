// A fake desktop shell answering from a table of command handlers, recording every
// call. Modules that read the run mode must be imported after `installCommands`.
import { vi } from "vitest";
import { installFakeShell, type FakeShell } from "./fakeShell";

export type CommandTable = Record<string, (payload: Record<string, unknown>) => unknown>;

export interface CommandShell {
  shell: FakeShell;
  commands: CommandTable;
  calls: (cmd?: string) => { cmd: string; payload: Record<string, unknown> }[];
}

let current: CommandShell | null = null;

export function installCommands(commands: CommandTable): CommandShell {
  current?.shell.uninstall();
  vi.resetModules();
  const shell = installFakeShell((cmd, payload) => {
    const handler = commands[cmd];
    if (!handler) throw new Error(`Command ${cmd} not found`);
    return handler(payload);
  });
  current = {
    shell,
    commands,
    calls: (cmd) =>
      shell.posted
        .filter((message) => cmd === undefined || message.cmd === cmd)
        .map(({ cmd: name, payload }) => ({ cmd: name, payload })),
  };
  return current;
}

/** For afterEach: removes the fake shell and forgets the modules that saw it. */
export function removeCommands(): void {
  current?.shell.uninstall();
  current = null;
  vi.resetModules();
}
