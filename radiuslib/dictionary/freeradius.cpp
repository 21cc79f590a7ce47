/*
 * Reads dictionaries in FreeRADIUS's text format into a FreeRadiusDictionary and answers lookups
 * on the result. The two loading functions at the end create an empty dictionary, let a
 * FreeRadiusReader go through the lines, and then call its finish(), which registers the top-level
 * attributes and attaches the value names. Until finish() has run, top-level attributes exist only
 * in the reader's own maps. Top-level entries are then served by the inner topLevel_ dictionary,
 * while nested attributes, replaced definitions, vendor aliases and framing live in maps beside
 * it. Errors travel up as Status or Result values, gathering file and line on the way.
 */
#include "radiuslib/dictionary/freeradius.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

namespace talvane::radius {
namespace {

// The value types of the format; "octets[16]" is octets of a fixed length.
const std::set<std::string, std::less<>> kTypes = {
    "string",  "octets",    "ipaddr",   "ipv4prefix", "ipv6addr", "ipv6prefix",    "ifid",
    "integer", "integer64", "date",     "byte",       "short",    "signed",        "tlv",
    "ether",   "abinary",   "combo-ip", "evs",        "extended", "long-extended", "vsa",
    "uint8",   "uint16",    "uint32",   "uint64"};

// Types whose attributes hold children with dotted codes.
bool holdsChildren(std::string_view type) {
  return type == "tlv" || type == "extended" || type == "long-extended" || type == "evs" ||
         type == "vsa";
}

std::string lower(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values, which a plain char above 127 can be, hence the
  // detour through unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A decimal number, or hexadecimal after "0x".
std::optional<std::int64_t> number(std::string_view text) {
  // The whole text must be digits: "0x1a" gives 26, while "12ab", a bare "0x", an empty text, a
  // negative number and one too large for 64 bits all give nullopt.
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  std::int64_t value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (problem != std::errc() || end != text.data() + text.size() || text.empty() || value < 0) {
    return std::nullopt;
  }
  return value;
}

// Keeps empty parts: "a,,b" gives three, "a," gives two, and an empty text gives one empty part.
// The result therefore has at least one element, which attribute() relies on when it takes
// codes.back().
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const std::size_t next = text.find(separator, at);
    parts.push_back(text.substr(at, next - at));
    if (next == std::string_view::npos) return parts;
    at = next + 1;
  }
}

}  // namespace

// Holds the state of one load. Included files go through the same object, so an open vendor or TLV
// block carries over from file to file. Call readFile() or readText() first and finish() once
// afterwards.
class FreeRadiusReader {
 public:
  explicit FreeRadiusReader(FreeRadiusDictionary& dictionary) : dict_(dictionary) {}

