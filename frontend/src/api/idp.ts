// The IdP appliance test: seven operations that each take the same form and
// answer the appliance's record, and the details of the last request sent.
import { answerFields, requestFields } from "./http-exchange";
import { operation } from "./operation";
import { boolean, integer, list, optional, record, string, type TypeOf } from "./schema";

export const RequestForm = record(
  {
    applianceHost: string,
    realm: string,
    appId: string,
    appKey: string,
    timeout: string,
    username: string,
    password: string,
    pin: string,
    otp: string,
    factorId: string,
    caFile: string,
  },
  ["appKey", "password", "pin", "otp"],
);
export type RequestForm = TypeOf<typeof RequestForm>;

// Unset members are left out of the answers.
export const ResponseObject = record({
  status: optional(string),
  message: optional(string),
  user_id: optional(string),
  reference_id: optional(string),
  otp: integer,
  symbol: optional(string),
});
export type ResponseObject = TypeOf<typeof ResponseObject>;

export const ValidateOTPResponse = record({ status: optional(string), message: optional(string) });
export type ValidateOTPResponse = TypeOf<typeof ValidateOTPResponse>;

export const Factor = record({
  type: optional(string),
  id: optional(string),
  value: optional(string),
  capabilities: list(string),
  biometricTypes: list(string),
});
export type Factor = TypeOf<typeof Factor>;

export const PreferredMFA = record({
  factor_id: optional(string),
  type: optional(string),
  biometric_type: optional(string),
});

export const FactorsResponse = record({
  status: optional(string),
  message: optional(string),
  user_id: optional(string),
  factors: list(Factor),
  preferred_mfa: optional(PreferredMFA),
});
export type FactorsResponse = TypeOf<typeof FactorsResponse>;

// What the last IdP operation sent and how it ended; the form's secrets are
// masked by the backend wherever they would appear.
export const IdpRequestDetails = record({
  available: boolean,
  operation: string,
  ...requestFields,
  stringToSign: string,
  requestId: string,
  ...answerFields,
});
export type IdpRequestDetails = TypeOf<typeof IdpRequestDetails>;

export const ValidateUser = operation("ValidateUser", [RequestForm], ResponseObject);
export const ValidatePassword = operation("ValidatePassword", [RequestForm], ResponseObject);
export const ValidatePin = operation("ValidatePin", [RequestForm], ResponseObject);
export const ValidateOtp = operation("ValidateOtp", [RequestForm], ValidateOTPResponse);
export const ValidateYubikey = operation("ValidateYubikey", [RequestForm], ResponseObject);
export const GetFactors = operation("GetFactors", [RequestForm], FactorsResponse);
export const GetUserProfile = operation("GetUserProfile", [RequestForm], ResponseObject);
export const GetIdpRequestDetails = operation("GetIdpRequestDetails", [], IdpRequestDetails);
