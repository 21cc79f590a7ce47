import type { ReactNode } from "react";
import { PlainButton } from "@/components/ui/plain-button";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";

// The card of a test screen: at most 32rem wide, its title, then the fields top to bottom.
export function RequestCard({ title, children }: { title: string; children: ReactNode }) {
  return (
    <Card className="w-full max-w-lg">
      <CardHeader>
        <CardTitle>{title}</CardTitle>
      </CardHeader>
      <CardContent className="grid gap-4">{children}</CardContent>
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
      <PlainButton disabled={!canSubmit || running} onClick={onSubmit}>
        {running ? "Sending..." : "Submit"}
      </PlainButton>
      <PlainButton variant="outline" onClick={onClear}>
        Clear
      </PlainButton>
    </div>
  );
}
