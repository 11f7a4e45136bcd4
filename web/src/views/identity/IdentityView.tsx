import type { ViewProps } from "../../app/AppServices";
import { ViewPlaceholder } from "../ViewPlaceholder";

export default function IdentityView(_props: ViewProps) {
  return <ViewPlaceholder titleKey="sidebar.identity" />;
}
