import { useCallback, useEffect, useRef } from "react";

// Tells whether the component is still shown, so that an answer arriving after its
// screen was left can be dropped.
export function useAlive(): () => boolean {
  const alive = useRef(false);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return useCallback(() => alive.current, []);
}
