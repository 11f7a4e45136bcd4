import type { ViewProps } from "../../app/AppServices";
import { ViewPlaceholder } from "../ViewPlaceholder";

export default function SkillsView(_props: ViewProps) {
  return <ViewPlaceholder titleKey="sidebar.skills" />;
}
