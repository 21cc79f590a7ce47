type TalvaneOperation = (...args: unknown[]) => Promise<unknown>;

interface Window {
  // savesDownloads: the window asks where to save each download and says how it ended.
  talvane?: { App?: Partial<Record<string, TalvaneOperation>>; savesDownloads?: boolean };
}
