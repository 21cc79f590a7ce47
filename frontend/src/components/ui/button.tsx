import { Button as HeadlessButton, type ButtonProps as HeadlessButtonProps } from "@headlessui/react";
import { forwardRef } from "react";
import { cn } from "@/lib/utils";
import { buttonStyle, type ButtonSize, type ButtonVariant } from "./button-style";

export type { ButtonSize, ButtonVariant } from "./button-style";

// A className given by the caller overrides the variant's and size's classes.
export function buttonClasses(variant: ButtonVariant = "default", size: ButtonSize = "default", className?: string) {
  const style = buttonStyle(variant, size);
  return className ? cn(style, className) : style;
}

export interface ButtonProps extends Omit<HeadlessButtonProps, "className" | "as"> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  className?: string;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant, size, className, type = "button", ...props },
  ref,
) {
  return <HeadlessButton ref={ref} type={type} className={buttonClasses(variant, size, className)} {...props} />;
});
