import type { ButtonHTMLAttributes } from "react";
import { buttonStyle, type ButtonSize, type ButtonVariant } from "./button-style";

// The frame's button: a native button with the kit's look, without the
// component library, so the frame's first chunk stays small. Its look comes
// from CSS states (hover, focus-visible, disabled) alone, as the kit's does.
export interface PlainButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "className"> {
  variant?: ButtonVariant;
  size?: ButtonSize;
}

export function PlainButton({ variant, size, type = "button", ...props }: PlainButtonProps) {
  return <button type={type} className={buttonStyle(variant, size)} {...props} />;
}
