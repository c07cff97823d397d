#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace {
int ListenOnLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
    if (r < 0 || (p[1].revents & POLLIN)) return false;
    if (p[0].revents) return true;
  }
}
}  // namespace

int ClosedPort() {
  int port = 0;
  int fd = ListenOnLoopback(port);
  ::close(fd);
  return port;
}

TLoopbackServer::TLoopbackServer(TResponder responder) : FResponder(std::move(responder)) {
  FListen = ListenOnLoopback(FPort);
  if (::pipe2(FStopPipe, O_CLOEXEC) < 0) throw std::runtime_error("pipe");
  FThread = std::thread([this] { Run(); });
}

TLoopbackServer::~TLoopbackServer() {
  (void)!::write(FStopPipe[1], "x", 1);
  FThread.join();
  ::close(FListen);
  ::close(FStopPipe[0]);
  ::close(FStopPipe[1]);
}

QByteArray TLoopbackServer::URL(const QByteArray& path) const {
  return "http://127.0.0.1:" + QByteArray::number(FPort) + path;
}

QByteArray TLoopbackServer::Response(int status, const QByteArray& reason, const QByteArray& extraHeaders,
                                     const QByteArray& body) {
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

bool TLoopbackServer::ReadRequest(int fd, THttpRequest& request) {
  QByteArray data;
  qsizetype headerEnd = -1;
  qsizetype length = 0;
  char buf[4096];
  for (;;) {
    if (headerEnd >= 0 && data.size() >= headerEnd + 4 + length) break;
    if (!WaitReadable(fd, FStopPipe[0])) return false;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    data.append(buf, n);
    if (headerEnd < 0 && (headerEnd = data.indexOf("\r\n\r\n")) >= 0) {
      const QList<QByteArray> lines = data.left(headerEnd).split('\n');
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      request.Method = first.value(0);
      request.Path = first.value(1);
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) request.Headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
      }
      length = request.Headers.value("content-length").toLongLong();
    }
  }
  request.Body = data.mid(headerEnd + 4, length);
  return true;
}

void TLoopbackServer::WaitUntilClosed(int fd) {
  char buf[256];
  while (WaitReadable(fd, FStopPipe[0]))
    if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
}

void TLoopbackServer::Run() {
  while (WaitReadable(FListen, FStopPipe[0])) {
    int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    THttpRequest request;
    if (ReadRequest(fd, request)) {
      {
        std::lock_guard<std::mutex> lock(FMutex);
        FRequests.push_back(request);
      }
      FArrived.notify_all();
      const QByteArray answer = FResponder ? FResponder(request) : Response(200, "OK", {}, "ok");
      if (answer.isEmpty()) {
        WaitUntilClosed(fd);
      } else {
        (void)!::send(fd, answer.constData(), static_cast<size_t>(answer.size()), MSG_NOSIGNAL);
      }
    }
    ::close(fd);
  }
}
