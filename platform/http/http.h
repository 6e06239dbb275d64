// HTTP requests over libcurl. Time-outs are idle time-outs: connecting may
// take at most `timeout` seconds, and a transfer fails once it has moved no
// byte for `timeout` seconds, however long it takes in all, so that a slow
// upload is not cut. Certificates are verified. No "Expect:" header is
// sent. Only an answer with a 2xx status counts as success.
#ifndef PLATFORM_HTTP_HTTP_H_
#define PLATFORM_HTTP_HTTP_H_

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace http {

struct Request {
  std::string url;
  // Empty for a GET; a POST otherwise.
  std::string body;
  // Whole header lines, "Name: value".
  std::vector<std::string> headers;
  double timeout = 30;
};

struct Response {
  // The request got an answer with a 2xx status.
  bool ok = false;
  // 0 when no answer came.
  long status = 0;
  std::string body;
  // The answer's Content-Type, empty when it had none.
  std::string content_type;
  // What went wrong, for the log.
  std::string error;
};

// Blocks until the answer or the failure; any thread.
Response SendSync(const Request& request);

// A request on a thread of its own, made on the main thread; `done` runs
// once on the main run loop, unless the object is destroyed first.
class AsyncRequest {
 public:
  using Done = std::function<void(const Response& response)>;

  AsyncRequest(Request request, Done done);
  AsyncRequest(const AsyncRequest&) = delete;
  AsyncRequest& operator=(const AsyncRequest&) = delete;
  // Cancels: the transfer is abandoned and `done` never runs.
  ~AsyncRequest();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace http

#endif  // PLATFORM_HTTP_HTTP_H_
