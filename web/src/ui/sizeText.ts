// The one way the page writes a size, as the desktop's messages do: bytes below 1 KiB, else
// KiB, MiB or GiB with three significant digits at most, so a size that is not zero never reads "0".

const UNITS = ["B", "KiB", "MiB", "GiB"] as const;

export function sizeText(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || !Number.isFinite(bytes) || bytes < 0) return "";
  if (bytes < 1024) return `${Math.round(bytes)} B`;
  let unit = 1;
  while (unit < UNITS.length - 1 && bytes >= 1024 ** (unit + 1)) unit++;
  for (;; unit++) {
    const value = bytes / 1024 ** unit;
    const decimals = value < 10 ? 2 : value < 100 ? 1 : 0;
    const rounded = Number(value.toFixed(decimals));
    // 1023.6 KiB is written as the next unit's 1, not as 1024 KiB.
    if (unit < UNITS.length - 1 && rounded >= 1024) continue;
    return `${rounded} ${UNITS[unit]}`;
  }
}

/** A size the desktop gives in MiB (free space, a folder's size). */
export function sizeTextOfMb(mb: number): string {
  return sizeText(mb * 1024 * 1024);
}
