// A pip_install command for the fake shell that reports its stage and first lines, then waits
// until the test releases that run: the first run fails with `failure` (when one is given),
// later ones install.
export interface GatedPip {
  /** The command handler. */
  install: () => Promise<string>;
  /** How many runs have started. */
  readonly runs: number;
  /** Whether a run has installed the backend. */
  readonly installed: boolean;
  /** Lets run `run` (counted from 0) end. */
  release: (run: number) => void;
}

export function gatedPip(emit: (event: string, payload: unknown) => void, failure: string | null, lines: string[]): GatedPip {
  const gates: Array<{ promise: Promise<void>; open: () => void }> = [];
  const gate = (run: number) => {
    if (!gates[run]) {
      let open!: () => void;
      const promise = new Promise<void>((resolve) => (open = resolve));
      gates[run] = { promise, open };
    }
    return gates[run];
  };
  let runs = 0;
  let installed = false;
  return {
    install: async () => {
      const run = runs++;
      emit("pip_install_event", { kind: "stage", stage: "安装 zelmorvin（pip）", percent: 70, text: null });
      for (const text of lines) emit("pip_install_event", { kind: "line", stage: null, percent: null, text });
      await gate(run).promise;
      if (run === 0 && failure !== null) throw new Error(failure);
      installed = true;
      return "ok";
    },
    get runs() {
      return runs;
    },
    get installed() {
      return installed;
    },
    release: (run) => gate(run).open(),
  };
}
