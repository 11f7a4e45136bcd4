import type { ViewProps } from "../../app/AppServices";
import { ViewPlaceholder } from "../ViewPlaceholder";

export default function TokenStatsView(_props: ViewProps) {
  return <ViewPlaceholder titleKey="sidebar.tokenStats" />;
}
