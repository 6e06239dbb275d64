// The host's private control socket: a Unix stream socket in the private
// runtime folder, mode 0600, that takes one line from a local program of
// the same user and answers one line. A second launch of the host asks the
// running one to show its window through it ("reopen"). Served on the main
// run loop.
#ifndef LUMORAMAC_SOURCES_CONTROLSOCKET_H_
#define LUMORAMAC_SOURCES_CONTROLSOCKET_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cf {
class FdWatch;
}

class ControlSocket {
 public:
  // The answer to one line (without its line end).
  using Handler = std::function<std::string(const std::string& line)>;

  // "lumora-host.sock" in the private runtime folder; "" without one.
  static std::string DefaultPath();

  // Listens at `path`, replacing a socket file that nobody serves; null
  // (logged) when that fails.
  static std::unique_ptr<ControlSocket> Listen(const std::string& path,
                                               Handler handler);
  // Sends `line` to the host listening at `path` and waits for its answer;
  // none when no host answers there.
  static std::optional<std::string> Send(const std::string& path,
                                         const std::string& line);

  ControlSocket(const ControlSocket&) = delete;
  ControlSocket& operator=(const ControlSocket&) = delete;
  ~ControlSocket();

 private:
  struct Client;

  ControlSocket(std::string path, int fd, Handler handler);
  void OnAcceptable();
  void OnReadable(Client* client);
  void Drop(Client* client);

  const std::string path_;
  const int fd_;
  const Handler handler_;
  std::unique_ptr<cf::FdWatch> watch_;
  std::vector<std::unique_ptr<Client>> clients_;
};

#endif  // LUMORAMAC_SOURCES_CONTROLSOCKET_H_
