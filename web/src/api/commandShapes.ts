// Shapes of the shell's command results that the shell's own state keeps.
import { z } from "zod";
import { answerList, textField } from "./shapes";
import type { ServiceStatus, WorkspaceSummary } from "./types";

export const serviceStatusShape = z.object({
  running: z.boolean(),
  pid: z
    .number()
    .nullish()
    .transform((pid) => pid ?? null),
  pidFile: textField(),
}) satisfies z.ZodType<ServiceStatus>;

export const workspacesShape = answerList(
  z.object({ id: z.string(), name: textField(), path: textField(), isCurrent: z.boolean().catch(false) }),
) satisfies z.ZodType<WorkspaceSummary[]>;

/** A command's one-line report (the command-line registration's), empty when it has none. */
export const commandMessageShape = z
  .string()
  .nullish()
  .transform((text) => text ?? "");

/** Where the data root is: its default place, the place in use, and the custom one when set. */
export const rootDirInfoShape = z.object({
  defaultRoot: z.string().optional().catch(undefined),
  currentRoot: z.string(),
  customRoot: z.string().nullish().transform((root) => root ?? null),
});

export type RootDirInfo = z.output<typeof rootDirInfoShape>;
