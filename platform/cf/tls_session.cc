/*
 * Drives OpenSSL over a descriptor through a custom BIO whose reads and writes do not block.
 * Create builds the context, the SSL object and the BIO in turn and sets the role; the caller then
 * repeats Handshake until it gives kDone, and moves data with Read and Write. A step that does not
 * complete goes through Classify, which turns OpenSSL's answer into something to wait for, a
 * close, or a failure kept in error_. The descriptor is never closed here.
 */
#include "platform/cf/tls_session.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

namespace cf {

namespace {

// The socket beneath a session moves its bytes with recv and send, so that
// writing to a connection the peer closed is an error and never SIGPIPE.
int SocketOf(BIO* bio) {
  return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

// Sets the flag that makes OpenSSL report a wait instead of an error. A result of 0 from recv is
// the end of the stream, so it gets no flag.
int Retry(BIO* bio, ssize_t result, bool reading) {
  BIO_clear_retry_flags(bio);
  if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    reading ? BIO_set_retry_read(bio) : BIO_set_retry_write(bio);
  return static_cast<int>(result);
}

int SocketRead(BIO* bio, char* buffer, int length) {
  return Retry(bio, recv(SocketOf(bio), buffer, length, MSG_DONTWAIT), true);
}

int SocketWrite(BIO* bio, const char* buffer, int length) {
  return Retry(bio,
               send(SocketOf(bio), buffer, length, MSG_DONTWAIT | MSG_NOSIGNAL),
               false);
}

long SocketControl(BIO*, int command, long, void*) {
  // OpenSSL flushes the BIO during the handshake and needs a positive answer; nothing is buffered
  // here, so there is nothing to do.
  return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int SocketCreate(BIO* bio) {
  // A BIO refuses reads and writes until it is marked initialised.
  BIO_set_init(bio, 1);
  return 1;
}

BIO* SocketBio(int fd) {
  // Made once and kept for the life of the process, since each BIO points to it.
  static BIO_METHOD* method = [] {
    BIO_METHOD* made =
        BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "cf socket");
    BIO_meth_set_read(made, SocketRead);
    BIO_meth_set_write(made, SocketWrite);
    BIO_meth_set_ctrl(made, SocketControl);
    BIO_meth_set_create(made, SocketCreate);
    return made;
  }();
  BIO* bio = BIO_new(method);
  if (bio)
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
  return bio;
}

// The numeric text of the peer's address, to check a certificate against
// when no name is known.
std::string PeerAddressText(int fd) {
  sockaddr_storage address = {};
  socklen_t length = sizeof(address);
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return std::string();
  char text[INET6_ADDRSTRLEN] = {};
  const void* bytes =
      address.ss_family == AF_INET
          ? static_cast<const void*>(
                &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr)
          : static_cast<const void*>(
                &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr);
  // A family other than AF_INET and AF_INET6 fails here and gives an empty text.
  if (!inet_ntop(address.ss_family, bytes, text, sizeof(text)))
    return std::string();
  return text;
}

bool IsAddressText(const std::string& text) {
  unsigned char bytes[sizeof(in6_addr)];
  return inet_pton(AF_INET, text.c_str(), bytes) == 1 ||
         inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

// Applies `settings` to a new context; false when they cannot be.
bool Configure(SSL_CTX* context, const SSLSettings& settings) {
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  // Write may then finish with fewer bytes than asked, and a write repeated after a wait may pass
  // the same bytes at another address.
  SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE |
                                SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (settings.is_server) {
    // The certificate goes first, so that loading the key can check that the two match.
    return SSL_CTX_use_certificate_chain_file(
               context, settings.certificate_file.c_str()) == 1 &&
           SSL_CTX_use_PrivateKey_file(context,
                                       settings.private_key_file.c_str(),
                                       SSL_FILETYPE_PEM) == 1;
  }
  if (settings.validates_certificate_chain) {
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    return SSL_CTX_set_default_verify_paths(context) == 1;
  }
  SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
  return true;
}

// The name the server's certificate must carry, checked as a host name or
// an address; an empty name is not checked.
bool CheckPeerName(SSL* ssl, const std::string& name) {
  if (name.empty())
    return true;
  // An address is matched against the certificate's IP entries and is not sent as the server name,
  // which carries host names only.
  if (IsAddressText(name))
    return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str()) ==
           1;
  SSL_set_tlsext_host_name(ssl, name.c_str());
  return SSL_set1_host(ssl, name.c_str()) == 1;
}

}  // namespace

std::unique_ptr<TlsSession> TlsSession::Create(int fd,
                                               const SSLSettings& settings,
                                               const std::string& host) {
  SSL_CTX* context = SSL_CTX_new(settings.is_server ? TLS_server_method()
                                                    : TLS_client_method());
  if (!context)
    return nullptr;
  SSL* ssl = Configure(context, settings) ? SSL_new(context) : nullptr;
  if (!ssl) {
    SSL_CTX_free(context);
    return nullptr;
  }
  // From here the session owns both objects, so the early returns below free them.
  std::unique_ptr<TlsSession> session(new TlsSession(context, ssl));
  BIO* bio = SocketBio(fd);
  if (!bio)
    return nullptr;
  // Hands the only BIO reference to the SSL object, which uses it in both directions and frees it.
  SSL_set_bio(ssl, bio, bio);
  if (settings.is_server) {
    SSL_set_accept_state(ssl);
  } else {
    SSL_set_connect_state(ssl);
    // A peer name in the settings wins even when empty; next comes the host, and last the peer's
    // numeric address.
    const std::string name = settings.peer_name
                                 ? *settings.peer_name
                                 : (host.empty() ? PeerAddressText(fd) : host);
    if (settings.validates_certificate_chain && !CheckPeerName(ssl, name))
      return nullptr;
  }
  return session;
}

TlsSession::TlsSession(SSL_CTX* context, SSL* ssl)
    : context_(context), ssl_(ssl) {}

TlsSession::~TlsSession() {
  SSL_free(ssl_);
  SSL_CTX_free(context_);
}

// Must directly follow the failed call on the same thread, as SSL_get_error also looks at the
// thread's error queue.
TlsSession::Result TlsSession::Classify(int result) {
  switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_WANT_READ:
      return Result::kWantRead;
    case SSL_ERROR_WANT_WRITE:
      return Result::kWantWrite;
    case SSL_ERROR_ZERO_RETURN:
      return Result::kClosed;
    case SSL_ERROR_SYSCALL:
      // The peer went without ending the secure connection first.
      if (ERR_peek_error() == 0)
        return Result::kClosed;
      break;
    default:
      break;
  }
  const long verified = SSL_get_verify_result(ssl_);
  const int code = verified != X509_V_OK
                       ? static_cast<int>(verified)
                       : ERR_GET_REASON(ERR_peek_last_error());
  ERR_clear_error();
  error_ = {kStreamErrorDomainSSL, code};
  return Result::kFailed;
}

TlsSession::Result TlsSession::Handshake() {
  // An entry left by an earlier call could make SSL_get_error take a mere wait for a failure.
  ERR_clear_error();
  const int result = SSL_do_handshake(ssl_);
  if (result == 1) {
    established_ = true;
    return Result::kDone;
  }
  return Classify(result);
}

TlsSession::Result TlsSession::Read(void* buffer,
                                    size_t length,
                                    size_t* moved) {
  ERR_clear_error();
  *moved = 0;
  // A read can also end in kWantWrite, and a write in kWantRead, when the protocol has messages of
  // its own to move.
  const int result = SSL_read_ex(ssl_, buffer, length, moved);
  return result == 1 ? Result::kDone : Classify(result);
}

TlsSession::Result TlsSession::Write(const void* buffer,
                                     size_t length,
                                     size_t* moved) {
  ERR_clear_error();
  *moved = 0;
  const int result = SSL_write_ex(ssl_, buffer, length, moved);
  return result == 1 ? Result::kDone : Classify(result);
}

bool TlsSession::HasPending() const {
  // These bytes have already left the socket, which need not turn readable again for them, so a
  // reader should drain them before waiting.
  return SSL_pending(ssl_) > 0;
}

}  // namespace cf
