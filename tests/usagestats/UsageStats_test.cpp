// Usage statistics against a server on the loopback interface: the messages, the request, the
// time-outs, redirects, and the once-a-day rule.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <ostream>

#include "LoopbackServer.h"
#include "foundation/UsageStats.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsecsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

QJsonObject Parse(const QByteArray& json) {
  QJsonParseError error;
  QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
  return doc.object();
}

TEST(StatMessages, StartMessage) {
  const QJsonObject m = Parse(StatInitMessage(123456));
  EXPECT_EQ(m.keys(), (QStringList{"name", "params"}));
  EXPECT_EQ(m["name"].toString(), "init");
  const QJsonObject p = m["params"].toObject();
  EXPECT_EQ(p.keys(), (QStringList{"computerhash", "iduser"}));
  EXPECT_TRUE(p["iduser"].isDouble());
  EXPECT_EQ(p["iduser"].toInteger(), 123456);
  EXPECT_EQ(p["computerhash"].toInteger(), 123456);
  // A serial number with its top bit set is a negative 32-bit id.
  EXPECT_EQ(Parse(StatInitMessage(-2))["params"].toObject()["iduser"].toInteger(), -2);
}

TEST(StatMessages, EventMessageLeavesOutEmptyValueAndText) {
  struct Case {
    QString Value, Text;
    QStringList Keys;
  } cases[] = {
      {"", "", {"eventname", "iduser", "prog", "progversion"}},
      {"42", "", {"eventname", "eventvalue", "iduser", "prog", "progversion"}},
      {"", "report", {"eventname", "eventtext", "iduser", "prog", "progversion"}},
      {"42", "report", {"eventname", "eventtext", "eventvalue", "iduser", "prog", "progversion"}},
  };
  for (const Case& c : cases) {
    const QJsonObject m = Parse(StatEventMessage(7, "Sync", c.Value, c.Text));
    EXPECT_EQ(m["name"].toString(), "event");
    const QJsonObject p = m["params"].toObject();
    EXPECT_EQ(p.keys(), c.Keys) << c.Value.toStdString() << "/" << c.Text.toStdString();
    EXPECT_EQ(p["iduser"].toInteger(), 7);
    EXPECT_EQ(p["prog"].toString(), "QIROSync");
    EXPECT_EQ(p["progversion"].toString(), "12.0");
    EXPECT_EQ(p["eventname"].toString(), "Sync");
    EXPECT_EQ(p["eventvalue"].toString(), c.Value);
    EXPECT_EQ(p["eventtext"].toString(), c.Text);
  }
}

// The text is ASCII: other characters are \u escapes, which read back as the original text.
TEST(StatMessages, NonAsciiIsEscaped) {
  const QString text = QStringLiteral("Fehler: Größe \"zu\" groß\r\n\U0001F600 Ω");
  const QByteArray json = StatEventMessage(1, "Error", "", text);
  for (char c : json) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << json.toStdString();
  EXPECT_TRUE(json.contains("Gr\\u00f6\\u00dfe")) << json.toStdString();
  EXPECT_TRUE(json.contains("\\ud83d\\ude00")) << json.toStdString();
  EXPECT_TRUE(json.contains("\n    \"params\"")) << "indented: " << json.toStdString();
  EXPECT_EQ(Parse(json)["params"].toObject()["eventtext"].toString(), text);
}

// The local servers are trusted through their own certificate; every other check stays on.
class StatPostTest : public ::testing::Test {
 protected:
  void SetUp() override { SetStatCACertificates(TLoopbackServer::CertificatePem()); }
  void TearDown() override {
    SetStatURL(QString());
    SetStatCACertificates({});
  }
};

TEST_F(StatPostTest, DefaultEndpointIsHttpsUnderTheApiPath) {
  EXPECT_EQ(StatURL(), "https://" + StatHost + "/api/1.0/");
}

