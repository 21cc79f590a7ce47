import { GetCiamExchange, type HttpExchange } from "@/api/ciam";
import { DetailsSection } from "@/components/details-section";
import { AnswerPart, ExchangeCopies, RequestPart } from "@/components/exchange-view";
import type { Placeholders } from "@/lib/http-transcript";

// The shell variables of a curl line: the client secret in the token
// request, the bearer token and the password in the session calls.
export function ciamPlaceholders(exchange: HttpExchange): Placeholders {
  if (exchange.url.endsWith("/oauth2/token")) return { mask: "$CIAM_CLIENT_SECRET" };
  return { mask: "$CIAM_PASSWORD", headers: { Authorization: "Bearer $CIAM_ACCESS_TOKEN" } };
}

// Every HTTP exchange of the last CIAM operation, read from the backend after
// each request (which masks the secrets).
export function CiamExchangeDetails({ requestCount }: { requestCount: number }) {
  return (
    <DetailsSection title="Exchange details" testId="ciam-exchange" requestCount={requestCount} read={GetCiamExchange}>
      {(exchange) => {
        const exchanges = exchange?.available ? exchange.exchanges : [];
        if (exchanges.length === 0) return <p className="text-muted-foreground">No request was sent yet.</p>;
        return exchanges.map((item, index) => (
          <article key={index} className="grid gap-3" data-testid="ciam-exchange-item">
            <h3 className="text-xs font-semibold">
              {index + 1}. {item.method} {new URL(item.url).pathname}
            </h3>
            <ExchangeCopies exchanges={exchanges} curlOf={item} placeholders={ciamPlaceholders(item)} />
            <RequestPart exchange={item} />
            <AnswerPart exchange={item} />
            {item.error !== "" && <p className="text-destructive">{item.error}</p>}
          </article>
        ));
      }}
    </DetailsSection>
  );
}
