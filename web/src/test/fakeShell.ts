// A stand-in for the desktop shell's side of the IPC, for tests that run the
// page in desktop mode. Import the modules under test only after installing it
// (and after vi.resetModules()), because the run mode is fixed at load. Every call is checked
// against the program's command table (see programCommands.ts).
import { noteCommandCall } from "./programCommands";

export interface PostedMessage {
  id: number;
  cmd: string;
  payload: Record<string, unknown>;
}

export type CommandHandler = (cmd: string, payload: Record<string, unknown>, shell: FakeShell) => unknown;

interface PageSide {
  resolve: (id: number, ok: boolean, value: unknown) => void;
  event: (name: string, payload: unknown) => void;
  channel: (id: number, message: unknown) => void;
}

export interface FakeShell {
  posted: PostedMessage[];
  /** Sends a message on the channel that a payload value ("__CHANNEL__:<n>") names. */
  send(channelRef: unknown, message: unknown): void;
  emit(name: string, payload: unknown): void;
  uninstall(): void;
}

function page(): PageSide {
  return window.__ZV_SHELL__ as unknown as PageSide;
}

export interface FakeShellOptions {
  /** Off only for tests of the IPC transport itself, which send made-up commands. */
  programCommandsOnly?: boolean;
  /** The window the page runs in, as the shell tells it ("main" by default). */
  windowLabel?: string;
}

export function installFakeShell(handler: CommandHandler, options: FakeShellOptions = {}): FakeShell {
  const shell: FakeShell = {
    posted: [],
    send(channelRef, message) {
      const match = /^__CHANNEL__:(\d+)$/.exec(String(channelRef));
      if (!match) throw new Error(`not a channel reference: ${String(channelRef)}`);
      page().channel(Number(match[1]), message);
    },
    emit(name, payload) {
      page().event(name, payload);
    },
    uninstall() {
      delete window.__ZV_SHELL__;
      delete (window as unknown as { webkit?: unknown }).webkit;
    },
  };
  window.__ZV_SHELL__ = { version: "1.2.3", platform: "linux", windowLabel: options.windowLabel ?? "main" };
  (window as unknown as { webkit: unknown }).webkit = {
    messageHandlers: {
      zv: {
        postMessage(message: PostedMessage) {
          shell.posted.push(message);
          if (options.programCommandsOnly !== false) noteCommandCall(message.cmd, message.payload);
          queueMicrotask(async () => {
            try {
              page().resolve(message.id, true, await handler(message.cmd, message.payload, shell));
            } catch (error) {
              page().resolve(message.id, false, error instanceof Error ? error.message : String(error));
            }
          });
        },
      },
    },
  };
  return shell;
}

/** The shell's answers a test does not look at: no first run, nothing starting, toggles off, no stray process. */
export const QUIET_DESKTOP_ANSWERS: Readonly<Record<string, unknown>> = {
  is_first_run: false,
  is_backend_auto_starting: false,
  autostart_is_enabled: false,
  get_auto_update: false,
  zelmorvin_version: "1.0.0",
  zelmorvin_list_processes: [],
};

/** The shell's answers for a desktop past its first run, with one workspace. */
export const SETTLED_DESKTOP_ANSWERS: Readonly<Record<string, unknown>> = {
  get_platform_info: { os: "linux", arch: "x86_64", homeDir: "/home/u", zelmorvinRootDir: "/home/u/.zv" },
  list_workspaces: [{ id: "w1", name: "Home", path: "/w1", isCurrent: true }],
  get_current_workspace_id: "w1",
  is_first_run: false,
  is_backend_auto_starting: false,
};
