import { z } from "zod";
import { decodeAnswer } from "../answer";
import { Channel, invoke } from "./core";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

const metadataShape = z
  .object({
    version: z.string(),
    currentVersion: z.string(),
    date: z.string().nullish().catch(null),
    body: z.string().nullish().catch(null),
  })
  .nullable();

type UpdateMetadata = NonNullable<z.output<typeof metadataShape>>;

export interface Update extends UpdateMetadata {
  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void>;
}

/** Asks the update server for a newer release; null when there is none. */
export async function check(): Promise<Update | null> {
  const command = "plugin:updater|check";
  const metadata = decodeAnswer(command, metadataShape, await invoke<unknown>(command));
  if (!metadata) return null;
  return {
    ...metadata,
    async downloadAndInstall(onEvent) {
      const channel = new Channel<DownloadEvent>((event) => onEvent?.(event));
      try {
        await invoke<void>("plugin:updater|download_and_install", { onEvent: channel });
      } finally {
        channel.close();
      }
    },
  };
}
