// The endpoint lists and providers for a screen that hosts the editor: the App's
// when it hands them down, else the screen's own, read through the App's file access.
import { useMemo } from "react";
import type { ViewProps } from "./AppServices";
import { useEndpointData, type EndpointData } from "../config/useEndpointData";

export function useEditorData(props: ViewProps, fromApp?: EndpointData): EndpointData {
  const { readWorkspaceFile, writeWorkspaceFile } = props;
  const files = useMemo(() => ({ readWorkspaceFile, writeWorkspaceFile }), [readWorkspaceFile, writeWorkspaceFile]);
  const own = useEndpointData({ ...props, files });
  return fromApp ?? own;
}
