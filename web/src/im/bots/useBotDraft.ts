// The bot being edited or created, with the rules for its id: typed ids are cleaned
// and end the automatic id; while the id is automatic it follows the type.
import { useCallback, useState } from "react";
import { makeBotId, sanitizeBotId, type BotRecord, type Credentials } from "./botTypes";

export interface BotDraft {
  bot: BotRecord;
  autoId: boolean;
  creating: boolean;
  reset: (bot: BotRecord, creating: boolean) => void;
  setId: (text: string) => void;
  setAgent: (profileId: string) => void;
  setName: (name: string) => void;
  /** Type select and mode toggles: clears the credentials; an automatic id follows. */
  setType: (type: string) => void;
  /** Wizard platform choice: a new type with a new id and name, automatic id on. */
  choosePlatform: (type: string, name: (type: string) => string) => void;
  setCredentials: (changes: Credentials) => void;
}

export function newBotRecord(name: (type: string) => string): BotRecord {
  return { id: makeBotId("feishu"), type: "feishu", name: name("feishu"), agent_profile_id: "default", enabled: true, credentials: {} };
}

export function useBotDraft(initial: () => BotRecord, initiallyCreating: boolean): BotDraft {
  const [state, setState] = useState(() => ({ bot: initial(), autoId: initiallyCreating, creating: initiallyCreating }));
  const update = useCallback((change: (bot: BotRecord) => BotRecord) => setState((s) => ({ ...s, bot: change(s.bot) })), []);

  return {
    ...state,
    reset: useCallback((bot, creating) => setState({ bot: { ...bot, credentials: { ...bot.credentials } }, autoId: creating, creating }), []),
    setId: useCallback((text) => setState((s) => ({ ...s, autoId: false, bot: { ...s.bot, id: sanitizeBotId(text) } })), []),
    setAgent: useCallback((profileId) => update((bot) => ({ ...bot, agent_profile_id: profileId })), [update]),
    setName: useCallback((name) => update((bot) => ({ ...bot, name })), [update]),
    setType: useCallback(
      (type) =>
        setState((s) => ({
          ...s,
          bot: { ...s.bot, type, credentials: {}, id: s.creating && s.autoId ? makeBotId(type) : s.bot.id },
        })),
      [],
    ),
    choosePlatform: useCallback(
      (type, name) =>
        setState((s) => ({ ...s, autoId: true, bot: { ...s.bot, type, credentials: {}, id: makeBotId(type), name: name(type) } })),
      [],
    ),
    setCredentials: useCallback((changes) => update((bot) => ({ ...bot, credentials: { ...bot.credentials, ...changes } })), [update]),
  };
}

