#include "foundation/UsageStats.h"

#include <curl/curl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/Params.h"
#include "foundation/QIROUtils.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"

// No statistics server is run for this program yet: a reserved name that never resolves, so
// that every post fails quietly until the operator's host is put here.
const QString StatHost = QStringLiteral("statistics.qiro.invalid");

namespace {

constexpr auto ConnectTimeout = std::chrono::milliseconds(1000);
constexpr auto ReadTimeout = std::chrono::milliseconds(1000);
// No single post may keep its thread for longer than this, however slowly a server trickles.
constexpr long TotalTimeoutMs = 30000;

std::mutex g_configMutex;
QString g_url;
std::function<int32_t()> g_userIdSource;
QByteArray g_caCertificates;  // empty: the system's trusted authorities

// The user id: 0 until the first message of the run has been built.
std::atomic<int32_t> g_userId{0};

// Names posted, with the day of posting. GoogleAnalitics may be reached from the exception
// report of any thread, so the list is locked.
std::mutex g_sentMutex;
std::vector<std::pair<QString, int64_t>> g_sentToday;

std::mutex g_runMutex;
std::condition_variable g_runDone;
int g_running = 0;

int32_t UserIdFromSource() {
  std::function<int32_t()> source;
  {
    std::lock_guard<std::mutex> lock(g_configMutex);
    source = g_userIdSource;
  }
  return source ? source() : static_cast<int32_t>(GetCryptKey());
}

// Indented JSON with every character outside ASCII written as a \u escape (UTF-16 code units),
// so the text is plain ASCII whatever the server assumes.
QByteArray ToJsonText(const QJsonObject& object) {
  const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
  QByteArray out;
  out.reserve(text.size() + 16);
  for (QChar c : text) {
    if (c.unicode() < 0x80) {
      out += static_cast<char>(c.unicode());
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c.unicode());
      out += buf;
    }
  }
  return out;
}

void CurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

// CURL and CURLM are both plain void: one deleter each.
struct TEasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct TMultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct TListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

[[noreturn]] void PostFailed(const QString& why) {
  throw EQIROError(QStringLiteral("Statistics post failed: ") + why);
}

void PostTo(const QString& url, const QByteArray& body) {
  // The messages carry exception reports: they go encrypted to a server that proves its name,
  // or not at all.
  if (!url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
    PostFailed(QStringLiteral("the endpoint is no https address"));
  QByteArray caCertificates;
  {
    std::lock_guard<std::mutex> lock(g_configMutex);
    caCertificates = g_caCertificates;
  }
  CurlGlobalInit();
  std::unique_ptr<CURL, TEasyDeleter> curl(curl_easy_init());
  std::unique_ptr<CURLM, TMultiDeleter> multi(curl_multi_init());
  if (!curl || !multi) PostFailed(QStringLiteral("no HTTP client"));
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=UTF-8");
  // A longer body would otherwise wait for a "100 Continue" that few servers send.
  if (headers) headers = curl_slist_append(headers, "Expect:");
  std::unique_ptr<curl_slist, TListDeleter> headerList(headers);
  const QByteArray urlBytes = url.toUtf8();

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  // No redirect is followed: it could lead the report to plain http or to another host, and
  // nothing is posted twice. A moved endpoint counts as a failed post.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_blob caBlob{caCertificates.data(), static_cast<size_t>(caCertificates.size()), CURL_BLOB_COPY};
  if (!caCertificates.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &caBlob);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, TotalTimeoutMs);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &DiscardBody);
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

  if (curl_multi_add_handle(multi.get(), c) != CURLM_OK) PostFailed(QStringLiteral("no HTTP client"));
  // The read time-out: no byte sent or received for ReadTimeout ends the post. libcurl knows
  // only a total time-out and a per-second low-speed limit, so the transfer runs here in
  // short steps that watch its byte counts.
  using Clock = std::chrono::steady_clock;
  auto lastActivity = Clock::now();
  curl_off_t lastUp = 0, lastDown = 0;
  long lastHeader = 0, lastRedirects = 0;
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) PostFailed(QStringLiteral("HTTP client error"));
    if (running == 0) {
      int left = 0;
      CURLMsg* msg = curl_multi_info_read(multi.get(), &left);
      result = msg && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_OK;
      break;
    }
    curl_off_t up = 0, down = 0;
    long header = 0, redirects = 0;
    curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &up);
    curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_easy_getinfo(c, CURLINFO_HEADER_SIZE, &header);
    curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
    const auto now = Clock::now();
    if (up != lastUp || down != lastDown || header != lastHeader || redirects != lastRedirects) {
      lastUp = up, lastDown = down, lastHeader = header, lastRedirects = redirects;
      lastActivity = now;
    } else if (now - lastActivity > ReadTimeout) {
      curl_multi_remove_handle(multi.get(), c);
      PostFailed(QStringLiteral("time-out"));
    }
    curl_multi_poll(multi.get(), nullptr, 0, 20, nullptr);
  }
  curl_multi_remove_handle(multi.get(), c);
  if (result != CURLE_OK)
    PostFailed(QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result)));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) PostFailed(QStringLiteral("HTTP status %1").arg(status));
}

