import { invoke } from "./core";

/** Writes a whole text file; the shell accepts only a path its save dialog returned. */
export function writeTextFile(path: string, contents: string): Promise<void> {
  return invoke<void>("plugin:fs|write_text_file", { path, contents });
}