  Status readFile(const std::filesystem::path& file, int depth) {
    // The file given by the caller has depth 0 and each $INCLUDE adds one. This limit is what ends
    // the recursion when files include each other.
    if (depth > kMaxIncludeDepth) {
      return fail(
          fmt::format("{}: $INCLUDE nested more than {} deep", file.string(), kMaxIncludeDepth));
    }
    // The overloads taking an error_code do not throw, so a missing file ends in a Status like any
    // other failure.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
      return fail(fmt::format("{}: not a regular file", file.string()));
    }
    // The size is checked before anything is read into memory.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kMaxDictionaryFileSize) {
      return fail(
          fmt::format("{}: {}", file.string(), error ? error.message() : "larger than 16 MiB"));
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(fmt::format("{}: cannot be read", file.string()));
    std::ostringstream text;
    text << in.rdbuf();
    // The file's own folder is passed on, so a relative $INCLUDE is resolved against the file that
    // contains it and not against the first one.
    return readText(text.str(), file.filename().string(), file.parent_path(), depth);
  }

  Status readText(std::string_view text, const std::string& name,
                  const std::optional<std::filesystem::path>& folder, int depth) {
    std::size_t lineNumber = 0;
    // The second condition lets an empty text pass through once as a single blank line. A last
    // line without a newline is read like the others.
    for (std::string_view rest = text; !rest.empty() || lineNumber == 0;) {
      const std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      ++lineNumber;
      if (auto status = readLine(line, folder, depth); !status) {
        return fail(fmt::format("{}:{}: {}", name, lineNumber, status.error().text()));
      }
      if (rest.empty()) break;
    }
    return {};
  }

  // VALUE lines may come before their ATTRIBUTE line; they are resolved once
  // everything is read.
  Status finish() {
    // topByCode_ holds just the latest definition of each vendor and code, so a replaced one is
    // not registered here.
    for (const auto& [code, entry] : topByCode_) {
      if (auto added = dict_.topLevel_->AddAttribute(entry); !added) return added;
    }
    // Has to follow the loop above: whatever topLevel_ cannot find by name by now is a nested
    // attribute or a replaced definition, and is kept reachable by name alone.
    for (const auto& [name, entry] : names_) {
      if (!dict_.topLevel_->AttributeByName(name)) dict_.namesOnly_[name] = entry;
    }
    // In the order read, so that where two names share a number the later one is printed.
    for (const PendingValue& value : pending_) {
      auto entry = mutableByName(value.attribute);
      if (!entry) {
        return fail(
            fmt::format("{}: VALUE of unknown attribute \"{}\"", value.where, value.attribute));
      }
      entry->AddEnum(value.number, value.name);
    }
    if (!vendors_.empty()) return fail("BEGIN-VENDOR " + vendors_.back().name + " never ended");
    return {};
  }

 private:
  struct PendingValue {
    // The where text names the VALUE for the error message, since finish() no longer knows the
    // file and line.
    std::string where, attribute, name;
    std::int64_t number = 0;
  };
  // One BEGIN-VENDOR block. The name is kept as written there, possibly an alias, because
  // END-VENDOR must repeat it.
  struct OpenVendor {
    std::string name;
    std::int64_t id = kStandardVendor;
    std::shared_ptr<FreeRadiusAttribute> within;  // an evs attribute, or null
  };

  Status readLine(std::string_view line, const std::optional<std::filesystem::path>& folder,
                  int depth) {
    // Cuts at the first '#' anywhere in the line, so no field can contain that character.
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    std::vector<std::string_view> fields;
    for (std::size_t at = 0; at < line.size();) {
      // The carriage return counts as a blank, which makes CRLF files read like LF files.
      at = line.find_first_not_of(" \t\r\f\v", at);
      if (at == std::string_view::npos) break;
      const std::size_t end = std::min(line.find_first_of(" \t\r\f\v", at), line.size());
      fields.push_back(line.substr(at, end - at));
      at = end;
    }
    if (fields.empty()) return {};
    const std::string keyword(fields[0]);
    const std::vector<std::string_view> args(fields.begin() + 1, fields.end());
    if (keyword == "$INCLUDE" || keyword == "$INCLUDE-") {
      if (args.size() != 1) return fail(keyword + " takes one file name");
      // Text that was not read from a file has no folder, so it cannot include anything.
      if (!folder) return fail("$INCLUDE is not allowed here");
      std::filesystem::path included(args[0]);
      if (included.is_relative()) included = *folder / included;
      std::error_code error;
      // The form with a trailing dash skips a file that does not exist. One that exists but fails
      // to load is still an error.
      if (keyword == "$INCLUDE-" && !std::filesystem::exists(included, error)) return {};
      return readFile(included, depth + 1);
    }
    if (keyword == "VENDOR") return vendor(args);
    if (keyword == "BEGIN-VENDOR") return beginVendor(args);
    if (keyword == "END-VENDOR") return endVendor(args);
    if (keyword == "BEGIN-TLV") return beginTlv(args);
    if (keyword == "END-TLV") return endTlv(args);
    if (keyword == "ATTRIBUTE") return attribute(args);
    if (keyword == "VALUE") return value(args);
    return fail(fmt::format("unknown keyword \"{}\"", keyword));
  }

  Status vendor(const std::vector<std::string_view>& args) {
    if (args.size() < 2 || args.size() > 3)
      return fail("VENDOR takes a name, a number and a format");
    const auto id = number(args[1]);
    // Vendor numbers have to fit in 32 bits.
    if (!id || *id > 0xffffffff) return fail(fmt::format("invalid vendor number \"{}\"", args[1]));
    VendorFormat format;
    if (args.size() == 3) {
      auto parsed = vendorFormat(args[2]);
      if (!parsed) return fail(std::move(parsed.error()));
      format = *parsed;
    }
    // The first name given to a number stays the one VendorName() returns; a different later name
    // only leads to the number through VendorID().
    const std::string known = dict_.topLevel_->VendorName(*id);
    if (known.empty()) {
      if (auto added = dict_.topLevel_->AddVendor(*id, args[0]); !added) return added;
    } else if (known != args[0]) {
      dict_.vendorAliases_[std::string(args[0])] = *id;  // a second name, as FreeRADIUS allows
    }
    // A repeated line without a format sets the framing back to 1,1.
    dict_.formats_[*id] = format;  // a repeated VENDOR line sets the framing again
    return {};
  }

  static Result<VendorFormat> vendorFormat(std::string_view text) {
    if (!text.starts_with("format=")) return fail(fmt::format("unknown vendor flag \"{}\"", text));
    const auto parts = split(text.substr(7), ',');
    VendorFormat format;
    // With fewer than two parts both numbers stay empty and the check below rejects the text.
    // "format=4,0" gives four type octets and no length octet; "format=1,1,c" adds the
    // continuation octet.
    const auto type = parts.size() >= 2 ? number(parts[0]) : std::nullopt;
    const auto length = parts.size() >= 2 ? number(parts[1]) : std::nullopt;
    const bool continuation = parts.size() == 3 && parts[2] == "c";
    // Continuation is accepted only with one type octet and one length octet. The length needs no
    // lower bound here, as number() never returns a negative.
    if (!type || !length || (*type != 1 && *type != 2 && *type != 4) || *length > 2 ||
        parts.size() > 3 || (parts.size() == 3 && !continuation) ||
        (continuation && (*type != 1 || *length != 1))) {
      return fail(fmt::format("invalid vendor format \"{}\"", text));
    }
    format.typeOctets = static_cast<int>(*type);
    format.lengthOctets = static_cast<int>(*length);
    format.continuation = continuation;
    return format;
  }

  Status beginVendor(const std::vector<std::string_view>& args) {
    if (args.empty() || args.size() > 2) return fail("BEGIN-VENDOR takes a vendor name");
    // Finds aliases too, but only vendors whose VENDOR line has already been read; an unknown name
    // gives -1.
    OpenVendor open{std::string(args[0]), dict_.VendorID(args[0]), nullptr};
    if (open.id < 0) return fail(fmt::format("unknown vendor \"{}\"", args[0]));
    if (args.size() == 2) {
      // format=Extended-Vendor-Specific-5: the vendor's attributes inside that one (RFC 6929 §2.4).
      if (!args[1].starts_with("format=")) {
        return fail(fmt::format("unknown vendor flag \"{}\"", args[1]));
      }
      // The enclosing attribute must be defined earlier in the input, unlike the attribute of a
      // VALUE line.
      open.within = mutableByName(args[1].substr(7));
      if (!open.within || open.within->TypeName != "evs") {
        return fail(fmt::format("\"{}\" is not an evs attribute", args[1].substr(7)));
      }
    }
    vendors_.push_back(std::move(open));
    return {};
  }

  Status endVendor(const std::vector<std::string_view>& args) {
    if (args.size() != 1) return fail("END-VENDOR takes a vendor name");
    // Blocks nest, and only the innermost can be closed, by the same spelling that opened it.
    if (vendors_.empty() || vendors_.back().name != args[0]) {
      return fail(fmt::format("END-VENDOR {} without its BEGIN-VENDOR", args[0]));
    }
    vendors_.pop_back();
    return {};
  }

  Status beginTlv(const std::vector<std::string_view>& args) {
    if (args.size() != 1) return fail("BEGIN-TLV takes an attribute name");
    // Only plain tlv is accepted here, although holdsChildren() lists more types whose children
    // can be given by dotted codes.
    auto parent = mutableByName(args[0]);
    if (!parent || parent->TypeName != "tlv") {
      return fail(fmt::format("\"{}\" is not a tlv attribute", args[0]));
    }
    tlvs_.push_back(std::move(parent));
    return {};
  }

  Status endTlv(const std::vector<std::string_view>& args) {
    if (args.size() != 1) return fail("END-TLV takes an attribute name");
    // As with vendors, the innermost block has to be closed first.
    if (tlvs_.empty() || tlvs_.back()->Name != args[0]) {
      return fail(fmt::format("END-TLV {} without its BEGIN-TLV", args[0]));
    }
    tlvs_.pop_back();
    return {};
  }

  static Result<AttributeFlags> flags(std::string_view text) {
    AttributeFlags out;
    for (std::string_view flag : split(text, ',')) {
      if (flag == "has_tag") {
        out.hasTag = true;
      } else if (flag == "array") {
        out.array = true;
      } else if (flag == "concat") {
        out.concat = true;
      } else if (flag == "virtual") {
        out.isVirtual = true;
      } else if (flag == "secret") {
        out.secret = true;
      } else if (flag.starts_with("encrypt=") && flag.size() == 9 && flag[8] >= '1' &&
                 flag[8] <= '3') {
        out.encrypt = flag[8] - '0';
      } else {
        return fail(fmt::format("unknown flag \"{}\"", flag));
      }
    }
    return out;
  }

  Status attribute(const std::vector<std::string_view>& args) {
    if (args.size() < 3 || args.size() > 4) {
      return fail("ATTRIBUTE takes a name, a code, a type and flags");
    }
    // Types may be written in either case, while keywords, flags and names must match exactly.
    std::string type = lower(args[2]);
    // For "octets[16]" the bracket is at 6 and the size is 10, so the two characters from position
    // 7 are parsed. The length must be a valid number but is not stored: the entry's type becomes
    // plain "octets".
    if (const std::size_t bracket = type.find('['); bracket != std::string::npos) {
      const auto fixed =
          type.ends_with(']')
              ? number(std::string_view(type).substr(bracket + 1, type.size() - bracket - 2))
              : std::nullopt;
      if (!fixed || type.substr(0, bracket) != "octets") {
        return fail(fmt::format("invalid type \"{}\"", args[2]));
      }
      type = "octets";
    }
    if (!kTypes.contains(type)) return fail(fmt::format("unknown type \"{}\"", args[2]));
    AttributeFlags parsed;
    if (args.size() == 4) {
      auto read = flags(args[3]);
      if (!read) return fail(std::move(read.error()));
      parsed = *read;
    }

    // A dotted code is a path from the outermost attribute inward; its last number is the new
    // attribute's own code.
    std::vector<std::int64_t> codes;
    for (std::string_view part : split(args[1], '.')) {
      const auto code = number(part);
      if (!code) return fail(fmt::format("invalid attribute code \"{}\"", args[1]));
      codes.push_back(*code);
    }
    const std::int64_t vendorId = vendors_.empty() ? kStandardVendor : vendors_.back().id;
    std::shared_ptr<FreeRadiusAttribute> parent =
        vendors_.empty() ? nullptr : vendors_.back().within;
    // An undotted code inside BEGIN-TLV belongs to that TLV. A dotted one starts from the vendor's
    // evs attribute or from the top level instead, since it spells out its own path.
    if (!tlvs_.empty() && codes.size() == 1) parent = tlvs_.back();
    // Walks through all codes but the last. For "5.3.1", attribute 5 must exist and hold children,
    // then 3 within it likewise, and 1 becomes a child of that.
    for (std::size_t i = 0; i + 1 < codes.size(); ++i) {
      auto next = parent ? child(*parent, vendorId, codes[i]) : topLevel(vendorId, codes[i]);
      if (!next || !holdsChildren(next->TypeName)) {
        return fail(
            fmt::format("attribute code {} has no parent attribute that holds children", args[1]));
      }
      parent = std::move(next);
    }
    const std::int64_t code = codes.back();
    if (!parent && vendorId == kStandardVendor && code > 255 && codes.size() == 1) {
      // FreeRADIUS's own internal attributes, which never go on the wire, keep
      // their codes above 255.
    } else if (code > (parent || vendorId == kStandardVendor ? 255 : 0xffffffffLL)) {
      return fail(fmt::format("attribute code {} is out of range", args[1]));
    }

    auto entry = std::make_shared<FreeRadiusAttribute>(code, std::string(args[0]), vendorId, type);
    entry->Flags = parsed;
    entry->Parent = parent;
    entry->Oid = std::string(args[1]);
    if (auto known = mutableByName(entry->Name)) {
      // Flags are not part of the comparison, so on a repeated definition those of the first line
      // stay. The new entry is dropped and ordered_ does not list it twice.
      if (known->Code == code && known->VendorID == vendorId && known->TypeName == type &&
          known->Parent == parent) {
        return {};  // the same definition again
      }
      return fail(fmt::format("attribute \"{}\" is already defined otherwise", entry->Name));
    }
    // A later definition of a code takes it over, as in FreeRADIUS; the
    // earlier one stays known by its name.
    if (parent) {
      // The key holds the parent's address, so when a parent's code is taken over, its children
      // stay with the old entry and do not move to the new one.
      dict_.children_[{parent.get(), key(vendorId, code)}] = entry;
    } else {
      topByCode_[{vendorId, code}] = entry;
    }
    names_[entry->Name] = entry;
    // In order of definition, including entries whose code is later taken over.
    dict_.ordered_.push_back(entry);
    return {};
  }

  Status value(const std::vector<std::string_view>& args) {
    if (args.size() != 3) return fail("VALUE takes an attribute name, a value name and a number");
    const auto parsed = number(args[2]);
    if (!parsed) return fail(fmt::format("invalid value number \"{}\"", args[2]));
    // Copies the fields into strings: the views point into the file's text, which is gone once an
    // included file has been read.
    pending_.push_back(
        {"VALUE " + std::string(args[1]), std::string(args[0]), std::string(args[1]), *parsed});
    return {};
  }

  // Vendor and code in one key for the children of an evs attribute.
  static std::int64_t key(std::int64_t vendorId, std::int64_t code) {
    return (vendorId + 1) << 32 | code;
  }
  std::shared_ptr<FreeRadiusAttribute> child(const AttributeType& parent, std::int64_t vendorId,
                                             std::int64_t code) const {
    auto found = dict_.children_.find({&parent, key(vendorId, code)});
    return found == dict_.children_.end() ? nullptr : found->second;
  }
  // Looks in the reader's own map, because topLevel_ receives its attributes only in finish().
  std::shared_ptr<FreeRadiusAttribute> topLevel(std::int64_t vendorId, std::int64_t code) const {
    auto found = topByCode_.find({vendorId, code});
    return found == topByCode_.end() ? nullptr : found->second;
  }
  // Sees the attributes read so far, nested and replaced ones included, and returns them writable
  // so that value names can be added.
  std::shared_ptr<FreeRadiusAttribute> mutableByName(std::string_view name) const {
    auto found = names_.find(name);
    return found == names_.end() ? nullptr : found->second;
  }

  FreeRadiusDictionary& dict_;
  // Innermost block last; its id applies to the ATTRIBUTE lines inside.
  std::vector<OpenVendor> vendors_;
  std::vector<std::shared_ptr<FreeRadiusAttribute>> tlvs_;
  std::vector<PendingValue> pending_;
  // Every attribute by name. A name never changes its entry, since a differing second definition
  // is an error.
  std::map<std::string, std::shared_ptr<FreeRadiusAttribute>, std::less<>> names_;
  // The latest definition by vendor and code, top level only.
  std::map<std::pair<std::int64_t, std::int64_t>, std::shared_ptr<FreeRadiusAttribute>> topByCode_;
};

