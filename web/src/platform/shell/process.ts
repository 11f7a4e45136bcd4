import { invoke } from "./core";

export function relaunch(): Promise<void> {
  return invoke<void>("plugin:process|restart");
}
