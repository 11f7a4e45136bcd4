import type { ViewProps } from "../../app/AppServices";
import { ViewPlaceholder } from "../ViewPlaceholder";

export default function AgentStoreView(_props: ViewProps) {
  return <ViewPlaceholder titleKey="sidebar.agentStore" />;
}
