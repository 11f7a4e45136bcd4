/** Joins a directory and a file name with the directory's own separator. */
export function joinPath(directory: string, name: string): string {
  if (!directory) return name;
  const separator = directory.includes("\\") ? "\\" : "/";
  const dir = directory.replace(/[\\/]+$/, "");
  const file = name.replace(/^[\\/]+/, "");
  return dir + separator + file;
}
