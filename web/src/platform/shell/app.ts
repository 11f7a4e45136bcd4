import { z } from "zod";
import { decodeAnswer } from "../answer";
import { invoke } from "./core";

export async function getVersion(): Promise<string> {
  const command = "plugin:app|version";
  return decodeAnswer(command, z.string(), await invoke<unknown>(command));
}
