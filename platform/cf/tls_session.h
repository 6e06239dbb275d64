// A secure connection over a connected stream socket, driven by OpenSSL
// without ever waiting: each step does what the socket allows and says what
// it needs next. The socket streams use it once their owner starts a secure
// connection. Loop's thread only.
#ifndef PLATFORM_CF_TLS_SESSION_H_
#define PLATFORM_CF_TLS_SESSION_H_

#include <cstddef>
#include <memory>
#include <string>

#include "platform/cf/socket_stream.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace cf {

class TlsSession {
 public:
  enum class Result {
    kDone,       // the step completed (bytes moved, handshake finished)
    kWantRead,   // wait until the socket is readable
    kWantWrite,  // wait until the socket is writable
    kClosed,     // the peer ended the secure connection
    kFailed,     // error() says why
  };

  // A session on `fd` with `settings`; `host` is the name the pair was
  // made for (empty for a pair on an accepted or address-connected socket).
  // Null when the settings cannot be applied (a missing certificate, say).
  static std::unique_ptr<TlsSession> Create(int fd,
                                            const SSLSettings& settings,
                                            const std::string& host);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  Result Handshake();
  bool established() const { return established_; }
  // Bytes moved go to `*moved`.
  Result Read(void* buffer, size_t length, size_t* moved);
  Result Write(const void* buffer, size_t length, size_t* moved);
  // Decrypted bytes wait inside the session.
  bool HasPending() const;
  // After kFailed: the certificate check's code when it failed, else the
  // library's reason code.
  StreamError error() const { return error_; }

 private:
  TlsSession(SSL_CTX* context, SSL* ssl);
  Result Classify(int result);

  SSL_CTX* const context_;
  SSL* const ssl_;
  bool established_ = false;
  StreamError error_;
};

}  // namespace cf

#endif  // PLATFORM_CF_TLS_SESSION_H_
