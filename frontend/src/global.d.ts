type TalvaneOperation = (...args: unknown[]) => Promise<unknown>;

interface Window {
  talvane?: { App?: Partial<Record<string, TalvaneOperation>> };
}
