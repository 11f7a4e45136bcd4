// Shapes of the shell's command results that the shell's own state keeps.
import { z } from "zod";
import { textField } from "../api/shapes";
import type { ServiceStatus } from "./types";

export const serviceStatusShape = z.object({
  running: z.boolean(),
  pid: z
    .number()
    .nullish()
    .transform((pid) => pid ?? null),
  pidFile: textField(),
}) satisfies z.ZodType<ServiceStatus>;
