import { ChevronDown } from "lucide-react";
import { useEffect, useState } from "react";
import { GetCiamExchange, type CiamExchange, type HttpExchange } from "@/api/ciam";
import { failureText } from "@/api/failure";
import { AnswerPart, ExchangeCopies, RequestPart } from "@/components/exchange-view";
import type { Placeholders } from "@/lib/http-transcript";
import { useAlive } from "@/lib/use-alive";

// The shell variables of a curl line: the client secret in the token
// request, the bearer token and the password in the session calls.
export function ciamPlaceholders(exchange: HttpExchange): Placeholders {
  if (exchange.url.endsWith("/oauth2/token")) return { mask: "$CIAM_CLIENT_SECRET" };
  return { mask: "$CIAM_PASSWORD", headers: { Authorization: "Bearer $CIAM_ACCESS_TOKEN" } };
}

// Every HTTP exchange of the last CIAM operation, read from the backend after
// each request (which masks the secrets). Collapsed until opened.
export function CiamExchangeDetails({ requestCount }: { requestCount: number }) {
  const [open, setOpen] = useState(false);
  const [exchange, setExchange] = useState<CiamExchange | null>(null);
  const [failure, setFailure] = useState("");
  const alive = useAlive();

  useEffect(() => {
    if (requestCount === 0) return;
    GetCiamExchange()
      .then((read) => {
        if (!alive()) return;
        setExchange(read);
        setFailure("");
      })
      .catch((reason: unknown) => {
        if (alive()) setFailure(failureText(reason));
      });
  }, [requestCount, alive]);

  const exchanges = exchange?.available ? exchange.exchanges : [];
  return (
    <section className="w-full max-w-lg rounded-md border" data-testid="ciam-exchange">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex w-full items-center gap-2 px-3 py-2 text-left text-sm font-medium outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
      >
        <ChevronDown aria-hidden className={open ? "size-4" : "size-4 -rotate-90"} />
        Exchange details
      </button>
      {open && (
        <div className="grid gap-4 border-t px-3 py-3 text-sm">
          {failure !== "" && <p className="text-destructive">{failure}</p>}
          {exchanges.length === 0 ? (
            <p className="text-muted-foreground">No request was sent yet.</p>
          ) : (
            exchanges.map((item, index) => (
              <article key={index} className="grid gap-3" data-testid="ciam-exchange-item">
                <h3 className="text-xs font-semibold">
                  {index + 1}. {item.method} {new URL(item.url).pathname}
                </h3>
                <ExchangeCopies exchanges={exchanges} curlOf={item} placeholders={ciamPlaceholders(item)} />
                <RequestPart exchange={item} />
                <AnswerPart exchange={item} />
                {item.error !== "" && <p className="text-destructive">{item.error}</p>}
              </article>
            ))
          )}
        </div>
      )}
    </section>
  );
}
