/*
 * Builds query strings and reports malformed requests as log lines. The two StringByAppending
 * functions reject bad input as a whole, then pass pairs one at a time to AppendURLValue(), which
 * encodes the value and places the "&". They collect the pairs in a separate string and add the
 * "?" themselves. Log lines go through SystemLog() to a replaceable process-wide sink.
 */
#include "base/url_query.h"

#include <syslog.h>

#include "base/stringprintf.h"

namespace {

// Returns a reference to a static built on first use, so the setter and SystemLog() share one
// object.
SystemLogSink& Sink() {
  static SystemLogSink sink;
  return sink;
}

// The line is an argument to "%s", so percent signs in logged values are not read as format
// directives.
void SystemLog(const std::string& line) {
  if (Sink())
    Sink()(line);
  else
    syslog(LOG_ERR, "%s", line.c_str());
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string JoinForLog(const std::vector<std::string>& items) {
  std::string text = "(";
  for (size_t i = 0; i < items.size(); ++i)
    text += (i ? ", " : "") + items[i];
  return text + ")";
}

}  // namespace

void SetSystemLogSinkForTesting(SystemLogSink sink) {
  Sink() = std::move(sink);
}

std::string URLEncodedString(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Bytes are taken as unsigned so that those from 0x80 up index kHex correctly: 0xC3 gives
  // kHex[12] and kHex[3], "%C3".
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void AppendURLValue(std::string* query,
                    const std::string& value,
                    const std::string& key) {
  if (value.empty() || key.empty()) {
    SystemLog(base::StringPrintf("Error in %s. Args key:%s value:%s", __func__,
                                 key.c_str(), value.c_str()));
    return;
  }
  if (!query->empty() && query->back() != '?' && query->back() != '&')
    *query += '&';
  *query += key + "=" + URLEncodedString(value);
}

std::optional<std::string> StringByAppendingURLParameters(
    const std::string& url,
    const std::map<std::string, std::string>& parameters) {
  if (parameters.empty()) {
    SystemLog(base::StringPrintf("Error in %s. Args dict:{}", __func__));
    return std::nullopt;
  }
  std::string query;
  // An entry with an empty key or value is logged and skipped while the others are kept, so the
  // result can hold fewer pairs than the map.
  for (const auto& [key, value] : parameters)
    AppendURLValue(&query, value, key);
  if (!url.empty() && url.back() == '?')
    return url + query;
  return url + "?" + query;
}

std::optional<std::string> StringByAppendingURLValues(
    const std::string& url,
    const std::vector<std::string>& values,
    const std::vector<std::string>& keys) {
  // The length check also keeps values[i] in range in the loop below, which counts by keys.
  if (values.empty() || keys.empty() || values.size() != keys.size()) {
    SystemLog(base::StringPrintf("Error in %s. Args keys:%s values:%s",
                                 __func__, JoinForLog(keys).c_str(),
                                 JoinForLog(values).c_str()));
    return std::nullopt;
  }
  std::string query;
  for (size_t i = 0; i < keys.size(); ++i)
    AppendURLValue(&query, values[i], keys[i]);
  if (!url.empty() && url.back() == '?')
    return url + query;
  return url + "?" + query;
}
