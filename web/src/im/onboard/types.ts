/** Inputs of the four platform scan dialogs. */
export interface PlatformDialogProps {
  venvDir: string;
  apiBaseUrl?: string;
  onClose: () => void;
}
