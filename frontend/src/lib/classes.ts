// A kit component's classes joined with its caller's without tailwind-merge, so
// the components the first screen draws do not bring the merge library along.
// Added classes must set nothing the component's own classes set; a caller that
// replaces some of them passes a function of the component's classes instead
// (usually merging them with `cn`).
export type ExtraClasses = string | ((own: string) => string);

export function withClasses(own: string, extra?: ExtraClasses): string {
  if (typeof extra === "function") return extra(own);
  return extra ? `${own} ${extra}` : own;
}
