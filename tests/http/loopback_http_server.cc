/*
 * Listens on a loopback port and serves it from one thread, which reads a request, records it and
 * writes the answer before accepting the next connection. The answer, the hold and stop flags and
 * the recorded requests are shared with the test's thread under mutex_. A request is recorded
 * before the wait on a hold, so a test can find it in received() while its answer is still held
 * back.
 */
#include "tests/http/loopback_http_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace http_test {

LoopbackHttpServer::LoopbackHttpServer() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  listen(listener_, 8);
  // sin_port was left 0, so the system picked a free port; this reads it back before the thread
  // starts.
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // An Answer() waiting on a hold would otherwise never return, and join() would block forever.
    holding_ = false;
  }
  released_.notify_all();
  shutdown(listener_, SHUT_RDWR);
  thread_.join();
  close(listener_);
}

std::string LoopbackHttpServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void LoopbackHttpServer::SetAnswer(int status,
                                   const std::string& body,
                                   const std::string& content_type) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = status;
  body_ = body;
  content_type_ = content_type;
}

void LoopbackHttpServer::Hold() {
  std::lock_guard<std::mutex> lock(mutex_);
  holding_ = true;
}

void LoopbackHttpServer::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = false;
  }
  released_.notify_all();
}

std::vector<LoopbackHttpServer::Received> LoopbackHttpServer::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void LoopbackHttpServer::Serve() {
  for (;;) {
    pollfd ready{listener_, POLLIN, 0};
    // The 100 ms timeout brings the loop round to check stopping_ even when nobody connects.
    if (poll(&ready, 1, 100) < 0)
      return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_)
        return;
    }
    if (!(ready.revents & POLLIN))
      continue;
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
      continue;
    Answer(fd);
    close(fd);
  }
}

void LoopbackHttpServer::Answer(int fd) {
  std::string data;
  char buffer[4096];
  size_t head_end = std::string::npos;
  size_t wanted = 0;
  // With the blank line found at 50 and a Content-Length of 10, reading goes on until 64 bytes are
  // in. The npos test comes first because npos + 4 would wrap around.
  while (head_end == std::string::npos || data.size() < head_end + 4 + wanted) {
    ssize_t got = read(fd, buffer, sizeof(buffer));
    // A connection that ends before its request is complete is neither recorded nor answered.
    if (got <= 0)
      return;
    data.append(buffer, static_cast<size_t>(got));
    if (head_end == std::string::npos &&
        (head_end = data.find("\r\n\r\n")) != std::string::npos) {
      size_t at = data.find("Content-Length: ");
      if (at != std::string::npos && at < head_end)
        wanted = std::strtoul(data.c_str() + at + 16, nullptr, 10);
    }
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // The head keeps the line end of its last header but not the blank line; the body is cut to the
  // announced length.
  received_.push_back(
      {data.substr(0, head_end + 2), data.substr(head_end + 4, wanted)});
  // Waiting gives up the mutex, so the test can call SetAnswer() meanwhile; the answer is built
  // afterwards and uses the newest values.
  released_.wait(lock, [this] { return !holding_; });
  const std::string answer =
      "HTTP/1.1 " + std::to_string(status_) +
      " X\r\nContent-Length: " + std::to_string(body_.size()) +
      (content_type_.empty() ? "" : "\r\nContent-Type: " + content_type_) +
      "\r\nConnection: close\r\n\r\n" + body_;
  lock.unlock();
  write(fd, answer.data(), answer.size());
}

}  // namespace http_test
