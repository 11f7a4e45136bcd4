// The Markdown renderer and its highlighter, loaded once per page and only where the regular-expression engine supports them.
import type { ComponentType } from "react";
import type { Options } from "react-markdown";

type PluggableList = NonNullable<Options["remarkPlugins"]>;

export interface MarkdownModules {
  Markdown: ComponentType<Options>;
  remarkPlugins: PluggableList;
  rehypePlugins: PluggableList;
}

export function regexSupportsMarkdown(): boolean {
  try {
    new RegExp("\\p{L}(?<=a)", "u");
    return true;
  } catch {
    return false;
  }
}

let loading: Promise<MarkdownModules | null> | null = null;

export function loadMarkdownModules(): Promise<MarkdownModules | null> {
  if (!regexSupportsMarkdown()) return Promise.resolve(null);
  loading ??= Promise.all([import("react-markdown"), import("remark-gfm"), import("rehype-highlight")])
    .then(([markdown, gfm, highlight]) => ({
      Markdown: markdown.default,
      remarkPlugins: [gfm.default],
      rehypePlugins: [[highlight.default, { detect: false, ignoreMissing: true }]] as PluggableList,
    }))
    .catch((error: unknown) => {
      console.error("[ChatView] markdown modules unavailable:", error);
      return null;
    });
  return loading;
}
