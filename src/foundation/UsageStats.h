#pragma once
// Usage statistics: a few events ("Sync", "Error") posted as small JSON messages over HTTPS,
// each name at most once a day, from a short-lived thread. Failures are ignored, so
// statistics never delay or disturb the user.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

/// The host of the statistics endpoint.
extern const QString StatHost;
/// The endpoint's path.
inline const QString StatPath = QStringLiteral("/api/1.0/");

/// Posts an event unless an event of that name (compared exactly) was already posted today in
/// this run. Returns at once; the post runs on a thread of its own.
void GoogleAnalitics(const QString& EventName, const QString& EventValue = QString(),
                     const QString& EventText = QString());

/// One POST of a JSON text to the endpoint (UTF-8, "application/json; charset=UTF-8",
/// connect and read time-outs of 1000 ms), only over https with the server's certificate and
/// name checked, following no redirect. Throws EQIROError when the post fails (an endpoint that
/// is no https address, no connection, a certificate that does not check, a time-out, a status
/// other than 2xx, a redirect among them). The answer is not read.
void StatPost(const QString& AString);

/// The start message of a run: "name" "init" with the user id and the computer hash.
QByteArray StatInitMessage(int32_t idUser);
/// An event message; "eventvalue" and "eventtext" only when not empty.
QByteArray StatEventMessage(int32_t idUser, const QString& EventName, const QString& EventValue,
                            const QString& EventText);

/// One event on its own thread, which ends by itself: before the first event of the run
/// (while the user id is still 0) the start message is posted; every failure is swallowed.
class TAnaliticsThread {
 public:
  /// Starts the thread at once, one priority step below normal.
  static void Create(const QString& Name, const QString& Text, const QString& Value);

 private:
  TAnaliticsThread(const QString& Name, const QString& Text, const QString& Value);
  void Execute();

  QString FName;
  QString FValue;
  QString FText;
  QString FURL;  // taken when the thread is made: the thread may outlive the settings
};

// ---- Configuration and test hooks ---------------------------------------------------------

/// The endpoint URL ("https://" + StatHost + StatPath by default).
QString StatURL();
/// Replaces the endpoint URL (tests point it at a local server); an empty URL restores the
/// default.
void SetStatURL(const QString& url);
/// The certificate authorities (PEM) that a server's certificate must lead to, in place of
/// the system's (tests trust their own local server this way); empty restores the system's.
void SetStatCACertificates(const QByteArray& pem);
/// Replaces the source of the user id (by default the machine key of GetCryptKey); an empty
/// function restores it.
void SetStatUserIdSource(std::function<int32_t()> source);
/// Forgets the events sent today and the user id, as at the start of a run.
void ResetUsageStats();
/// Waits until no event thread is running; False when msecs passed first.
bool WaitForUsageStats(int msecs);
