#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the statistics tests: it records every request
// and answers each with whatever the test's responder returns (an empty answer: it keeps the
// connection open and says nothing until the client gives up). It speaks https with a
// self-signed certificate for 127.0.0.1 made once per run (CertificatePem), or plain http.
#include <QByteArray>
#include <QMap>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sys/types.h>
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
  explicit TLoopbackServer(TResponder responder = nullptr, bool tls = true);
  ~TLoopbackServer();
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;

  int Port() const { return FPort; }
  /// "https://127.0.0.1:<port>" + path ("http://" for a plain server).
  QByteArray URL(const QByteArray& path) const;
  /// The certificate (PEM) of every https server of this run: the one authority to trust.
  static QByteArray CertificatePem();
  std::vector<THttpRequest> Requests();
  /// Waits until at least Count requests arrived; False after msecs.
  bool WaitForRequests(size_t count, int msecs);

  /// A complete response with "Connection: close".
  static QByteArray Response(int status, const QByteArray& reason, const QByteArray& extraHeaders = {},
                             const QByteArray& body = {});

 private:
  void Run();
  struct TConnection;
  bool ReadRequest(TConnection& c, THttpRequest& request);
  void WaitUntilClosed(TConnection& c);
  ssize_t Receive(TConnection& c, char* buf, size_t size);

  TResponder FResponder;
  bool FTls;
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
