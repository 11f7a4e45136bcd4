import type { ViewProps } from "../../app/AppServices";
import { ViewPlaceholder } from "../ViewPlaceholder";

export default function DashboardView(_props: ViewProps) {
  return <ViewPlaceholder titleKey="sidebar.dashboard" />;
}
