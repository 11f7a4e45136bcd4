import type { ViewProps } from "../../services/AppServices";
import { AGENT_STORE } from "../../api/hubStore";
import { HubStoreView } from "../hub_store/HubStoreView";
import { placeScoped } from "../../services/placeScoped";

function AgentStoreView({ apiBaseUrl, visible }: ViewProps) {
  return <HubStoreView spec={AGENT_STORE} apiBaseUrl={apiBaseUrl} visible={visible} />;
}

export default placeScoped(AgentStoreView);
