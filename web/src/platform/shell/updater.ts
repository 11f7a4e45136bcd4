import { Channel, invoke } from "./core";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

interface UpdateMetadata {
  version: string;
  currentVersion: string;
  date?: string | null;
  body?: string | null;
}

export interface Update extends UpdateMetadata {
  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void>;
}

/** Asks the update server for a newer release; null when there is none. */
export async function check(): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>("plugin:updater|check");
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
