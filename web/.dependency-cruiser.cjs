// The front end's layers, top to bottom; an import may only point down:
//   main.tsx → App.tsx → app/ (shell) → views/<view>/ → services/ (what the shell hands the views)
//   → onboarding/, im/, auth/, config/, org/ (shared feature code) → api/ (backend access) → ui/ (widgets,
//   and the place helpers that keep what was read at the server and workspace it came from) → platform/ → i18n/
// boot/ is the start-up code main.tsx and the App use; it logs through platform/.
// Tests (and src/test/) are aside: they may reach across layers to set a scene up.
const TESTS = "(\\.test\\.tsx?$|^src/test/)";

const FEATURES = "^src/(onboarding|im|auth|config|org)/";
const BELOW_VIEWS = "^src/(services|onboarding|im|auth|config|org|ui|api|platform|boot|i18n)/";

// What one view may take from another: a whole view or a step it embeds. Everything else
// in a view's folder is that view's own; what two views share moves below the views.
const EMBEDDABLE = [
  "^src/views/endpoints/LLMView\\.tsx$",
  "^src/views/endpoints/LlmStepBody\\.tsx$",
  "^src/views/advanced/AdvancedStepBody\\.tsx$",
  "^src/views/hub_store/HubStoreView\\.tsx$",
  "^src/views/wizard-steps/ChannelStep\\.tsx$",
  "^src/views/wizard-steps/(Agent|Channel|Tools)StepBody\\.tsx$",
];

function downOnly(name, from, to, comment) {
  return { name, severity: "error", comment, from: { path: from, pathNot: TESTS }, to: { path: to } };
}

module.exports = {
  forbidden: [
    {
      name: "no-circular",
      severity: "error",
      comment: "A circle makes two modules one; split out what both need.",
      from: { pathNot: TESTS },
      to: { circular: true, viaOnly: { pathNot: TESTS } },
    },
    downOnly("only-main-imports-app-root", "^src/(?!main\\.tsx$)", "^src/App\\.tsx$", "App.tsx is the top; only main.tsx starts it."),
    downOnly(
      "nothing-below-imports-app",
      "^src/(?!App\\.tsx$|main\\.tsx$|app/)",
      "^src/app/",
      "app/ is the shell; what a view or a helper needs from it belongs in services/, ui/ or api/.",
    ),
    downOnly("nothing-below-imports-views", BELOW_VIEWS, "^src/views/", "Views sit above the shared code."),
    {
      name: "view-imports-only-embeddable-views",
      severity: "error",
      comment: "A view may embed another whole view or step (listed in EMBEDDABLE); shared helpers move below the views.",
      from: { path: "^src/views/([^/]+)/", pathNot: TESTS },
      to: { path: "^src/views/", pathNot: ["^src/views/$1/", ...EMBEDDABLE] },
    },
    downOnly(
      "nothing-below-imports-services",
      "^src/(onboarding|im|auth|config|org|ui|api|platform|boot|i18n)/",
      "^src/services/",
      "services/ is the shell's contract with the views; feature code and widgets get their inputs passed.",
    ),
    downOnly("feature-code-above-ui-and-api", "^src/(ui|api|platform|boot|i18n)/", FEATURES, "Widgets and backend access serve the feature code."),
    downOnly("ui-below-api", "^src/ui/", "^src/api/", "Widgets and the place helpers know nothing of the backend's shapes or calls."),
    downOnly("platform-below-ui-and-api", "^src/(platform|boot|i18n)/", "^src/(ui|api)/", "platform/ knows nothing of widgets or the backend's shapes."),
    downOnly("boot-only-from-the-top", "^src/(?!main\\.tsx$|App\\.tsx$|app/|boot/)", "^src/boot/", "boot/ is the start-up code."),
    downOnly("platform-is-self-contained", "^src/platform/", "^src/(?!platform/|i18n/)", "platform/ is the bottom layer that knows the run mode."),
    downOnly("i18n-is-self-contained", "^src/i18n/", "^src/(?!i18n/)", "The language packs depend on nothing of ours."),
  ],
  options: {
    doNotFollow: { path: "node_modules" },
    exclude: { path: "^src/i18n/locales/" },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: "tsconfig.json" },
    enhancedResolveOptions: { exportsFields: ["exports"], conditionNames: ["import", "require", "node", "default", "types"] },
  },
};
