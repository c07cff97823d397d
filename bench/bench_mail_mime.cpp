// bench-deps: qiro_mail qiro_testsupport
// Message attachments: parsing and saving the MIME form of a message with one large file
// (10 and 20 MB), storing it (the file into an attachment row, the source stripped), and
// rebuilding the whole message; then many small messages with a file each, stored, loaded
// with their attachments and rebuilt; last the body of a hostile message with thousands of
// empty multipart parts (the time must grow with the part count, not with its square).
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "database/Data.h"
#include "database/UserRights.h"
#include "mail/MimeMessage.h"
#include "mail/messages/MessageList.h"
#include "model/core/Attachments.h"
#include "support/TestSupport.h"

namespace {
using Clock = std::chrono::steady_clock;
double Secs(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Builds a message of two parts, a short text and a base64 file. The file bytes come from a
// xorshift generator seeded with i, so they repeat from run to run and differ between messages. A
// state of 0 would stay 0, which only i = 1831433054 would cause.
QByteArray Source(int i, qsizetype FileSize) {
  QByteArray data(FileSize, Qt::Uninitialized);
  uint32_t x = 2463534242u + static_cast<uint32_t>(i);
  for (qsizetype k = 0; k < FileSize; ++k) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    data[k] = static_cast<char>(x);
  }
  QByteArray s = "From: a@example.com\r\nTo: b@example.com\r\nSubject: file " + QByteArray::number(i) +
                 "\r\nMessage-ID: <f" + QByteArray::number(i) +
                 "@example.com>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                 "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe file is attached.\r\n"
                 "--b\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
                 "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"data.bin\"\r\n\r\n";
  const QByteArray b64 = data.toBase64();
  // Each 76 characters of base64 become 78 bytes with the line end. The 16 spare bytes cover the
  // rounding and the 7 bytes of the closing boundary line: 2048 file bytes give 2732 characters,
  // 2803 + 16 reserved and 2811 used.
  s.reserve(s.size() + b64.size() * 78 / 76 + 16);
  for (qsizetype p = 0; p < b64.size(); p += 76) s.append(b64.constData() + p, std::min<qsizetype>(76, b64.size() - p)).append("\r\n");
  s += "--b--\r\n";
  return s;
}

// Parts empty multipart parts (no boundary of their own) before one text/enriched part: the
// body search looks into every multipart part.
QByteArray HostileSource(int Parts) {
  QByteArray s = "Subject: levels\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
  // The parts are all separated by the outer boundary, so they are siblings and not nested. Each
  // adds 38 bytes, so 2000 parts come to about 76 KB and the source grows in step with the count.
  for (int i = 0; i < Parts; ++i) s += "--b\r\nContent-Type: multipart/mixed\r\n\r\n";
  return s + "--b\r\nContent-Type: text/enriched\r\n\r\nthe body\r\n--b--\r\n";
}

// Opens a fresh copy of the template with full rights for the caller and adds one account, 4711,
// and one folder, 134217729, which is (8 << 24) | 1. The messages below use these same two ids.
// Dir must outlive the returned database, whose file lies in it.
std::unique_ptr<TDB> NewDB(QTemporaryDir& Dir, const char* Name) {
  auto db = OpenTestDB(CopyTemplateDatabase(Dir.filePath(QString::fromLatin1(Name))));
  db->Rights() = TUserRights{-1, -1, true, false, false, false};
  db->ExecWriteSQL(1, QStringLiteral("insert into MailAccountView (idAccount,LastChanged,Name) values(4711,current_timestamp,'A')"), false);
  db->ExecWriteSQL(1, QStringLiteral("insert into MailFolderView (idFolder,idParent,idAccount,LastChanged,Name) values(%1,0,4711,current_timestamp,'F')").arg((8 << 24) | 1), false);
  return db;
}
}  // namespace

