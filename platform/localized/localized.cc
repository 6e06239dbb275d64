/*
 * Looks texts up in one default table and in a set of named ones, which last for the whole process
 * and start empty. Setting a table replaces the old one entirely; a lookup that misses returns the
 * key or the caller's default.
 */
#include "platform/localized/localized.h"

#include <utility>

namespace localized {

namespace {

Table& CurrentTable() {
  // Allocated once and not deleted, so that texts can still be looked up while static objects are
  // being destroyed at exit.
  static Table* table = new Table;
  return *table;
}

std::map<std::string, Table, std::less<>>& NamedTables() {
  static auto* tables = new std::map<std::string, Table, std::less<>>;
  return *tables;
}

}  // namespace

void SetTable(Table table) {
  CurrentTable() = std::move(table);
}

std::string Text(std::string_view key) {
  const Table& table = CurrentTable();
  auto it = table.find(key);
  // The result is a copy, so it stays valid after SetTable replaces the table.
  return std::string(it == table.end() ? key : std::string_view(it->second));
}

void SetTable(std::string_view name, Table table) {
  NamedTables()[std::string(name)] = std::move(table);
}

std::string TextIn(std::string_view name,
                   std::string_view key,
                   std::string_view default_text) {
  const auto tables = NamedTables().find(name);
  if (tables == NamedTables().end())
    return std::string(default_text);
  const auto it = tables->second.find(key);
  return std::string(it == tables->second.end() ? default_text
                                                : std::string_view(it->second));
}

std::string Fill(std::string_view format, std::string_view value) {
  std::string out(format);
  size_t at = out.find("%@");
  if (at != std::string::npos)
    out.replace(at, 2, value);
  return out;
}

}  // namespace localized
