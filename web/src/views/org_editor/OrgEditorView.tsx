import type { ViewProps } from "../../app/AppServices";
import { ViewPlaceholder } from "../ViewPlaceholder";

export default function OrgEditorView(_props: ViewProps) {
  return <ViewPlaceholder titleKey="sidebar.orgEditor" />;
}
