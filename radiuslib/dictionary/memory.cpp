/*
 * Stores each entry under its name and under its vendor and code, and mirrors codes 0 to 255 into
 * flat per-vendor tables. AddVendor and AddAttribute make their checks before storing anything, so
 * a refused call leaves the lookups as they were. Nothing here locks, so adding must be finished
 * before other threads read.
 */
#include "radiuslib/dictionary/memory.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace talvane::radius {

AttributeTypePtr MemoryDictionary::AttributeByCode(std::int64_t code) const {
  return VendorAttributeByCode(kStandardVendor, code);
}

AttributeTypePtr MemoryDictionary::AttributeByName(std::string_view name) const {
  return MutableAttributeByName(name);
}

std::shared_ptr<AttributeType> MemoryDictionary::MutableAttributeByName(
    std::string_view name) const {
  auto it = attributesByName_.find(name);
  return it == attributesByName_.end() ? nullptr : it->second;
}

AttributeTypePtr MemoryDictionary::VendorAttributeByCode(std::int64_t vendorId,
                                                         std::int64_t code) const {
  auto vendor = attributesByCode_.find(vendorId);
  if (vendor == attributesByCode_.end()) return nullptr;
  auto it = vendor->second.find(code);
  return it == vendor->second.end() ? nullptr : it->second;
}

const CodeTable* MemoryDictionary::CodesOf(std::int64_t vendorId) const {
  // The standard table, looked up for every packet, sorts first.
  if (!codeTables_.empty() && codeTables_.front().first == vendorId) {
    return codeTables_.front().second.get();
  }
  // The search stops at the first vendor not below the one asked for, so the number must still be
  // compared: with tables for -1, 14122 and 25461, asking for 9 lands on 14122 and gives null.
  auto it = std::ranges::lower_bound(codeTables_, vendorId, {}, &CodeTables::value_type::first);
  return it == codeTables_.end() || it->first != vendorId ? nullptr : it->second.get();
}

std::int64_t MemoryDictionary::VendorID(std::string_view name) const {
  auto it = vendorsByName_.find(name);
  return it == vendorsByName_.end() ? -1 : it->second;
}

std::string MemoryDictionary::VendorName(std::int64_t vendorId) const {
  auto it = vendorsByCode_.find(vendorId);
  return it == vendorsByCode_.end() ? std::string() : it->second;
}

Status MemoryDictionary::AddVendor(std::int64_t vendorId, std::string_view name) {
  if (vendorId < 0) return fail("vendor ID must be positive");
  if (name.empty()) return fail("vendor name empty");
  if (vendorsByCode_.contains(vendorId)) {
    return fail(fmt::format("duplicate vendor code: {}", vendorId));
  }
  vendorsByCode_.emplace(vendorId, name);
  vendorsByName_.insert_or_assign(std::string(name), vendorId);
  return {};
}

// The entry's vendor need not have been declared with AddVendor.
Status MemoryDictionary::AddAttribute(std::shared_ptr<AttributeType> entry) {
  if (!entry) return fail("attribute type must not be nil");
  if (attributesByName_.contains(entry->Name)) {
    return fail(fmt::format("duplicate attribute name: {}", entry->Name));
  }
  ByCode& byCode = attributesByCode_[entry->VendorID];
  if (byCode.contains(entry->Code)) {
    return fail(fmt::format("duplicate type code: {}", entry->Code));
  }
  byCode.emplace(entry->Code, entry);
  // Codes outside one octet stay reachable through the maps only. The table holds a raw pointer,
  // which the maps keep alive, and a value class fixed now, so a later change of TypeName would
  // not reach it.
  if (entry->Code >= 0 && entry->Code <= 255) {
    auto it =
        std::ranges::lower_bound(codeTables_, entry->VendorID, {}, &CodeTables::value_type::first);
    if (it == codeTables_.end() || it->first != entry->VendorID) {
      // Inserting at the found position keeps the vector sorted. Tables sit behind unique_ptr, so
      // pointers given out by CodesOf survive the shift.
      it = codeTables_.emplace(it, entry->VendorID, std::make_unique<CodeTable>());
    }
    (*it->second)[static_cast<std::size_t>(entry->Code)] = {entry.get(),
                                                            valueKindOf(entry->TypeName)};
  }
  // The key is a separate copy, so moving it leaves the entry's own Name intact.
  std::string name = entry->Name;
  attributesByName_.emplace(std::move(name), std::move(entry));
  return {};
}

std::shared_ptr<MemoryDictionary> NewMemoryDictionary() {
  return std::make_shared<MemoryDictionary>();
}

}  // namespace talvane::radius
