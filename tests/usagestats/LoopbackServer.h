#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the statistics tests: it records every request
// and answers each with whatever the test's responder returns (an empty answer: it keeps the
// connection open and says nothing until the client gives up).
#include <QByteArray>
#include <QMap>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct THttpRequest {
  QByteArray Method;
  QByteArray Path;
  QMap<QByteArray, QByteArray> Headers;  // names in lower case
  QByteArray Body;
};

class TLoopbackServer {
 public:
  using TResponder = std::function<QByteArray(const THttpRequest&)>;
  /// A server answering "200 OK" with a short body unless a responder says otherwise.
  explicit TLoopbackServer(TResponder responder = nullptr);
  ~TLoopbackServer();
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;

  int Port() const { return FPort; }
  /// "http://127.0.0.1:<port>" + path.
  QByteArray URL(const QByteArray& path) const;
  std::vector<THttpRequest> Requests();
  /// Waits until at least Count requests arrived; False after msecs.
  bool WaitForRequests(size_t count, int msecs);

  /// A complete response with "Connection: close".
  static QByteArray Response(int status, const QByteArray& reason, const QByteArray& extraHeaders = {},
                             const QByteArray& body = {});

 private:
  void Run();
  bool ReadRequest(int fd, THttpRequest& request);
  void WaitUntilClosed(int fd);

  TResponder FResponder;
  int FListen = -1;
  int FStopPipe[2] = {-1, -1};
  int FPort = 0;
  std::mutex FMutex;
  std::condition_variable FArrived;
  std::vector<THttpRequest> FRequests;
  std::thread FThread;
};

/// A port on 127.0.0.1 where nothing listens.
int ClosedPort();
