// Records that cross the script bridge, and the preset records of the preset
// file. JSON keys and member order are fixed: the page and the file rely on them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "common/json.hpp"

namespace talvane {

using json::Omit;

// ---- Preset file ----

struct IdpConfig {
  std::string Host;
  std::string Realm;
  std::string AppId;
  std::string AppKey;  // secret
  std::string Timeout;
};

// The record is taken by non-const reference, so one list of keys can serve a visitor that reads
// the members and one that fills them. The order of the calls is the order of the keys, so a new
// member needs its line here and in the right place.
template <class Fields>
void describe(IdpConfig& r, Fields& f) {
  f("host", r.Host);
  f("realm", r.Realm);
  f("appId", r.AppId);
  f("appKey", r.AppKey);
  f("timeout", r.Timeout);
}

struct RadiusConfig {
  std::string Host;
  // A JSON number, while Timeout and Retries beside it are JSON strings: 1812, but "3".
  int64_t Port = 0;
  std::string Secret;  // secret
  std::string Timeout;
  std::string Retries;
  bool MessageAuth = false;
};

template <class Fields>
void describe(RadiusConfig& r, Fields& f) {
  f("host", r.Host);
  f("port", r.Port);
  f("secret", r.Secret);
  f("timeout", r.Timeout);
  f("retries", r.Retries);
  f("messageAuth", r.MessageAuth);
}

struct CiamConfig {
  std::string Host;
  int64_t Port = 0;
  std::string Tenant;
  std::string Workspace;
  std::string ClientID;
  std::string ClientSecret;  // secret
};

template <class Fields>
void describe(CiamConfig& r, Fields& f) {
  f("host", r.Host);
  f("port", r.Port);
  f("tenant", r.Tenant);
  f("workspace", r.Workspace);
  f("clientId", r.ClientID);
  f("clientSecret", r.ClientSecret);
}

struct ConfigFile {
  // Keyed by preset name within one kind, so an idp and a radius preset may share a name.
  // Iteration is sorted by name, not by insertion.
  std::map<std::string, IdpConfig> Idp;
  std::map<std::string, RadiusConfig> Radius;
  std::map<std::string, CiamConfig> Ciam;
  std::string Theme;
  bool SidebarCollapsed = false;
  int64_t WindowWidth = 0;
  int64_t WindowHeight = 0;
};

template <class Fields>
void describe(ConfigFile& r, Fields& f) {
  f("idp", r.Idp);
  f("radius", r.Radius);
  f("ciam", r.Ciam);
  // From here on, an empty string, false or 0 leaves its key out, while the three maps above are
  // passed without Omit. A reader that finds no key must therefore fall back to the member's
  // default, which is the same empty value.
  f("theme", r.Theme, Omit::IfEmpty);
  f("sidebarCollapsed", r.SidebarCollapsed, Omit::IfEmpty);
  f("windowWidth", r.WindowWidth, Omit::IfEmpty);
  f("windowHeight", r.WindowHeight, Omit::IfEmpty);
}

// ---- RADIUS test ----

struct AuthRequestForm {
  std::string Username;
  std::string Password;
  std::string State;
  std::string RadiusHost;
  // Text here, though RadiusConfig::Port is a number: moving a value between the two needs a
  // conversion.
  std::string Port;
  std::string SharedSecret;
  std::string Timeout;
  std::string Retries;
  bool MessageAuth = false;
  std::string ResponseInput;
  std::map<std::string, std::string> Attributes;
};

template <class Fields>
void describe(AuthRequestForm& r, Fields& f) {
  f("username", r.Username);
  f("password", r.Password);
  f("state", r.State);
  f("radiusHost", r.RadiusHost);
  f("port", r.Port);
  // This record mixes key styles, such as radiusHost and shared_secret. Each spelling is part of
  // the contract with the page and cannot be changed here alone.
  f("shared_secret", r.SharedSecret);
  f("timeout", r.Timeout);
  f("retries", r.Retries);
  f("message_auth", r.MessageAuth);
  f("response_input", r.ResponseInput);
  f("attributes", r.Attributes);
}

struct RadiusResponse {
  std::string Response;
  std::string State;
  std::string ReplyMessage;
};

template <class Fields>
void describe(RadiusResponse& r, Fields& f) {
  f("response", r.Response);
  f("state", r.State);
  f("replyMessage", r.ReplyMessage);
}

}  // namespace talvane
