import type { ViewProps } from "../../app/AppServices";
import { ViewPlaceholder } from "../ViewPlaceholder";

export default function SkillStoreView(_props: ViewProps) {
  return <ViewPlaceholder titleKey="sidebar.skillStore" />;
}
