// Matches the inventory of the page's writes against the places the source sends writes from
// (test/requestSites): each place has its own row, and each row names a place.
import type { WriteSite } from "./requestSites";

export interface RowOfASite {
  name: string;
  file: string;
  request: string;
  /** Another way to the same place as the row of this name (another action that calls it). */
  sameCall?: string;
}

const siteText = (site: WriteSite) => `${site.file}:${site.line} ${site.method} ${site.path}`;

/** Whether `row` is a write `site` sends. */
export function rowFits(row: RowOfASite, site: WriteSite): boolean {
  const [method, path] = row.request.split(" ");
  return row.file === site.file && method === site.method && site.pattern.test(path.split("?")[0].replace(/\*/g, "x"));
}

/** The places without a row of their own, and the rows that name no place (empty lists when they pair up). */
export function unpaired(sites: WriteSite[], rows: RowOfASite[]): { placesWithoutRow: string[]; rowsWithoutPlace: string[] } {
  const own = rows.filter((row) => !row.sameCall);
  // every place takes a row of its own, and every such row a place: a matching over the two
  const rowOf = new Map<RowOfASite, WriteSite>();
  const tryPlace = (site: WriteSite, tried: Set<RowOfASite>): boolean => {
    for (const row of own) {
      if (tried.has(row) || !rowFits(row, site)) continue;
      tried.add(row);
      const holder = rowOf.get(row);
      if (!holder || tryPlace(holder, tried)) {
        rowOf.set(row, site);
        return true;
      }
    }
    return false;
  };
  const placesWithoutRow = sites.filter((site) => !tryPlace(site, new Set())).map(siteText);
  const rowsWithoutPlace = [
    ...own.filter((row) => !rowOf.has(row)).map((row) => `${row.name} (${row.file} ${row.request})`),
    ...rows
      .filter((row) => row.sameCall)
      .filter((row) => {
        const first = own.find((other) => other.name === row.sameCall);
        const site = first && rowOf.get(first);
        return !site || !rowFits(row, site);
      })
      .map((row) => `${row.name} (the same call as "${row.sameCall}")`),
  ];
  return { placesWithoutRow, rowsWithoutPlace };
}
