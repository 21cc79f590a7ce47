// @vitest-environment jsdom
import { act, createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useRequest, type Request } from "./use-request";

// React's act() warns unless the environment says it is a test.
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// A call the test answers or fails when it chooses.
function pending<T>() {
  let answer!: (value: T) => void;
  let fail!: (reason: unknown) => void;
  const promise = new Promise<T>((resolve, reject) => {
    answer = resolve;
    fail = reject;
  });
  return { promise, answer, fail };
}

type Pending = ReturnType<typeof pending<string>>;

describe("useRequest", () => {
  let root: Root;
  let request: Request;
  let seen: string[];
  const handlers = {
    answer: (value: string) => seen.push(`answer ${value}`),
    failure: (text: string) => seen.push(`failure ${text}`),
  };

  beforeEach(() => {
    seen = [];
    function Screen() {
      request = useRequest();
      return null;
    }
    root = createRoot(document.createElement("div"));
    act(() => root.render(createElement(Screen)));
  });
  afterEach(() => act(() => root.unmount()));

  it.each([
    ["an answer", (call: Pending) => call.answer("ok"), "answer ok"],
    ["an Error", (call: Pending) => call.fail(new Error("timed out")), "failure timed out"],
    ["an operation's error text", (call: Pending) => call.fail("bad port"), "failure bad port"],
  ])("is running until %s, then hands it on once", async (_, settle, expected) => {
    const call = pending<string>();
    let running!: Promise<void>;
    act(() => {
      running = request.run(() => call.promise, handlers);
    });
    expect(request.running).toBe(true);
    await act(async () => {
      settle(call);
      await running;
    });
    expect(request.running).toBe(false);
    expect(seen).toEqual([expected]);
  });

  it("makes no second call while one is under way, even before the next render", async () => {
    const first = pending<string>();
    let calls = 0;
    let running!: Promise<void>;
    act(() => {
      running = request.run(() => (calls++, first.promise), handlers);
      void request.run(() => (calls++, Promise.resolve("second")), handlers);
    });
    await act(async () => {
      first.answer("first");
      await running;
    });
    expect(calls).toBe(1);
    expect(seen).toEqual(["answer first"]);
    // Once settled, the next request goes out.
    await act(() => request.run(() => Promise.resolve("third"), handlers));
    expect(seen).toEqual(["answer first", "answer third"]);
  });

  it.each([
    ["an answer", (call: Pending) => call.answer("late")],
    ["a failure", (call: Pending) => call.fail(new Error("late"))],
  ])("drops %s that arrives after the screen was left", async (_, settle) => {
    const call = pending<string>();
    let running!: Promise<void>;
    act(() => {
      running = request.run(() => call.promise, handlers);
    });
    act(() => root.unmount());
    settle(call);
    await running;
    expect(seen).toEqual([]);
    root = createRoot(document.createElement("div")); // for the unmount after each test
  });
});
