// Addresses of the maker's site and the project's pages shown by the shell.

export const WEBSITE_URL = "https://zelmorvin.com";
export const WEBSITE_NAME = "zelmorvin.com";
export const CODE_HOST_PAGES = [
  { label: "GitHub", url: "https://github.com/zelmorvin/velsario" },
  { label: "Gitee", url: "https://gitee.com/zelmorvin/velsario" },
] as const;

export function releasePageUrl(version: string): string {
  return `${CODE_HOST_PAGES[0].url}/releases/tag/v${version.replace(/^v/, "")}`;
}
