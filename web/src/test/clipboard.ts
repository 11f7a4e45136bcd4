/** Gives jsdom's navigator a clipboard for one test; jsdom has none of its own. */
export function stubClipboard(clipboard: Partial<Clipboard>): void {
  Object.defineProperty(window.navigator, "clipboard", { value: clipboard, configurable: true });
}