// One POST of the UTF-8 text with the JSON content type.
TEST_F(StatPostTest, PostsTheTextAsUtf8Json) {
  TLoopbackServer server;
  SetStatURL(server.URL("/api/1.0/"));
  const QString body = QStringLiteral("{\"name\": \"Größe\"}");
  StatPost(body);
  ASSERT_EQ(server.Requests().size(), 1u);
  const THttpRequest r = server.Requests()[0];
  EXPECT_EQ(r.Method, "POST");
  EXPECT_EQ(r.Path, "/api/1.0/");
  EXPECT_EQ(r.Headers.value("content-type"), "application/json; charset=UTF-8");
  EXPECT_EQ(r.Body, body.toUtf8());
}

// A long text (an error event with a report of over a megabyte) goes at once, without waiting for a
// "100 Continue" that the server never sends.
TEST_F(StatPostTest, LongTextIsSentWithoutDelay) {
  TLoopbackServer server;
  SetStatURL(server.URL("/api/1.0/"));
  const QByteArray body = StatEventMessage(1, "Error", "", QString(1200000, u'x'));
  const auto start = Clock::now();
  StatPost(QString::fromUtf8(body));
  // Waiting for the "100 Continue" would run into the one-second read time-out and fail the post.
  EXPECT_LT(MsecsSince(start), 5000);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_FALSE(server.Requests()[0].Headers.contains("expect"));
  EXPECT_EQ(server.Requests()[0].Body, body);
}

// No redirect is followed: not to plain http, not to another https address, and the POST is
// never sent twice. The post counts as failed.
TEST_F(StatPostTest, RedirectsAreNotFollowed) {
  for (bool tlsTarget : {true, false})
    for (int status : {301, 302, 303, 307, 308}) {
      TLoopbackServer target(nullptr, tlsTarget);
      TLoopbackServer server([&](const THttpRequest&) {
        return TLoopbackServer::Response(status, "Moved", "Location: " + target.URL("/api/1.0/new") + "\r\n");
      });
      SetStatURL(server.URL("/api/1.0/"));
      EXPECT_THROW(StatPost("{\"a\": 1}"), EQIROError) << status;
      EXPECT_EQ(server.Requests().size(), 1u) << status;
      EXPECT_TRUE(target.Requests().empty()) << status << (tlsTarget ? " https" : " http");
    }
}

// Only https carries the messages: a plain http endpoint gets nothing, and neither does a
// server whose certificate leads to no trusted authority.
TEST_F(StatPostTest, PlainHttpAndUntrustedServersGetNothing) {
  TLoopbackServer plain(nullptr, false);
  SetStatURL(plain.URL("/api/1.0/"));
  EXPECT_THROW(StatPost("{}"), EQIROError);
  EXPECT_TRUE(plain.Requests().empty());

  TLoopbackServer untrusted;
  SetStatURL(untrusted.URL("/api/1.0/"));
  SetStatCACertificates({});  // the system's authorities, which never signed the test's certificate
  EXPECT_THROW(StatPost("{}"), EQIROError);
  EXPECT_TRUE(untrusted.Requests().empty());
}

TEST_F(StatPostTest, FailuresThrow) {
  TLoopbackServer server([](const THttpRequest&) { return TLoopbackServer::Response(500, "Internal Server Error"); });
  SetStatURL(server.URL("/api/1.0/"));
  EXPECT_THROW(StatPost("{}"), EQIROError);
  SetStatURL("https://127.0.0.1:" + QString::number(ClosedPort()) + "/api/1.0/");
  EXPECT_THROW(StatPost("{}"), EQIROError);
  SetStatURL("file:///etc/passwd");  // only web addresses are posted to
  EXPECT_THROW(StatPost("{}"), EQIROError);
}

// A server that takes the request and never answers holds the post for the read time-out.
TEST_F(StatPostTest, SilentServerTimesOutAfterASecond) {
  TLoopbackServer server([](const THttpRequest&) { return QByteArray(); });
  SetStatURL(server.URL("/api/1.0/"));
  const auto start = Clock::now();
  EXPECT_THROW(StatPost("{}"), EQIROError);
  const int64_t took = MsecsSince(start);
  EXPECT_GE(took, 950);
  EXPECT_LT(took, 10000);  // a guard against hanging, generous for a loaded machine
  EXPECT_EQ(server.Requests().size(), 1u);
}

