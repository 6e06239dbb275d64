// An HTTP server on 127.0.0.1 for tests: it answers each request with the
// status and body the test set, keeps every request it received, and can
// hold its answers until the test releases them. One connection at a
// time, on a thread of its own.
#ifndef TESTS_HTTP_LOOPBACK_HTTP_SERVER_H_
#define TESTS_HTTP_LOOPBACK_HTTP_SERVER_H_

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace http_test {

class LoopbackHttpServer {
 public:
  struct Received {
    std::string head;  // request line and headers
    std::string body;
  };

  LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
  ~LoopbackHttpServer();

  // "http://127.0.0.1:<port>".
  std::string base_url() const;
  // What the following requests are answered with; no Content-Type header
  // when `content_type` is empty.
  void SetAnswer(int status,
                 const std::string& body,
                 const std::string& content_type = "");
  // Holds the answers until Release().
  void Hold();
  void Release();

  std::vector<Received> received() const;

 private:
  void Serve();
  void Answer(int fd);

  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  int status_ = 200;
  std::string body_;
  std::string content_type_;
  bool holding_ = false;
  bool stopping_ = false;
  std::vector<Received> received_;
  std::thread thread_;
};

}  // namespace http_test

#endif  // TESTS_HTTP_LOOPBACK_HTTP_SERVER_H_
