import { describe, expect, it } from "vitest";
import { loadOnce } from "./load-once";

describe("loadOnce", () => {
  it("loads once for every caller and hands the value out without waiting afterwards", async () => {
    let loads = 0;
    const load = loadOnce(async () => ++loads);
    expect(load.loaded()).toBeUndefined();
    expect(await Promise.all([load(), load()])).toEqual([1, 1]);
    expect(load.loaded()).toBe(1);
    expect(await load()).toBe(1);
    expect(loads).toBe(1);
  });

  it("tries a failed load again on the next call", async () => {
    let loads = 0;
    const load = loadOnce(async () => {
      if (++loads === 1) throw new Error("offline");
      return "code";
    });
    await expect(load()).rejects.toThrow("offline");
    expect(load.loaded()).toBeUndefined();
    expect(await load()).toBe("code");
    expect(load.loaded()).toBe("code");
  });
});
