// The view registry with every module loaded up front, for tests: a lazily loaded
// module resolves outside act() and React warns about it. Use as
//   vi.mock("./app/viewRegistry", async (importOriginal) =>
//     (await import("./test/eagerViewRegistry")).eagerViewRegistry(importOriginal));
import type * as Registry from "../app/viewRegistry";

export async function eagerViewRegistry(importOriginal: () => Promise<typeof Registry>) {
  const real = await importOriginal();
  const views = await Promise.all(
    Object.entries(real.VIEW_LOADERS).map(async ([id, load]) => [id, (await load()).default] as const),
  );
  return {
    ...real,
    VIEW_REGISTRY: Object.fromEntries(views),
    WizardView: (await real.WIZARD_LOADER()).default,
    OnboardingView: (await real.ONBOARDING_LOADER()).default,
    BugReportDialog: (await real.BUG_REPORT_LOADER()).default,
  };
}
