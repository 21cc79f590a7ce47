// The preset file's records: presets of the three kinds and the preferences.
// JSON keys and member order are fixed: the file and the page rely on them.
// Members marked json::Secret are sealed at rest (see ConfigStore).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/json.hpp"

namespace talvane {

using json::Omit;

struct IdpConfig {
  std::string Host;
  std::string Realm;
  std::string AppId;
  std::string AppKey;
  std::string Timeout;
  std::string CaFile;  // a PEM file of a private CA, trusted besides the system's roots
};

template <class Fields>
void describe(IdpConfig& r, Fields& f) {
  f("host", r.Host);
  f("realm", r.Realm);
  f("appId", r.AppId);
  f("appKey", r.AppKey, json::Secret);
  f("timeout", r.Timeout);
  // Left out when empty: a file without it stays as it was.
  f("caFile", r.CaFile, Omit::IfEmpty);
}

struct RadiusConfig {
  std::string Host;
  int64_t Port = 0;
  std::string Secret;
  std::string Timeout;
  std::string Retries;
  bool MessageAuth = false;
  // Where Accounting-Requests go; 0 (left out of the file) is 1813.
  int64_t AcctPort = 0;
};

template <class Fields>
void describe(RadiusConfig& r, Fields& f) {
  f("host", r.Host);
  f("port", r.Port);
  f("secret", r.Secret, json::Secret);
  f("timeout", r.Timeout);
  f("retries", r.Retries);
  f("messageAuth", r.MessageAuth);
  f("acctPort", r.AcctPort, Omit::IfEmpty);
}

struct CiamConfig {
  std::string Host;
  int64_t Port = 0;
  std::string Tenant;
  std::string Workspace;
  std::string ClientID;
  std::string ClientSecret;
  std::string CaFile;  // as IdpConfig's
};

template <class Fields>
void describe(CiamConfig& r, Fields& f) {
  f("host", r.Host);
  f("port", r.Port);
  f("tenant", r.Tenant);
  f("workspace", r.Workspace);
  f("clientId", r.ClientID);
  f("clientSecret", r.ClientSecret, json::Secret);
  f("caFile", r.CaFile, Omit::IfEmpty);
}

struct ConfigFile {
  std::map<std::string, IdpConfig> Idp;
  std::map<std::string, RadiusConfig> Radius;
  std::map<std::string, CiamConfig> Ciam;
  std::string Theme;
  bool SidebarCollapsed = false;
  int64_t WindowWidth = 0;
  int64_t WindowHeight = 0;
  // A FreeRADIUS dictionary file read before the built-in dictionary; "" for none.
  std::string DictionaryFile;

  // Not in the file layout: sealed secrets this user's key cannot open (the
  // key was lost, or another user's key sealed them), by preset, kept as the
  // sealed text so that writing the file back never erases them. Their
  // members read as empty.
  std::map<std::string, std::string> unopened;
};

template <class Fields>
void describe(ConfigFile& r, Fields& f) {
  f("idp", r.Idp);
  f("radius", r.Radius);
  f("ciam", r.Ciam);
  f("theme", r.Theme, Omit::IfEmpty);
  f("sidebarCollapsed", r.SidebarCollapsed, Omit::IfEmpty);
  f("windowWidth", r.WindowWidth, Omit::IfEmpty);
  f("windowHeight", r.WindowHeight, Omit::IfEmpty);
  f("dictionaryFile", r.DictionaryFile, Omit::IfEmpty);
}

// GetConfigs' answer: the file's record and, by kind, the presets whose
// secret cannot be opened ("secret unreadable: enter it again").
struct ConfigsView : ConfigFile {
  std::map<std::string, std::vector<std::string>> UnreadableSecrets;
};

template <class Fields>
void describe(ConfigsView& r, Fields& f) {
  describe(static_cast<ConfigFile&>(r), f);
  f("unreadableSecrets", r.UnreadableSecrets, Omit::IfEmpty);
}

}  // namespace talvane
