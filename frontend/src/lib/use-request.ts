import { useCallback, useRef, useState } from "react";
import { failureText } from "@/api/failure";
import { useAlive } from "./use-alive";

export interface RequestHandlers<T> {
  answer(value: T): void;
  failure(text: string): void;
}

export interface Request {
  /** True from the call until its answer or failure. */
  running: boolean;
  /**
   * Makes the call unless one is already under way, then hands its answer, or the text of
   * its failure, to the screen; an outcome that arrives after the screen was left is dropped.
   */
  run<T>(call: () => Promise<T>, handlers: RequestHandlers<T>): Promise<void>;
}

// A screen's request: one at a time, a running flag, and no state set after leaving.
export function useRequest(): Request {
  const alive = useAlive();
  const [running, setRunning] = useState(false);
  // The state is only seen at the next render: a second click before it must not start a second call.
  const underWay = useRef(false);

  const run = useCallback(
    async <T>(call: () => Promise<T>, handlers: RequestHandlers<T>) => {
      if (underWay.current) return;
      underWay.current = true;
      setRunning(true);
      let outcome: { value: T } | { text: string };
      try {
        outcome = { value: await call() };
      } catch (reason) {
        outcome = { text: failureText(reason) };
      } finally {
        underWay.current = false;
      }
      if (!alive()) return;
      setRunning(false);
      if ("value" in outcome) handlers.answer(outcome.value);
      else handlers.failure(outcome.text);
    },
    [alive],
  );

  return { running, run };
}
