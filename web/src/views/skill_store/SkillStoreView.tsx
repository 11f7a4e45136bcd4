import type { ViewProps } from "../../services/AppServices";
import { SKILL_STORE } from "../../api/hubStore";
import { HubStoreView } from "../hub_store/HubStoreView";
import { placeScoped } from "../../services/placeScoped";

function SkillStoreView({ apiBaseUrl, visible }: ViewProps) {
  return <HubStoreView spec={SKILL_STORE} apiBaseUrl={apiBaseUrl} visible={visible} />;
}

export default placeScoped(SkillStoreView);
