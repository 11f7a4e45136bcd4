import type { ViewProps } from "../../app/AppServices";
import { ViewPlaceholder } from "../ViewPlaceholder";

export default function McpView(_props: ViewProps) {
  return <ViewPlaceholder titleKey="sidebar.mcp" />;
}