AttributeTypePtr FreeRadiusDictionary::AttributeByCode(std::int64_t code) const {
  return topLevel_->AttributeByCode(code);
}

AttributeTypePtr FreeRadiusDictionary::AttributeByName(std::string_view name) const {
  // finish() puts a name here only when topLevel_ lacks it, so the two sources do not compete.
  if (auto found = namesOnly_.find(name); found != namesOnly_.end()) return found->second;
  return topLevel_->AttributeByName(name);
}

AttributeTypePtr FreeRadiusDictionary::VendorAttributeByCode(std::int64_t vendorId,
                                                             std::int64_t code) const {
  return topLevel_->VendorAttributeByCode(vendorId, code);
}

std::int64_t FreeRadiusDictionary::VendorID(std::string_view name) const {
  // Aliases are kept outside topLevel_, which knows a vendor just by its first name.
  if (auto found = vendorAliases_.find(name); found != vendorAliases_.end()) return found->second;
  return topLevel_->VendorID(name);
}

std::string FreeRadiusDictionary::VendorName(std::int64_t vendorId) const {
  return topLevel_->VendorName(vendorId);
}

const CodeTable* FreeRadiusDictionary::CodesOf(std::int64_t vendorId) const {
  return topLevel_->CodesOf(vendorId);
}

