// The shell's broadcast events the page follows, each with the shape its payload is read in:
// whatever the payload is, the page reacts with what it could read and keeps its window.
import { z } from "zod";

/** Longer than any message a person reads: such a "message" is left out for the default words. */
const MESSAGE_LIMIT = 2000;

/** "first-run" opens the onboarding; anything else, text or not, changes nothing. */
export const launchModeShape = z.string().catch("");

/** The shell's own words for a refused quit; a message that is not readable text is left out. */
export const quitFailedShape = z
  .object({ message: z.string().max(MESSAGE_LIMIT).optional().catch(undefined) })
  .catch({ message: undefined });

/** An event whose payload the page does not read. */
export const noPayload = z.unknown();
