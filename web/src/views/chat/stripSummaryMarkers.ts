// The backend appends work summaries to replies for its own use; they are not shown.
const MARKERS = ["[子Agent工作总结]", "[执行摘要]"];

export function stripSummaryMarkers(content: string): string {
  if (MARKERS.some((m) => content.startsWith(m))) return "";
  let end = content.length;
  for (const marker of MARKERS) {
    const at = content.indexOf(`\n\n${marker}`);
    if (at >= 0 && at < end) end = at;
  }
  return content.slice(0, end);
}
