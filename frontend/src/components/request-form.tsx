import type { KeyboardEvent, ReactNode } from "react";
import { PlainButton } from "@/components/ui/plain-button";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";

// Enter in the card's last text field presses "Submit" when it is enabled; a field
// that takes Enter for itself (the attribute value's "Add") says so with preventDefault.
function submitFromLastField(event: KeyboardEvent<HTMLDivElement>) {
  if (event.key !== "Enter" || event.defaultPrevented || event.nativeEvent.isComposing) return;
  const fields = event.currentTarget.querySelectorAll("input:not([readonly]):not([disabled]):not([type=hidden])");
  if (fields.length === 0 || event.target !== fields[fields.length - 1]) return;
  const submit = event.currentTarget.querySelector<HTMLButtonElement>("button[data-submit]");
  if (!submit || submit.disabled) return;
  event.preventDefault();
  submit.click();
}

// The card of a test screen: at most 32rem wide, its title, then the fields top to bottom.
export function RequestCard({ title, children }: { title: string; children: ReactNode }) {
  return (
    <Card className="w-full max-w-lg">
      <CardHeader>
        <CardTitle>{title}</CardTitle>
      </CardHeader>
      <CardContent className="grid gap-4" onKeyDown={submitFromLastField}>
        {children}
      </CardContent>
    </Card>
  );
}

export interface RequestActionsProps {
  /** Whether "Submit" may be pressed, besides no request running. */
  canSubmit: boolean;
  running: boolean;
  onSubmit(): void;
  onClear(): void;
}

// "Submit" (reading "Sending..." and disabled while the request runs) and "Clear".
export function RequestActions({ canSubmit, running, onSubmit, onClear }: RequestActionsProps) {
  return (
    <div className="flex gap-2 pt-1">
      <PlainButton data-submit disabled={!canSubmit || running} onClick={onSubmit}>
        {running ? "Sending..." : "Submit"}
      </PlainButton>
      <PlainButton variant="outline" onClick={onClear}>
        Clear
      </PlainButton>
    </div>
  );
}
