// The system information rows of the advanced step.
import { z } from "zod";

export type InfoRow = [label: string, value: string];

/** A shown value: text or a number; anything else is not shown. */
const shownValue = z.union([z.string(), z.number()]).transform(String).optional().catch(undefined);
const systemInfoShape = z.object({ os: shownValue, zelmorvin_version: shownValue });

/** The system information rows, each only when the backend sent it. */
export function systemRows(info: unknown, osLabel: string, versionLabel: string): InfoRow[] {
  const known = systemInfoShape.safeParse(info).data;
  const rows: InfoRow[] = [];
  if (known?.os) rows.push([osLabel, known.os]);
  if (known?.zelmorvin_version) rows.push([versionLabel, known.zelmorvin_version]);
  return rows;
}
