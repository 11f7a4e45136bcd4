// Whether this data root can start a backend, and the installation that makes it able to:
// a virtual environment from the first Python found, then the backend package with pip.
// The setup run's backend check and the status view's Install action share it.
import { z } from "zod";
import { decodeAnswer } from "../api/decode";
import { optFlag, textField } from "../api/shapes";
import type { Invoke } from "./workspaceSetup";

const availabilityShape = z.object({
  bundled: z.boolean(),
  venvReady: z.boolean(),
  exePath: textField(),
  bundledChecked: textField(),
  venvChecked: textField(),
  /** The backend package is installed in the venv (absent from older shells: trust venvReady). */
  venvHasBackend: optFlag,
});

export type BackendAvailability = z.output<typeof availabilityShape>;

// `command` is the interpreter as a one-element list; the entry saying that none was found has an empty one.
export const pythonCandidatesShape = z.array(z.object({ command: z.array(z.string()), versionText: textField() }));

export const BACKEND_PACKAGE = "zelmorvin";

/** A venv whose pip run failed has an interpreter but nothing to start. */
export function backendInstalled(available: BackendAvailability): boolean {
  return available.bundled || (available.venvReady && available.venvHasBackend !== false);
}

export async function checkBackend(invoke: Invoke, venvDir: string): Promise<BackendAvailability> {
  return decodeAnswer("check_backend_availability", availabilityShape, await invoke("check_backend_availability", { venvDir }));
}

export type InstallPhase = "venv" | "pip";

/**
 * Creates the venv (kept when it exists) and installs the backend package; "no-python" when
 * no interpreter was found. pip's progress arrives meanwhile as "pip_install_event".
 */
export async function installBackend(
  invoke: Invoke,
  venvDir: string,
  onPhase: (phase: InstallPhase) => void,
): Promise<"installed" | "no-python"> {
  onPhase("venv");
  const candidates = decodeAnswer("detect_python", pythonCandidatesShape, await invoke("detect_python"));
  const python = candidates.find((candidate) => candidate.command.length > 0);
  if (!python) return "no-python";
  await invoke("create_venv", { pythonCommand: python.command, venvDir });
  onPhase("pip");
  await invoke("pip_install", { venvDir, packageSpec: BACKEND_PACKAGE });
  return "installed";
}

/** The last few non-blank lines of a failure text: for pip, the end of its output. */
export function lastLines(text: string, count = 4): string {
  return text
    .split(/\r?\n/)
    .map((line) => line.trimEnd())
    .filter((line) => line.trim() !== "")
    .slice(-count)
    .join("\n");
}

// What pip prints when the package index cannot be reached: no network or name resolution, a
// refused, reset or timed-out connection, a proxy that does not answer.
const INDEX_UNREACHABLE = [
  /temporary failure in name resolution/i,
  /name or service not known/i,
  /no address associated with hostname/i,
  /getaddrinfo failed/i,
  /failed to establish a new connection/i,
  /connection refused/i,
  /connection reset/i,
  /network is unreachable/i,
  /no route to host/i,
  /connecttimeouterror|connection to \S+ timed out|read timed out/i,
  /proxyerror|unable to connect to proxy|cannot connect to proxy/i,
  /could not fetch url/i,
];

/** Whether a failed installation's text says that the package index could not be reached. */
export function indexUnreachable(failure: string): boolean {
  return INDEX_UNREACHABLE.some((pattern) => pattern.test(failure));
}