// Matches the parent by address, so it must be an entry obtained from this dictionary; a copy of
// one finds nothing. Pass kStandardVendor for children that belong to no vendor.
std::shared_ptr<const FreeRadiusAttribute> FreeRadiusDictionary::Child(const AttributeType& parent,
                                                                       std::int64_t vendorId,
                                                                       std::int64_t code) const {
  auto found = children_.find({&parent, (vendorId + 1) << 32 | code});
  return found == children_.end() ? nullptr : found->second;
}

// Finds top-level attributes only. The unchecked cast holds as long as nothing but
// FreeRadiusAttribute objects is put into topLevel_; a null result stays null.
std::shared_ptr<const FreeRadiusAttribute> FreeRadiusDictionary::At(std::int64_t vendorId,
                                                                    std::int64_t code) const {
  // Every entry of the dictionary is one of ours.
  return std::static_pointer_cast<const FreeRadiusAttribute>(
      vendorId == kStandardVendor ? AttributeByCode(code) : VendorAttributeByCode(vendorId, code));
}

// Unlike At(), this also reaches nested attributes and replaced definitions, since it searches by
// name.
std::shared_ptr<const FreeRadiusAttribute> FreeRadiusDictionary::Entry(
    std::string_view name) const {
  // Every entry of the dictionary is one of ours.
  return std::static_pointer_cast<const FreeRadiusAttribute>(AttributeByName(name));
}

