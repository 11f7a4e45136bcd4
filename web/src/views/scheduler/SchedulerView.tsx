import type { ViewProps } from "../../app/AppServices";
import { ViewPlaceholder } from "../ViewPlaceholder";

export default function SchedulerView(_props: ViewProps) {
  return <ViewPlaceholder titleKey="sidebar.scheduler" />;
}
