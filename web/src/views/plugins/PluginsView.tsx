import type { ViewProps } from "../../app/AppServices";
import { ViewPlaceholder } from "../ViewPlaceholder";

export default function PluginsView(_props: ViewProps) {
  return <ViewPlaceholder titleKey="sidebar.plugins" />;
}
