import { z } from "zod";
import { decodeAnswer } from "../answer";
import { invoke } from "./core";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

const chosen = z.union([z.string(), z.object({ path: z.string() })]);
const selectionShape = z.union([chosen, z.array(chosen)]).nullable();

export type DialogSelection = z.output<typeof selectionShape>;

/** Native open dialog: a path, several paths, or null when cancelled. */
export async function open(options: OpenDialogOptions = {}): Promise<DialogSelection> {
  const command = "plugin:dialog|open";
  return decodeAnswer(command, selectionShape, await invoke<unknown>(command, { options }));
}

/** Native save dialog: the chosen path or null when cancelled. */
export async function save(options: SaveDialogOptions = {}): Promise<string | null> {
  const command = "plugin:dialog|save";
  return decodeAnswer(command, z.string().nullable(), await invoke<unknown>(command, { options }));
}
