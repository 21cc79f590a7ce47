// The text of a failure as the page shows it: an operation's error text, an
// Error's message, or whatever else was thrown in its plain text form.
export function failureText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  if (reason && typeof reason === "object" && "message" in reason) return String(reason.message);
  return String(reason);
}
