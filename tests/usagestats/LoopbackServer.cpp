/*
 * Runs a one-thread HTTP or HTTPS server on the loopback interface. The constructor binds a port
 * and starts the thread, whose loop takes connections one after another: accept, optional TLS
 * handshake, read one request, record it, answer, close. The request list is shared with the
 * calling threads under a mutex, and a condition variable wakes those waiting for a count. A byte
 * in the stop pipe ends the poll-based waits, which is how the destructor gets the thread to
 * finish before it closes the descriptors.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <mutex>
#include <stdexcept>

namespace {
int ListenOnLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one.
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || ::listen(fd, 16) < 0) {
    ::close(fd);
    throw std::runtime_error("bind/listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// Waits until fd is readable or the stop pipe fires; False on stop.
bool WaitReadable(int fd, int stopFd) {
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    int r = ::poll(p, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    // Stop is checked first, so it wins when both descriptors are ready. A poll error also counts
    // as stop.
    if (r < 0 || (p[1].revents & POLLIN)) return false;
    // A hang-up or error also sets revents; the caller's next read then reports it.
    if (p[0].revents) return true;
  }
}
// One self-signed certificate for 127.0.0.1 (an EC key, made in the test run) and the server
// context that presents it.
struct TTlsIdentity {
  SSL_CTX* Context = nullptr;
  QByteArray Pem;
};

const TTlsIdentity& TlsIdentity() {
  static TTlsIdentity identity;
  static std::once_flag once;
  std::call_once(once, [] {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (!key || !cert) throw std::runtime_error("no key");
    // The field counts from zero, so 2 means X.509 version 3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // Clients match an IP address against the subject alternative name; CA:TRUE lets the
    // certificate act as its own trusted authority.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, {NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      if (!ext) throw std::runtime_error("no extension");
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
    // The signature covers all the fields set above, so signing comes last.
    if (!X509_sign(cert, key, EVP_sha256())) throw std::runtime_error("not signed");
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The bytes belong to the BIO, so they are copied before it is freed.
    identity.Pem = QByteArray(data, size);
    BIO_free(bio);
    identity.Context = SSL_CTX_new(TLS_server_method());
    if (!identity.Context || SSL_CTX_use_certificate(identity.Context, cert) != 1 ||
        SSL_CTX_use_PrivateKey(identity.Context, key) != 1)
      throw std::runtime_error("no server context");
    // The context holds its own references to both; these calls drop only the local ones.
    X509_free(cert);
    EVP_PKEY_free(key);
  });
  return identity;
}

}  // namespace

struct TLoopbackServer::TConnection {
  int Fd = -1;
  SSL* Ssl = nullptr;
  ~TConnection() {
    if (Ssl) {
      // The TLS closing message still needs the socket, so this precedes close.
      SSL_shutdown(Ssl);
      SSL_free(Ssl);
    }
    if (Fd >= 0) ::close(Fd);
  }
};

QByteArray TLoopbackServer::CertificatePem() { return TlsIdentity().Pem; }

int ClosedPort() {
  int port = 0;
  int fd = ListenOnLoopback(port);
  ::close(fd);
  return port;
}

TLoopbackServer::TLoopbackServer(TResponder responder, bool tls) : FResponder(std::move(responder)), FTls(tls) {
  // Creating the identity here makes a failure throw to the caller; an exception escaping the
  // server thread would end the process.
  if (FTls) TlsIdentity();
  ::signal(SIGPIPE, SIG_IGN);  // a client that hangs up early must not end the test run
  FListen = ListenOnLoopback(FPort);
  if (::pipe2(FStopPipe, O_CLOEXEC) < 0) throw std::runtime_error("pipe");
  // Started last, because Run uses the listening socket and the pipe.
  FThread = std::thread([this] { Run(); });
}

TLoopbackServer::~TLoopbackServer() {
  (void)!::write(FStopPipe[1], "x", 1);
  // The stop byte is never read, so the pipe stays readable and every later wait also returns
  // false, however deep in Run the thread is.
  FThread.join();
  ::close(FListen);
  ::close(FStopPipe[0]);
  ::close(FStopPipe[1]);
}

QByteArray TLoopbackServer::URL(const QByteArray& path) const {
  return (FTls ? "https" : "http") + QByteArray("://127.0.0.1:") + QByteArray::number(FPort) + path;
}

QByteArray TLoopbackServer::Response(int status, const QByteArray& reason, const QByteArray& extraHeaders,
                                     const QByteArray& body) {
  // Each line in extraHeaders must bring its own "\r\n". A body of "ok" gives Content-Length: 2.
  return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" + extraHeaders +
         "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::vector<THttpRequest> TLoopbackServer::Requests() {
  std::lock_guard<std::mutex> lock(FMutex);
  return FRequests;
}

bool TLoopbackServer::WaitForRequests(size_t count, int msecs) {
  std::unique_lock<std::mutex> lock(FMutex);
  return FArrived.wait_for(lock, std::chrono::milliseconds(msecs), [&] { return FRequests.size() >= count; });
}

ssize_t TLoopbackServer::Receive(TConnection& c, char* buf, size_t size) {
  // Bytes already decrypted inside OpenSSL don't show on the socket, so polling then could block
  // with data at hand.
  if (!c.Ssl || SSL_pending(c.Ssl) == 0)
    if (!WaitReadable(c.Fd, FStopPipe[0])) return -1;
  if (!c.Ssl) return ::recv(c.Fd, buf, size, 0);
  const int n = SSL_read(c.Ssl, buf, static_cast<int>(size));
  return n > 0 ? n : -1;
}

bool TLoopbackServer::ReadRequest(TConnection& c, THttpRequest& request) {
  QByteArray data;
  qsizetype headerEnd = -1;
  qsizetype length = 0;
  char buf[4096];
  for (;;) {
    // With "POST / HTTP/1.1", "Content-Length: 5" and a blank line, headerEnd is 34, so the
    // request is complete at 34 + 4 + 5 = 43 bytes.
    if (headerEnd >= 0 && data.size() >= headerEnd + 4 + length) break;
    ssize_t n = Receive(c, buf, sizeof buf);
    if (n <= 0) return false;
    data.append(buf, n);
    // Searching all the data so far finds a separator split across two reads.
    if (headerEnd < 0 && (headerEnd = data.indexOf("\r\n\r\n")) >= 0) {
      const QList<QByteArray> lines = data.left(headerEnd).split('\n');
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      request.Method = first.value(0);
      request.Path = first.value(1);
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) request.Headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
      }
      // Without the header this is 0, and the request ends at the blank line.
      length = request.Headers.value("content-length").toLongLong();
    }
  }
  request.Body = data.mid(headerEnd + 4, length);
  return true;
}

void TLoopbackServer::WaitUntilClosed(TConnection& c) {
  char buf[256];
  while (Receive(c, buf, sizeof buf) > 0) {
  }
}

void TLoopbackServer::Run() {
  while (WaitReadable(FListen, FStopPipe[0])) {
    TConnection c;
    c.Fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (c.Fd < 0) continue;
    if (FTls) {
      c.Ssl = SSL_new(TlsIdentity().Context);
      SSL_set_fd(c.Ssl, c.Fd);
      if (SSL_accept(c.Ssl) != 1) {  // a client that does not trust the certificate
        ERR_clear_error();
        SSL_free(c.Ssl);
        // Cleared so that the destructor neither shuts down nor frees it again.
        c.Ssl = nullptr;
        continue;
      }
    }
    THttpRequest request;
    if (ReadRequest(c, request)) {
      {
        // Recorded before answering, so a client holding its response already finds the request in
        // Requests(). The lock ends before the responder runs, which may therefore call Requests()
        // itself.
        std::lock_guard<std::mutex> lock(FMutex);
        FRequests.push_back(request);
      }
      FArrived.notify_all();
      const QByteArray answer = FResponder ? FResponder(request) : Response(200, "OK", {}, "ok");
      if (answer.isEmpty()) {
        WaitUntilClosed(c);
      } else if (c.Ssl) {
        SSL_write(c.Ssl, answer.constData(), static_cast<int>(answer.size()));
      } else {
        (void)!::send(c.Fd, answer.constData(), static_cast<size_t>(answer.size()), MSG_NOSIGNAL);
      }
    }
  }
}
