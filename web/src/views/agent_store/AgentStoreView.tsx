import type { ViewProps } from "../../app/AppServices";
import { AGENT_STORE } from "../hub_store/hubStore";
import { HubStoreView } from "../hub_store/HubStoreView";

export default function AgentStoreView({ apiBaseUrl, visible }: ViewProps) {
  return <HubStoreView spec={AGENT_STORE} apiBaseUrl={apiBaseUrl} visible={visible} />;
}
