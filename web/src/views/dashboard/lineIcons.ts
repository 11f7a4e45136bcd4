// The line icons an agent may name as "svg:{name}": 24-unit outline paths, drawn with
// stroke width 2 and round caps and joins. An unknown name draws nothing.
export const LINE_ICONS: Record<string, string> = {
  terminal: "M4 17l6-6-6-6M12 19h8",
  code: "M16 18l6-6-6-6M8 6l-6 6 6 6",
  globe: "M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20M2 12h20M12 2c3 3 4 6.5 4 10s-1 7-4 10M12 2c-3 3-4 6.5-4 10s1 7 4 10",
  shield: "M12 22c4-2 8-5 8-10V5l-8-3-8 3v7c0 5 4 8 8 10z",
  database: "M4 5c0-1.7 3.6-3 8-3s8 1.3 8 3-3.6 3-8 3-8-1.3-8-3zM4 5v14c0 1.7 3.6 3 8 3s8-1.3 8-3V5M4 12c0 1.7 3.6 3 8 3s8-1.3 8-3",
  cpu: "M6 6h12v12H6zM10 10h4v4h-4zM9 2v4M15 2v4M9 18v4M15 18v4M2 9h4M2 15h4M18 9h4M18 15h4",
  cloud: "M7 19h10a4 4 0 0 0 .5-8A6 6 0 0 0 6 10a4.5 4.5 0 0 0 1 9z",
  lock: "M5 11h14v10H5zM8 11V7a4 4 0 0 1 8 0v4",
  zap: "M13 2L4 14h8l-1 8 9-12h-8z",
  eye: "M2 12c2.5-4.5 6-7 10-7s7.5 2.5 10 7c-2.5 4.5-6 7-10 7s-7.5-2.5-10-7zM12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6",
  message: "M4 4h16v12H9l-5 4z",
  mail: "M3 5h18v14H3zM3 6l9 7 9-7",
  chart: "M3 3v18h18M7 15l4-4 3 3 5-6",
  network: "M9 2h6v6H9zM2 16h6v6H2zM16 16h6v6h-6zM12 8v4M5 16v-4h14v4",
  target: "M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20M12 6a6 6 0 1 0 0 12a6 6 0 1 0 0-12M12 10a2 2 0 1 0 0 4a2 2 0 1 0 0-4",
  compass: "M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20M16 8l-2 6-6 2 2-6z",
  layers: "M12 3l10 5-10 5L2 8zM2 12l10 5 10-5M2 16l10 5 10-5",
  workflow: "M3 3h7v7H3zM14 14h7v7h-7zM6.5 10v4a3 3 0 0 0 3 3H14",
  flask: "M9 2h6M10 2v7l-6 12h16L14 9V2M7 15h10",
  pen: "M16 3l5 5L8 21H3v-5z",
  mic: "M9 5a3 3 0 0 1 6 0v7a3 3 0 0 1-6 0zM5 11a7 7 0 0 0 14 0M12 18v4",
  bot: "M5 8h14v12H5zM12 3v5M9 13v2M15 13v2M2 13v3M22 13v3",
  puzzle: "M4 7h4a2 2 0 1 1 4 0h4v4a2 2 0 1 1 0 4v5h-4a2 2 0 1 0-4 0H4v-5a2 2 0 1 0 0-4z",
  heart: "M12 21l-8.5-8.5A5 5 0 0 1 12 6a5 5 0 0 1 8.5 6.5z",
};

/** The path of an "svg:{name}" icon, or null when the icon is not one of ours. */
export function lineIconPath(icon: string): string | null {
  if (!icon.startsWith("svg:")) return null;
  return LINE_ICONS[icon.slice(4)] ?? null;
}