// The whole-day number of a date.
int64_t DayNumber(TDateTime v) { return static_cast<int64_t>(std::floor(v.Value)); }

}  // namespace

// ---- Messages ----------------------------------------------------------------------------

QByteArray StatInitMessage(int32_t idUser) {
  QJsonObject params;
  params.insert(QStringLiteral("iduser"), idUser);
  params.insert(QStringLiteral("computerhash"), idUser);
  QJsonObject message;
  message.insert(QStringLiteral("name"), QStringLiteral("init"));
  message.insert(QStringLiteral("params"), params);
  return ToJsonText(message);
}

QByteArray StatEventMessage(int32_t idUser, const QString& EventName, const QString& EventValue,
                            const QString& EventText) {
  QJsonObject params;
  params.insert(QStringLiteral("iduser"), idUser);
  params.insert(QStringLiteral("prog"), ProgramName);
  params.insert(QStringLiteral("progversion"), ProgramVersion);
  params.insert(QStringLiteral("eventname"), EventName);
  if (!EventValue.isEmpty()) params.insert(QStringLiteral("eventvalue"), EventValue);
  if (!EventText.isEmpty()) params.insert(QStringLiteral("eventtext"), EventText);
  QJsonObject message;
  message.insert(QStringLiteral("name"), QStringLiteral("event"));
  message.insert(QStringLiteral("params"), params);
  return ToJsonText(message);
}

// ---- Posting -----------------------------------------------------------------------------

QString StatURL() {
  std::lock_guard<std::mutex> lock(g_configMutex);
  return g_url.isEmpty() ? QStringLiteral("https://") + StatHost + StatPath : g_url;
}

void SetStatURL(const QString& url) {
  std::lock_guard<std::mutex> lock(g_configMutex);
  g_url = url;
}

void SetStatCACertificates(const QByteArray& pem) {
  std::lock_guard<std::mutex> lock(g_configMutex);
  g_caCertificates = pem;
}

void SetStatUserIdSource(std::function<int32_t()> source) {
  std::lock_guard<std::mutex> lock(g_configMutex);
  g_userIdSource = std::move(source);
}

void StatPost(const QString& AString) { PostTo(StatURL(), AString.toUtf8()); }

TAnaliticsThread::TAnaliticsThread(const QString& Name, const QString& Text, const QString& Value)
    : FName(Name), FValue(Value), FText(Text), FURL(StatURL()) {}

void TAnaliticsThread::Create(const QString& Name, const QString& Text, const QString& Value) {
  CurlGlobalInit();  // before any thread uses the client
  std::unique_ptr<TAnaliticsThread> self(new TAnaliticsThread(Name, Text, Value));
  {
    std::lock_guard<std::mutex> lock(g_runMutex);
    ++g_running;
  }
  try {
    std::thread([self = std::move(self)]() mutable {
      // One step below normal: statistics never compete with the user's work.
      const pid_t tid = ::gettid();
      errno = 0;
      const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
      if (errno == 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice + 1);
      self->Execute();
      self.reset();
      std::lock_guard<std::mutex> lock(g_runMutex);
      --g_running;
      g_runDone.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(g_runMutex);
    --g_running;  // no thread, no statistics
  }
}

void TAnaliticsThread::Execute() {
  try {
    if (g_userId.load() == 0) {
      const int32_t id = UserIdFromSource();
      g_userId.store(id);
      PostTo(FURL, StatInitMessage(id));
    }
    if (!FName.isEmpty()) PostTo(FURL, StatEventMessage(g_userId.load(), FName, FValue, FText));
  } catch (...) {
    // Statistics never disturb the user: a failed post is simply not repeated.
  }
}

void GoogleAnalitics(const QString& EventName, const QString& EventValue, const QString& EventText) {
  const int64_t today = DayNumber(Now());
  {
    std::lock_guard<std::mutex> lock(g_sentMutex);
    for (qsizetype i = static_cast<qsizetype>(g_sentToday.size()) - 1; i >= 0; --i) {
      if (g_sentToday[i].second != today)
        g_sentToday.erase(g_sentToday.begin() + i);
      else if (g_sentToday[i].first == EventName)
        return;
    }
    g_sentToday.emplace_back(EventName, today);
  }
  TAnaliticsThread::Create(EventName, EventText, EventValue);
}

void ResetUsageStats() {
  std::lock_guard<std::mutex> lock(g_sentMutex);
  g_sentToday.clear();
  g_userId.store(0);
}

bool WaitForUsageStats(int msecs) {
  std::unique_lock<std::mutex> lock(g_runMutex);
  return g_runDone.wait_for(lock, std::chrono::milliseconds(msecs), [] { return g_running == 0; });
}
