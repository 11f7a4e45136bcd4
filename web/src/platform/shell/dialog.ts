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

export type DialogSelection = string | { path: string } | Array<string | { path: string }> | null;

/** Native open dialog: a path, several paths, or null when cancelled. */
export function open(options: OpenDialogOptions = {}): Promise<DialogSelection> {
  return invoke<DialogSelection>("plugin:dialog|open", { options });
}

/** Native save dialog: the chosen path or null when cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|save", { options });
}