int main(int argc, char** argv) {
  // An argument that is not a number gives 0; the section of small messages then runs on an empty
  // list.
  const int n = argc > 1 ? std::atoi(argv[1]) : 20000;
  QTemporaryDir dir;
  for (const int mb : {10, 20}) {
    // The shift turns MB into bytes: 10 << 20 is 10,485,760 file bytes, which base64 and line ends
    // grow to about 14.3 million bytes of source.
    const QByteArray source = Source(0, qsizetype(mb) << 20);
    std::printf("one message, %d MB file (%lld bytes of source)\n", mb, static_cast<long long>(source.size()));
    TRawByteStringList lines;
    auto t0 = Clock::now();
    lines.SetText(source);
    auto t1 = Clock::now();
    TMimeMessage msg;
    msg.Load(lines.Lines());
    // Part 0 is the text and part 1 the file. The decoded bytes are kept as the reference for the
    // attachment loaded from the database further down.
    const QByteArray file = msg.Parts[1].DecodedBody();
    auto t2 = Clock::now();
    const QByteArray saved = msg.SaveToBytes();
    auto t3 = Clock::now();
    std::printf("  split into lines:               %8.3f s\n", Secs(t0, t1));
    std::printf("  parse + decode the file:        %8.3f s\n", Secs(t1, t2));
    std::printf("  save unchanged:                 %8.3f s (%s)\n", Secs(t2, t3), saved == lines.Text() ? "same bytes" : "DIFFERENT");

    // Each size gets its own database, because LoadAll reads every message: in a shared one the 20
    // MB round would also load the 10 MB message, and again[0] could be the wrong one.
    auto db = NewDB(dir, mb == 10 ? "a.qiro" : "b.qiro");
    TMessageList list(db.get());
    TMessage* m = list.AddNew();
    m->SetidFolder((8 << 24) | 1);
    m->SetidAccount(4711);
    auto t4 = Clock::now();
    // Setting the source counts towards the store time here, unlike in the run of small messages,
    // where the sources are set before the clock starts.
    m->SetSourceText(source);
    m->Store(false, true, true);
    auto t5 = Clock::now();
    // A second list makes the rebuild work on what the database returned, not on the objects just
    // stored.
    TMessageList again(db.get());
    again.LoadAll();
    again.LoadAttachments();
    auto t6 = Clock::now();
    const QByteArray full = again[0]->SourceFull();
    auto t7 = Clock::now();
    std::printf("  store (file to row, strip):     %8.3f s\n", Secs(t4, t5));
    std::printf("  load with attachments:          %8.3f s\n", Secs(t5, t6));
    std::printf("  rebuild the whole message:      %8.3f s (%lld bytes, file %s)\n", Secs(t6, t7),
                static_cast<long long>(full.size()),
                again[0]->Attachments()[0]->DataStream() == file ? "same" : "DIFFERENT");
  }

  std::printf("messages with a 2 KB file: %d\n", n);
  auto db = NewDB(dir, "c.qiro");
  TMessageList list(db.get());
  for (int i = 0; i < n; ++i) {
    TMessage* m = list.AddNew();
    m->SetidFolder((8 << 24) | 1);
    m->SetidAccount(4711);
    // The index as seed gives every message its own subject, message id and file content.
    m->SetSourceText(Source(i, 2048));
  }
  auto t0 = Clock::now();
  list.Store(false);
  auto t1 = Clock::now();
  TMessageList again(db.get());
  again.LoadAll();
  again.LoadAttachments();
  auto t2 = Clock::now();
  qsizetype total = 0;
  // Adding up the sizes uses every rebuilt source, and the printed total shows that the files came
  // back: it must exceed the 2 KB per message of raw file data.
  for (int i = 0; i < again.Count(); ++i) total += again[i]->SourceFull().size();
  auto t3 = Clock::now();
  std::printf("  store (files to rows, strip):   %8.3f s\n", Secs(t0, t1));
  std::printf("  load all with attachments:      %8.3f s\n", Secs(t1, t2));
  std::printf("  rebuild every message:          %8.3f s (%lld bytes)\n", Secs(t2, t3), static_cast<long long>(total));

  std::printf("body of a message of empty multipart parts\n");
  // Zero marks the first round, which has no smaller one to compare with. The part count doubles
  // each time, so a ratio near 2 means linear growth and one near 4 means quadratic growth.
  double previous = 0;
  for (const int parts : {2000, 4000, 8000, 16000}) {
    TMessage* m = list.AddNew();
    const QByteArray source = HostileSource(parts);
    m->SetSourceText(source);
    // The clock starts after the source is set, so only the search for the body is measured. These
    // messages are added to the list but never stored.
    auto h0 = Clock::now();
    const QString body = m->BodyText();
    const double secs = Secs(h0, Clock::now());
    std::printf("  %5d parts (%6lld bytes): %8.4f s, %s", parts, static_cast<long long>(source.size()), secs,
                body == QStringLiteral("the body") ? "right body" : "WRONG BODY");
    if (previous > 0) std::printf(", %.1f x the half", secs / previous);
    std::printf("\n");
    previous = secs;
  }
  return 0;
}
