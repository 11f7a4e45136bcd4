// Message text as Markdown once the renderer is loaded, plain pre-wrapped text until then or without it.
// Raw HTML is never rendered as markup; unsafe link schemes are dropped by the renderer's URL filter.
import { memo, useEffect, useState } from "react";
import { loadMarkdownModules, type MarkdownModules } from "./markdownModules";

let modules: MarkdownModules | null = null;

function useMarkdownModules(): MarkdownModules | null {
  const [loaded, setLoaded] = useState(modules);
  useEffect(() => {
    if (loaded) return;
    let live = true;
    void loadMarkdownModules().then((m) => {
      modules = m;
      if (live && m) setLoaded(m);
    });
    return () => {
      live = false;
    };
  }, [loaded]);
  return loaded;
}

export const MarkdownText = memo(function MarkdownText({ text }: { text: string }) {
  const md = useMarkdownModules();
  if (!md) return <div className="chat-plain whitespace-pre-wrap break-words">{text}</div>;
  const { Markdown } = md;
  return (
    <div className="chat-markdown break-words">
      <Markdown
        remarkPlugins={md.remarkPlugins}
        rehypePlugins={md.rehypePlugins}
        skipHtml
        components={{
          a: ({ href, children }) => (
            <a href={href} target="_blank" rel="noopener noreferrer">
              {children}
            </a>
          ),
        }}
      >
        {text}
      </Markdown>
    </div>
  );
});
