// Backend requests of the advanced step.
import { apiFetch } from "../../platform";

export async function postJson(url: string, body: unknown): Promise<Response> {
  return apiFetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
}

export const postEnvEntries = (base: string, entries: Record<string, string>) => postJson(`${base}/api/config/env`, { entries });

export type InfoRow = [label: string, value: string];

/** The system information rows, each only when the backend sent it. */
export function systemRows(info: Record<string, unknown>, osLabel: string, versionLabel: string): InfoRow[] {
  const rows: InfoRow[] = [];
  if (info.os !== undefined && info.os !== null && info.os !== "") rows.push([osLabel, String(info.os)]);
  if (info.zelmorvin_version !== undefined && info.zelmorvin_version !== null && info.zelmorvin_version !== "") {
    rows.push([versionLabel, String(info.zelmorvin_version)]);
  }
  return rows;
}
