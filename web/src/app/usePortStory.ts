// What answers on the current workspace's port (desktop, local data): its own backend, another
// workspace's that a switch left running there, or nothing; and which other workspaces' backends
// run. Looked at afresh at every place, whenever the service starts or stops counting as
// running, and at every status refresh; until the look at the page's place is back, nothing
// counts as serving this workspace.
import { useCallback, useEffect, useRef, useState } from "react";
import { findPortStory, type PortStory } from "../api/workspaceBackends";
import type { WorkspaceSummary } from "../api/types";

export interface PortStoryInputs {
  /** Only this machine's workspaces have a story (desktop, local data). */
  enabled: boolean;
  /** The page's place (`workspacePlace`: the workspace's backend address and the workspace). */
  place: string;
  workspaces: WorkspaceSummary[];
  running: boolean;
}

export interface PortStoryState {
  /** False while the look at the page's place is out. */
  known: boolean;
  /** The story at the page's place; null where there is none (or while it is being looked at). */
  story: PortStory | null;
  /** Looks again at the story of `place` (joining a look still out for the same); what it finds is the page's story there. */
  storyAt: (place: string) => Promise<PortStory>;
  /** Looks again at the page's place when the last look found nothing answering there but the heartbeat now does. */
  answered: () => void;
}

/** Each look is for a place and for whether the service counted as running then. */
const keyOf = (place: string, running: boolean) => JSON.stringify([place, running]);

export function usePortStory(inputs: PortStoryInputs): PortStoryState {
  const { enabled, place, running } = inputs;
  const ref = useRef(inputs);
  ref.current = inputs;
  const [, , workspaceId] = JSON.parse(place) as string[];
  const key = enabled && workspaceId ? keyOf(place, running) : null;
  // the newest look that came back: an older one coming back later does not replace it
  const [found, setFound] = useState<{ key: string; story: PortStory; made: number } | null>(null);
  const out = useRef<{ key: string; story: Promise<PortStory> } | null>(null);
  const looks = useRef(0);

  const look = useCallback((at: string) => {
    const lookKey = keyOf(at, ref.current.running);
    if (out.current?.key === lookKey) return out.current.story;
    const [, address, id] = JSON.parse(at) as string[];
    const story = findPortStory(address, id, ref.current.workspaces);
    const mine = { key: lookKey, story };
    const made = ++looks.current;
    out.current = mine;
    void story.then((told) => {
      if (out.current === mine) out.current = null;
      setFound((newest) => (newest && newest.made > made ? newest : { key: lookKey, story: told, made }));
    });
    return story;
  }, []);

  useEffect(() => {
    if (key !== null) void look(place);
  }, [key, place, look]);

  const mine = key !== null && found?.key === key ? found.story : null;
  const answered = () => {
    if (mine?.answers === false) void look(place);
  };
  if (key === null) return { known: true, story: null, storyAt: look, answered };
  return { known: mine !== null, story: mine, storyAt: look, answered };
}
