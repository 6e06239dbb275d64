#include "platform/localized/localized.h"

#include <utility>

namespace localized {

namespace {

Table& CurrentTable() {
  static Table* table = new Table;
  return *table;
}

}  // namespace

void SetTable(Table table) {
  CurrentTable() = std::move(table);
}

std::string Text(std::string_view key) {
  const Table& table = CurrentTable();
  auto it = table.find(key);
  return std::string(it == table.end() ? key : std::string_view(it->second));
}

std::string Fill(std::string_view format, std::string_view value) {
  std::string out(format);
  size_t at = out.find("%@");
  if (at != std::string::npos)
    out.replace(at, 2, value);
  return out;
}

}  // namespace localized
