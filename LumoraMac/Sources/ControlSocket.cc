/*
 * Serves one-line requests on a Unix domain socket, one request per connection. Listen binds the
 * path and returns an object whose watches run on the current run loop. Each accepted client gets
 * its own watch; its bytes gather until a newline, the handler answers, and the connection is
 * dropped. Send is the other end: it connects, writes a line and blocks for the answer.
 */
#include "LumoraMac/Sources/ControlSocket.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "LumoraMac/Sources/HostLimits.h"
#include "base/logging.h"
#include "platform/cf/fd_watch.h"
#include "platform/cf/run_loop.h"
#include "platform/runtime_dir/runtime_dir.h"

// Held by unique_ptr in clients_, so its address stays the same while the vector changes; the
// watch callback keeps that address.
struct ControlSocket::Client {
  int fd;
  std::string line;
  std::unique_ptr<cf::FdWatch> watch;
};

namespace {

bool MakeAddress(const std::string& path, sockaddr_un* address) {
  // Equal length is refused too, since the terminating zero needs a byte: with a sun_path of 108
  // bytes, the longest path is 107.
  if (path.empty() || path.size() >= sizeof(address->sun_path))
    return false;
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, path.c_str(), path.size());
  return true;
}

// Returns a blocking descriptor that the caller must close, or -1.
int ConnectTo(const std::string& path) {
  sockaddr_un address;
  if (!MakeAddress(path, &address))
    return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) !=
      0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A socket file that nobody serves is left from a crash. Only a socket of
// this user is removed, never a file planted in its place.
bool RemoveStaleSocket(const std::string& path) {
  // If the connection succeeds, another host is serving the path and its file must stay.
  int other = ConnectTo(path);
  if (other >= 0) {
    close(other);
    return false;
  }
  struct stat info;
  // lstat looks at the path itself, so a symbolic link fails the socket test whatever it points
  // to.
  return lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) &&
         info.st_uid == geteuid() && unlink(path.c_str()) == 0;
}

}  // namespace

std::string ControlSocket::DefaultPath() {
  const std::string folder = runtime_dir::Get();
  // Without a runtime folder the path stays empty, which Listen refuses and Send answers with
  // nullopt.
  return folder.empty() ? folder : folder + "/lumora-host.sock";
}

std::unique_ptr<ControlSocket> ControlSocket::Listen(const std::string& path,
                                                     Handler handler) {
  sockaddr_un address;
  if (!MakeAddress(path, &address)) {
    LOG(WARNING) << "No place for the control socket";
    return nullptr;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return nullptr;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  bool bound = bind(fd, raw, sizeof(address)) == 0;
  // bind fails on any existing file, even one left behind; after a removal it is tried once more.
  if (!bound && errno == EADDRINUSE && RemoveStaleSocket(path))
    bound = bind(fd, raw, sizeof(address)) == 0;
  // The folder is private already; the mode keeps it so if it is not.
  if (!bound || chmod(path.c_str(), 0600) != 0 || listen(fd, 4) != 0) {
    LOG(WARNING) << "Couldn't listen on the control socket " << path << ": "
                 << std::strerror(errno);
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<ControlSocket>(
      new ControlSocket(path, fd, std::move(handler)));
}

// Gives nullopt for a failed connection, an incomplete write or an answer without a newline. Don't
// call it on the thread whose run loop serves the same path: the read would wait for an answer
// that thread cannot send.
std::optional<std::string> ControlSocket::Send(const std::string& path,
                                               const std::string& line) {
  int fd = ConnectTo(path);
  if (fd < 0)
    return std::nullopt;
  const std::string out = line + "\n";
  std::string answer;
  // MSG_NOSIGNAL turns a peer that has gone into an error return instead of a SIGPIPE that could
  // end the process.
  if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) ==
      static_cast<ssize_t>(out.size())) {
    char buffer[256];
    ssize_t got;
    // The size is tested before each read, so the answer can pass the limit by up to 255 bytes.
    while (answer.find('\n') == std::string::npos &&
           answer.size() < kControlLineMax &&
           (got = read(fd, buffer, sizeof(buffer))) > 0) {
      answer.append(buffer, static_cast<size_t>(got));
    }
  }
  close(fd);
  size_t end = answer.find('\n');
  if (end == std::string::npos)
    return std::nullopt;
  return answer.substr(0, end);
}

ControlSocket::ControlSocket(std::string path, int fd, Handler handler)
    : path_(std::move(path)), fd_(fd), handler_(std::move(handler)) {
  watch_ = std::make_unique<cf::FdWatch>(cf::RunLoop::Current(), fd_,
                                         [this](uint32_t) { OnAcceptable(); });
  // The common modes keep the socket served while the run loop is in another of them, such as a
  // modal one.
  watch_->SetEvents(cf::FdWatch::kReadable);
  watch_->Add({cf::kCommonModes});
}

// Clients go first, then the listening watch, then its descriptor, so no watch is left on a closed
// descriptor number that the system may hand out again.
ControlSocket::~ControlSocket() {
  while (!clients_.empty())
    Drop(clients_.back().get());
  watch_.reset();
  close(fd_);
  unlink(path_.c_str());
}

void ControlSocket::OnAcceptable() {
  int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0)
    return;
  ucred peer;
  socklen_t length = sizeof(peer);
  // The kernel supplies the peer's user id, so this check holds whatever the mode of the socket
  // file.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
      peer.uid != geteuid()) {
    LOG(WARNING) << "Control socket: refusing a program of another user";
    close(fd);
    return;
  }
  auto client = std::make_unique<Client>();
  // Taken before the move below; moving the unique_ptr leaves the Client where it is.
  Client* raw = client.get();
  client->fd = fd;
  client->watch = std::make_unique<cf::FdWatch>(
      cf::RunLoop::Current(), fd, [this, raw](uint32_t) { OnReadable(raw); });
  client->watch->SetEvents(cf::FdWatch::kReadable);
  client->watch->Add({cf::kCommonModes});
  clients_.push_back(std::move(client));
}

void ControlSocket::OnReadable(Client* client) {
  char buffer[512];
  ssize_t got = read(client->fd, buffer, sizeof(buffer));
  // Nothing to read just now, so the client stays for the next callback.
  if (got < 0 && (errno == EAGAIN || errno == EINTR))
    return;
  // 0 means that the peer closed. The limit counts the newline too, and a client that passes it
  // gets no answer.
  if (got <= 0 || client->line.size() + got > kControlLineMax) {
    Drop(client);
    return;
  }
  client->line.append(buffer, static_cast<size_t>(got));
  size_t end = client->line.find('\n');
  if (end == std::string::npos)
    return;
  // The handler runs on the run loop and holds up other clients until it returns. Bytes after the
  // first newline are ignored.
  const std::string answer = handler_(client->line.substr(0, end)) + "\n";
  // A short line fits the socket's buffer; a client that does not read
  // loses its answer.
  send(client->fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  // client is destroyed here and must not be used afterwards.
  Drop(client);
}

void ControlSocket::Drop(Client* client) {
  auto it = std::find_if(
      clients_.begin(), clients_.end(),
      [client](const std::unique_ptr<Client>& c) { return c.get() == client; });
  if (it == clients_.end())
    return;
  // Keeps the Client alive past the erase, so that its watch can be removed before its descriptor
  // is closed.
  std::unique_ptr<Client> gone = std::move(*it);
  clients_.erase(it);
  gone->watch.reset();
  close(gone->fd);
}
