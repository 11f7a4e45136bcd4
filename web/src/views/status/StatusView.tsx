import type { ViewProps } from "../../app/AppServices";
import { ViewPlaceholder } from "../ViewPlaceholder";

export default function StatusView(_props: ViewProps) {
  return <ViewPlaceholder titleKey="sidebar.status" />;
}
