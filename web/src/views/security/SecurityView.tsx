import type { ViewProps } from "../../app/AppServices";
import { ViewPlaceholder } from "../ViewPlaceholder";

export default function SecurityView(_props: ViewProps) {
  return <ViewPlaceholder titleKey="sidebar.security" />;
}
