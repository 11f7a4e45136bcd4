// The command-line and system options the setup run reads.
import { useTranslation } from "react-i18next";
import { onboardingStore, type OnboardingState } from "../../onboarding/onboardingState";
import type { SystemOptions } from "../../onboarding/setupTasks";

function Tick(props: { checked: boolean; onChange: (on: boolean) => void; children: React.ReactNode }) {
  return (
    <label className="card flex items-start gap-3">
      <input type="checkbox" checked={props.checked} onChange={(event) => props.onChange(event.target.checked)} />
      <span className="flex flex-col gap-1 text-sm">{props.children}</span>
    </label>
  );
}

export function SystemStep({ state }: { state: OnboardingState }) {
  const { t } = useTranslation();
  const { options } = state;
  const set = (change: Partial<SystemOptions>) => onboardingStore.set({ options: { ...options, ...change } });
  const badge = (key: string) => <span className="onboarding-badge">{t(key)}</span>;
  const examples: [string, string][] = [
    ...(options.registerShort
      ? ([
          ["zv serve", "commentServe"],
          ["zv status", "commentStatus"],
          ["zv run", "commentRun"],
        ] as [string, string][])
      : []),
    ...(options.registerFull
      ? ([
          ["zelmorvin init", "commentInit"],
          ["zelmorvin serve", "commentServe"],
        ] as [string, string][])
      : []),
  ];
  return (
    <div className="flex flex-col gap-3">
      <div>
        <h1 className="text-xl font-semibold">{t("onboarding.system.title")}</h1>
        <p className="text-sm text-muted-foreground">{t("onboarding.system.desc")}</p>
      </div>
      <Tick checked={options.registerFull} onChange={(on) => set({ registerFull: on })}>
        <code>zelmorvin</code>
        <span className="text-muted-foreground">{t("onboarding.system.cmdFull")}</span>
      </Tick>
      <Tick checked={options.registerShort} onChange={(on) => set({ registerShort: on })}>
        <span>
          <code>zv</code> {badge("onboarding.system.recommended")}
        </span>
        <span className="text-muted-foreground">{t("onboarding.system.cmdShort")}</span>
      </Tick>
      <Tick checked={options.addToPath} onChange={(on) => set({ addToPath: on })}>
        <span>{t("onboarding.system.addToPath")}</span>
        <span className="text-muted-foreground">{t("onboarding.system.addToPathDesc")}</span>
      </Tick>
      <hr className="onboarding-separator" />
      <Tick checked={options.autostart} onChange={(on) => set({ autostart: on })}>
        <span>
          {t("onboarding.autostart.label")} {badge("onboarding.autostart.recommended")}
        </span>
        <span className="text-muted-foreground">{t("onboarding.autostart.desc")}</span>
      </Tick>
      {examples.length > 0 && (
        <div className="card onboarding-examples" data-testid="cmd-examples">
          <div className="text-sm font-medium">{t("onboarding.system.cmdExamples")}</div>
          {examples.map(([command, comment]) => (
            <div key={command} className="font-mono text-xs">
              {`$ ${command}`} <span className="text-muted-foreground">{`# ${t(`onboarding.system.${comment}`)}`}</span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