// ---- Events --------------------------------------------------------------------------------

class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetStatCACertificates(TLoopbackServer::CertificatePem());
    ResetUsageStats();
    SetStatUserIdSource([] { return 4711; });
    SetNowSource([this] { return FNow; });
  }
  void TearDown() override {
    EXPECT_TRUE(WaitForUsageStats(10000));
    ResetUsageStats();
    SetStatUserIdSource(nullptr);
    SetStatURL(QString());
    SetStatCACertificates({});
    SetNowSource(nullptr);
  }
  // Posts an event and waits until its thread has ended.
  void Post(const QString& name, const QString& value = QString(), const QString& text = QString()) {
    GoogleAnalitics(name, value, text);
    ASSERT_TRUE(WaitForUsageStats(10000));
  }
  static QStringList Names(TLoopbackServer& server) {
    QStringList names;
    for (const THttpRequest& r : server.Requests()) {
      const QJsonObject m = Parse(r.Body);
      names << (m["name"].toString() == "event" ? m["params"].toObject()["eventname"].toString()
                                                 : m["name"].toString());
    }
    return names;
  }
  TDateTime FNow = EncodeDateTime(2025, 6, 15, 10, 0);
};

// The start message comes once, before the first event; each name is posted once a day and
// again on the next day; names are counted separately.
TEST_F(EventsTest, EachNameOnceADay) {
  TLoopbackServer server;
  SetStatURL(server.URL("/api/1.0/"));
  Post("Sync");
  FNow = EncodeDateTime(2025, 6, 15, 23, 59, 59);
  Post("Sync");
  Post("Error", "", "report text");
  Post("Error", "", "another report");
  FNow = EncodeDateTime(2025, 6, 16, 0, 0, 1);
  Post("Sync", "3");
  Post("sync");  // names compare exactly
  EXPECT_EQ(Names(server), (QStringList{"init", "Sync", "Error", "Sync", "sync"}));

  const auto requests = server.Requests();
  EXPECT_EQ(Parse(requests[0].Body)["params"].toObject()["iduser"].toInteger(), 4711);
  const QJsonObject error = Parse(requests[2].Body)["params"].toObject();
  EXPECT_EQ(error["eventtext"].toString(), "report text");
  EXPECT_FALSE(error.contains("eventvalue"));
  EXPECT_EQ(Parse(requests[3].Body)["params"].toObject()["eventvalue"].toString(), "3");
  for (const THttpRequest& r : requests) EXPECT_EQ(r.Path, "/api/1.0/");
}

// A machine whose key reads as 0 never gets a user id: each event is preceded by a start
// message.
TEST_F(EventsTest, ZeroUserIdSendsAStartMessageEveryTime) {
  SetStatUserIdSource([] { return 0; });
  TLoopbackServer server;
  SetStatURL(server.URL("/api/1.0/"));
  Post("Sync");
  Post("Error");
  EXPECT_EQ(Names(server), (QStringList{"init", "Sync", "init", "Error"}));
}

// A silent or missing endpoint costs the caller nothing, and the name still counts as sent.
TEST_F(EventsTest, UnreachableEndpointIsIgnored) {
  TLoopbackServer silent([](const THttpRequest&) { return QByteArray(); });
  SetStatURL(silent.URL("/api/1.0/"));
  auto start = Clock::now();
  GoogleAnalitics("Sync", "", "");
  EXPECT_LT(MsecsSince(start), 900);  // well below the time-out the post itself waits for
  ASSERT_TRUE(WaitForUsageStats(5000));
  EXPECT_EQ(silent.Requests().size(), 1u);  // the start message timed out; the event was not sent after it

  SetStatURL("http://127.0.0.1:" + QString::number(ClosedPort()) + "/api/1.0/");
  start = Clock::now();
  GoogleAnalitics("Error", "", "text");
  EXPECT_LT(MsecsSince(start), 900);
  ASSERT_TRUE(WaitForUsageStats(5000));

  TLoopbackServer server;
  SetStatURL(server.URL("/api/1.0/"));
  Post("Sync");
  Post("Error");
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
