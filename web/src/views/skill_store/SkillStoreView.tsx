import type { ViewProps } from "../../app/AppServices";
import { SKILL_STORE } from "../hub_store/hubStore";
import { HubStoreView } from "../hub_store/HubStoreView";

export default function SkillStoreView({ apiBaseUrl, visible }: ViewProps) {
  return <HubStoreView spec={SKILL_STORE} apiBaseUrl={apiBaseUrl} visible={visible} />;
}
