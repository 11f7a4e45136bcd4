// The program's workspace commands over a list a test holds: what they answer, and the switch and
// the creation they make, for whole-page tests of the desktop.

export interface Workspaces {
  current: string;
  list: { id: string; name: string }[];
}

/** Returned for a command that is not one of the workspace commands. */
export const NOT_A_WORKSPACE_COMMAND = Symbol("not a workspace command");

/** What the program answers `cmd` with, over `state` (which a switch or a creation changes). */
export function answerWorkspaceCommand(state: Workspaces, cmd: string, payload: Record<string, unknown>): unknown {
  switch (cmd) {
    case "get_platform_info":
      return { os: "linux", arch: "x86_64", homeDir: "/home/u", zelmorvinRootDir: "/home/u/.zv" };
    case "list_workspaces":
      return state.list.map(({ id, name }) => ({ id, name, path: `/ws/${id}`, isCurrent: id === state.current }));
    case "get_current_workspace_id":
      return state.current;
    case "create_workspace":
      state.list = [...state.list, { id: String(payload.id), name: String(payload.name) }];
      state.current = String(payload.id);
      return { id: payload.id, name: payload.name, path: `/ws/${String(payload.id)}`, isCurrent: true };
    case "set_current_workspace":
      state.current = String(payload.id);
      return null;
    default:
      return NOT_A_WORKSPACE_COMMAND;
  }
}
