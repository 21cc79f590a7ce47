// The appliance operations and the schemas of their answers are needed only
// once a request is sent or its details are read: their code loads after the
// screen is drawn.
export const loadIdpApi = () => import("@/api/idp");
export type IdpApi = Awaited<ReturnType<typeof loadIdpApi>>;