VendorFormat FreeRadiusDictionary::FormatOf(std::int64_t vendorId) const {
  auto found = formats_.find(vendorId);
  return found == formats_.end() ? VendorFormat{} : found->second;
}

// On failure the partly filled dictionary is dropped and only the error is returned. finish() is
// needed even for input without VALUE lines, because it registers the attributes.
Result<std::shared_ptr<FreeRadiusDictionary>> LoadFreeRadiusDictionary(
    const std::filesystem::path& file) {
  auto dictionary = std::make_shared<FreeRadiusDictionary>();
  FreeRadiusReader reader(*dictionary);
  if (auto status = reader.readFile(file, 0); !status) return fail(std::move(status.error()));
  if (auto status = reader.finish(); !status) return fail(std::move(status.error()));
  return dictionary;
}

// The name serves only as the prefix of error messages. Passing no folder is what makes $INCLUDE
// an error here.
Result<std::shared_ptr<FreeRadiusDictionary>> ParseFreeRadiusDictionary(std::string_view text,
                                                                        std::string_view name) {
  auto dictionary = std::make_shared<FreeRadiusDictionary>();
  FreeRadiusReader reader(*dictionary);
  if (auto status = reader.readText(text, std::string(name), std::nullopt, 0); !status) {
    return fail(std::move(status.error()));
  }
  if (auto status = reader.finish(); !status) return fail(std::move(status.error()));
  return dictionary;
}

}  // namespace talvane::radius
