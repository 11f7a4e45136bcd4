// The data root whose paths the page holds, while the program has moved to another that the page
// could not read yet: until it has, no command goes to the program naming the old root's paths
// (its virtual environment, its folders), so nothing is started, restarted or installed there.
let leftRoot: string | null = null;

/** The program moved from `oldRoot` and the page could not read where to. */
export function rootNotRead(oldRoot: string | null | undefined): void {
  leftRoot = oldRoot || null;
}

/**
 * The page has read the root the program holds now, whichever it is: the new one, or the one the
 * page held all along that the program came back to. Only a read asked after the change counts
 * (the caller drops an answer asked before it).
 */
export function rootRead(): void {
  leftRoot = null;
}

/** Whether the page still holds the paths of a root the program has left. */
export function rootUnread(): boolean {
  return leftRoot !== null;
}

/** A command the page did not send: it named the old root's paths before the new root was read. */
export class RootNotRead extends Error {
  constructor(words: string) {
    super(words);
    this.name = "RootNotRead";
  }
}

/** Refuses, in the user's words, what acts on the data root while the page holds one the program has left. */
export async function refuseWhileRootUnread(): Promise<void> {
  if (rootUnread()) throw await rootNotReadRefusal();
}

/** The refusal of a command naming the root the program has left (its words load only then). */
export async function rootNotReadRefusal(): Promise<RootNotRead> {
  return new RootNotRead((await import("../i18n")).i18n.t("shell.rootUnreadRefused"));
}

const MOST_DEPTH = 4;

/** A path as its parts name it: one separator, no "." parts, ".." taken back, no trailing separator. */
function pathKey(path: string): string {
  const parts: string[] = [];
  for (const part of path.split(/[/\\]+/)) {
    if (part === "..") parts.pop();
    else if (part && part !== ".") parts.push(part);
  }
  return `${/^[/\\]/.test(path) ? "/" : ""}${parts.join("/")}`;
}

/** Whether two paths name the same data root, however each is spelled ("/a/b/", "/a//b", "/a/./b"). */
export function sameRoot(one: string, other: string): boolean {
  return pathKey(one) === pathKey(other);
}

function namesPathUnder(value: unknown, root: string, depth: number): boolean {
  if (typeof value === "string") {
    const path = pathKey(value);
    return path === root || path.startsWith(root === "/" ? root : `${root}/`);
  }
  if (depth > MOST_DEPTH || typeof value !== "object" || value === null) return false;
  return Object.values(value).some((inner) => namesPathUnder(inner, root, depth + 1));
}

/**
 * The commands that choose where the data root is: they name a root as the place to go (the one
 * left included, to go back to it), never as one whose paths they act in.
 */
const ROOT_CHOICES = new Set(["set_custom_root_dir", "preflight_migrate_root"]);

/** Whether command `command` names, in its arguments, a path in the root the program has left, however spelled. */
export function namesLeftRoot(command: string, args: Record<string, unknown>): boolean {
  if (!leftRoot || ROOT_CHOICES.has(command)) return false;
  return namesPathUnder(args, pathKey(leftRoot), 0);
}

/** How a failed read of a changed place is told: a toast with this title, or handed to the caller with its reason. */
export type ReadFailureTold = string | ((reason: string) => void);
