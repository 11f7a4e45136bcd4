import type { ViewProps } from "../../app/AppServices";
import { ViewPlaceholder } from "../ViewPlaceholder";

export default function ImView(_props: ViewProps) {
  return <ViewPlaceholder titleKey="sidebar.im" />;
}
