import { styledDiv } from "./styled-div";

export const Card = styledDiv(
  "flex flex-col gap-5 rounded-xl bg-card py-5 text-card-foreground shadow-xs ring-1 ring-foreground/10",
);

export const CardHeader = styledDiv(
  "grid auto-rows-min grid-rows-[auto_auto] items-start gap-1 px-5 has-[[data-slot=card-action]]:grid-cols-[1fr_auto]",
);

export const CardTitle = styledDiv("leading-snug font-semibold", "card-title");

export const CardDescription = styledDiv("text-sm text-muted-foreground", "card-description");

export const CardAction = styledDiv("col-start-2 row-span-2 row-start-1 self-center justify-self-end", "card-action");

export const CardContent = styledDiv("px-5");
