// A page-local storage and a bridge object for tests that run outside a browser.
export class MemoryStorage implements Storage {
  private items = new Map<string, string>();
  get length() {
    return this.items.size;
  }
  clear() {
    this.items.clear();
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  key(index: number) {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  setItem(key: string, value: string) {
    this.items.set(key, String(value));
  }
}

type Operation = (...args: any[]) => Promise<unknown>;

export interface FakePage {
  storage: MemoryStorage;
  calls: { operation: string; args: unknown[] }[];
  /** Binds operations on window.talvane.App; none bound means no bridge at all. */
  bind(operations?: Record<string, Operation>): void;
}

export function installFakePage(): FakePage {
  const storage = new MemoryStorage();
  const page: FakePage = {
    storage,
    calls: [],
    bind(operations) {
      const target = globalThis as any;
      if (!operations) {
        delete target.talvane;
        return;
      }
      const App: Record<string, Operation> = {};
      for (const [operation, fn] of Object.entries(operations)) {
        App[operation] = (...args) => {
          page.calls.push({ operation, args });
          return fn(...args);
        };
      }
      target.talvane = { App };
    },
  };
  const target = globalThis as any;
  target.window = globalThis;
  target.localStorage = storage;
  delete target.talvane;
  return page;
}
