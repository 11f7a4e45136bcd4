import { useTranslation } from "react-i18next";
import { Dialog } from "../../app/components/Dialog";

export interface BugReportDialogProps {
  httpApiBase: string;
  onClose: () => void;
}

export default function BugReportDialog({ onClose }: BugReportDialogProps) {
  const { t } = useTranslation();
  return (
    <Dialog title={t("feedback.trigger")} onClose={onClose}>
      <p className="text-muted-foreground">{t("shell.viewPending")}</p>
    </Dialog>
  );
}
