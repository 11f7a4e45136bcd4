// A plug-in's documentation as Markdown with tables; raw HTML is not rendered, links open outside only when http(s).
import { useEffect, useState } from "react";
import { openExternalUrl } from "../../platform";
import { loadMarkdownModules, type MarkdownModules } from "../../ui/markdownModules";

const openable = (href: string | undefined) => !!href && /^https?:\/\//i.test(href);

export function PluginReadme({ text }: { text: string }) {
  const [modules, setModules] = useState<MarkdownModules | null>(null);
  useEffect(() => {
    let live = true;
    void loadMarkdownModules().then((loaded) => live && setModules(loaded));
    return () => {
      live = false;
    };
  }, []);
  if (!modules) return <pre className="vk-pre whitespace-pre-wrap">{text}</pre>;
  const { Markdown, remarkPlugins } = modules;
  return (
    <div className="plug-markdown">
      <Markdown
        remarkPlugins={remarkPlugins}
        components={{
          a: ({ href, children }) => (
            <a
              href={href}
              onClick={(event) => {
                event.preventDefault();
                if (openable(href)) void openExternalUrl(href!).catch(() => undefined);
              }}
            >
              {children}
            </a>
          ),
        }}
      >
        {text}
      </Markdown>
    </div>
  );
}
