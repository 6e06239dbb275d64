// Building URL queries: values are percent-encoded, keys used unchanged.
// The host's support form and the phone's support upload put their details
// in such queries. Malformed requests are reported to the system log.
#ifndef BASE_URL_QUERY_H_
#define BASE_URL_QUERY_H_

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Every UTF-8 byte but ASCII letters, digits and "-._~" becomes %XX.
std::string URLEncodedString(const std::string& text);

// Appends "key=value" (value encoded) to the query under construction, with
// "&" unless it is empty or ends with "?" or "&". Nothing, and a system log
// line, when either is empty.
void AppendURLValue(std::string* query,
                    const std::string& value,
                    const std::string& key);

// |url| with "?" (unless it ends with one) and one pair per entry. None, and
// a system log line, for an empty dictionary.
std::optional<std::string> StringByAppendingURLParameters(
    const std::string& url,
    const std::map<std::string, std::string>& parameters);

// The same with the n-th key paired with the n-th value. None when either
// list is empty or their lengths differ.
std::optional<std::string> StringByAppendingURLValues(
    const std::string& url,
    const std::vector<std::string>& values,
    const std::vector<std::string>& keys);

// Where the system log lines go; syslog(3) unless a test replaces it.
using SystemLogSink = std::function<void(const std::string& line)>;
void SetSystemLogSinkForTesting(SystemLogSink sink);

#endif  // BASE_URL_QUERY_H_
