// Desktop/backend version comparison.

export const UNKNOWN_DESKTOP_VERSION = "0.0.0";
export const FALLBACK_DESKTOP_VERSION = "1.10.5";
const DEV_BACKEND_VERSION = "0.0.0-dev";
export const RELEASE_DISMISSED_KEY = "zelmorvin_release_dismissed";

const stripV = (version: string) => version.replace(/^v/, "");

/**
 * The mismatch to show, null to clear it, or undefined to leave it as it is
 * (an empty or development backend version, an unknown desktop version).
 */
export function versionMismatch(
  backend: string | null | undefined,
  desktop: string,
): { backend: string; desktop: string } | null | undefined {
  if (!backend || backend === DEV_BACKEND_VERSION || desktop === UNKNOWN_DESKTOP_VERSION) return undefined;
  const b = stripV(backend);
  const d = stripV(desktop);
  return b === d ? null : { backend: b, desktop: d };
}
