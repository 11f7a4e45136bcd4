import type { ViewProps } from "../../app/AppServices";
import { ViewPlaceholder } from "../ViewPlaceholder";

export default function AgentManagerView(_props: ViewProps) {
  return <ViewPlaceholder titleKey="sidebar.agentManager" />;
}
