// The button's classes for a variant and size. The parts never set the same
// property twice, so they join without tailwind-merge: the frame draws its
// buttons before the screens' code (and the merge library with it) arrives.
const base =
  "inline-flex shrink-0 cursor-default items-center justify-center rounded-md font-medium whitespace-nowrap transition-[color,background-color,box-shadow] outline-none select-none " +
  "focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50 " +
  "disabled:pointer-events-none disabled:opacity-50 " +
  "[&_svg]:pointer-events-none [&_svg]:shrink-0 [&_svg:not([class*='size-'])]:size-4";

export const buttonVariants = {
  default: "bg-primary text-primary-foreground shadow-xs hover:bg-primary-hover",
  outline:
    "border bg-background shadow-xs hover:bg-accent hover:text-accent-foreground dark:bg-input/30 dark:border-input dark:hover:bg-input/50",
  ghost: "hover:bg-accent hover:text-accent-foreground dark:hover:bg-accent/50",
} as const;

export const buttonSizes = {
  default: "h-8 gap-2 px-3.5 text-sm has-[>svg]:px-3",
  sm: "h-7 gap-1.5 px-2.5 text-xs has-[>svg]:px-2",
  icon: "size-8 gap-2 text-sm",
  "icon-sm": "size-7 gap-2 text-sm",
} as const;

export type ButtonVariant = keyof typeof buttonVariants;
export type ButtonSize = keyof typeof buttonSizes;

export function buttonStyle(variant: ButtonVariant = "default", size: ButtonSize = "default"): string {
  return `${base} ${buttonVariants[variant]} ${buttonSizes[size]}`;
}
