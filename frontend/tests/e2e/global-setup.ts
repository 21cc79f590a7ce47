// Says which backend the browser tests run against, and checks what they need
// before any browser starts.
import { existsSync } from "node:fs";
import { backendName, chromiumPath, requireBuiltPage, requireChromium, testbridgePath } from "./harness";

export default function setup(): void {
  requireBuiltPage();
  requireChromium();
  if (testbridgePath && !existsSync(testbridgePath)) {
    throw new Error(`TALVANE_TESTBRIDGE names ${testbridgePath}, which does not exist: build it with "make build"`);
  }
  console.log(`\nbrowser tests: ${chromiumPath}, backend: ${backendName}`);
  if (!testbridgePath) {
    console.log(
      "note: TALVANE_TESTBRIDGE is not set, so the backend tests run against the node stand-in\n" +
        "      (tests/support/standin-bridge.mjs); set it to the talvane-testbridge binary to test the real backend.\n",
    );
  }
}
