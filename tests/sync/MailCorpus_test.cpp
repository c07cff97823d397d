// What a user sees of the messages of tests/fixtures/mail_corpus, compared with the files
// recorded beside them: each message's subject, addresses, flags and tags, body text, files
// (name, size and a hash of the bytes) and thread links, after the parse, after a store and
// load (plain and with a data password) and after a run's copy into a second database.
//
// A change to any output fails the test and prints the difference; QIRO_UPDATE_RECORDED=1
// writes the files anew for a change made on purpose (see the README's Tests section).
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include "SyncFixture.h"
#include "mail/messages/MessageList.h"
#include "model/core/Attachments.h"

namespace {

QString MailCorpusFolder() {
  const QString root = qEnvironmentVariable("QIRO_SOURCE_DIR");
  return root.isEmpty()
             ? QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../fixtures/mail_corpus/"))
             : QDir(root).filePath(QStringLiteral("tests/fixtures/mail_corpus/"));
}

// Text as recorded: characters that do not show (controls, surrogates, the replacement
// character, a byte-order mark) as \u{XXXX}, so that a difference is visible in the file.
QString CorpusVisible(const QString& S) {
  QString out;
  for (QChar c : S) {
    const char16_t u = c.unicode();
    if ((u < 0x20 && u != '\n') || (u >= 0x7F && u < 0xA0) || c.isSurrogate() || u == 0xFFFD || u == 0xFEFF)
      out += QStringLiteral("\\u{%1}").arg(static_cast<int>(u), 4, 16, QLatin1Char('0'));
    else
      out += c;
  }
  return out;
}

class MailCorpus : public SyncTest {
 protected:
  struct TCorpusMessage {
    QString Name;
    QByteArray Source;
  };

  static QList<TCorpusMessage> ReadCorpus() {
    QList<TCorpusMessage> out;
    const QDir dir(MailCorpusFolder());
    for (const QString& file : dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
      QFile f(dir.filePath(file));
      EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
      out.append({file.chopped(4), f.readAll()});
    }
    return out;
  }

  /// What a user sees of a message; Stored adds its place in the threads (Names: the corpus
  /// names of the stored messages by id).
  static QString Describe(TMessage& M, bool Stored, const QHash<int64_t, QString>& Names) {
    QStringList lines;
    lines << QStringLiteral("subject: ") + CorpusVisible(M.Subject());
    lines << QStringLiteral("from: ") + CorpusVisible(M.FromFull());
    lines << QStringLiteral("to: ") + CorpusVisible(M.RecipientFull());
    lines << QStringLiteral("cc: ") + CorpusVisible(M.CC());
    lines << QStringLiteral("message id: ") + CorpusVisible(M.MessageID());
    lines << QStringLiteral("in reply to: ") + CorpusVisible(M.InReplyTo());
    lines << QStringLiteral("references: %1").arg(M.References().size()) +
                 (M.References().isEmpty() ? QString()
                                           : QStringLiteral(", first ") + M.References().first() +
                                                 QStringLiteral(", last ") + M.References().last());
    lines << QStringLiteral("thread: ") + CorpusVisible(M.ThreadID());
    lines << QStringLiteral("flagged %1, unread %2, status %3, tags: %4")
                 .arg(M.Flagged())
                 .arg(M.Unread())
                 .arg(static_cast<int>(M.Status()))
                 .arg(CorpusVisible(M.StoredTags()));
    if (Stored) {
      const int64_t parent = M.idParent();
      lines << QStringLiteral("parent: ") +
                   (parent == 0 ? QStringLiteral("none")
                    : parent < 0 ? QStringLiteral("not found")
                                 : Names.value(parent, QStringLiteral("another row")));
    }
    QString body = M.BodyText();
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines << QStringLiteral("body:");
    for (const QString& l : body.split(u'\n')) lines << QStringLiteral("  | ") + CorpusVisible(l);
    TAttachmentList& files = M.AttachmentsOfMessage(true);
    QStringList shown;
    // A forwarded message or a picture without a name gets a random one: recorded as such.
    static const QRegularExpression randomName(QStringLiteral("^[0-9A-F]{8}\\."));
    for (int i = 0; i < files.Count(); ++i) {
      const QByteArray& data = files[i]->DataStream();
      QString name = files[i]->FileName();
      name.replace(randomName, QStringLiteral("(8 random hex digits)."));
      shown << QStringLiteral("file: %1 | %2 bytes | sha256 %3")
                   .arg(CorpusVisible(name))
                   .arg(data.size())
                   .arg(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().left(16)));
    }
    shown.sort();
    lines << (shown.isEmpty() ? QStringList{QStringLiteral("files: none")} : shown);
    return lines.join(u'\n') + u'\n';
  }

  /// Stores the corpus in the inbox of a new account on side 1 (replies after the messages
  /// they answer), copies it by a run to side 2 and adds the view of each side to Out.
  void StoreAndCopy(const QList<TCorpusMessage>& Corpus, const QString& Mode, QMap<QString, QStringList>& Out) {
    const int32_t account = AddAccount(1, QStringLiteral("Work"));
    ASSERT_TRUE(Sync(sdBoth, siMail));
    const int32_t inbox =
        DB(1).ReadFieldAsInteger(QStringLiteral("select InboxFolder from MailAccountView where idAccount=%1").arg(account));
    for (const bool replies : {false, true})
      for (const TCorpusMessage& c : Corpus) {
        TMessageList l(&DB(1));
        TMessage* m = l.AddNew();
        m->SetidFolder(inbox);
        m->SetidAccount(account);
        m->SetSourceText(c.Source);
        if (m->InReplyTo().isEmpty() == replies) continue;
        if (const QString tags = m->HeaderValue(QStringLiteral("X-Corpus-Tags")).trimmed(); !tags.isEmpty())
          m->SetTags(tags);
        m->Store(false, true, true);
        Tick();
      }
    ASSERT_TRUE(Sync(sdBoth, siMail));
    for (const int side : {1, 2}) {
      TMessageList l(&DB(side));
      l.LoadAll();
      QHash<int64_t, QString> names;
      for (int i = 0; i < l.Count(); ++i) names[l[i]->idItem()] = l[i]->HeaderValue(QStringLiteral("X-Corpus")).trimmed();
      EXPECT_EQ(l.Count(), Corpus.size()) << "side " << side << ", " << Mode.toStdString();
      for (int i = 0; i < l.Count(); ++i)
        Out[names[l[i]->idItem()]] << QStringLiteral("[%1%2]\n").arg(side == 1 ? "stored and loaded" : "copied by a run", Mode) +
                                          Describe(*l[i], true, names);
    }
  }
};

}  // namespace

TEST_F(MailCorpus, WhatAUserSeesMatchesTheRecordedFiles) {
  const QList<TCorpusMessage> corpus = ReadCorpus();
  ASSERT_FALSE(corpus.isEmpty()) << MailCorpusFolder().toStdString();
  QMap<QString, QStringList> out;
  for (const TCorpusMessage& c : corpus) {
    TMessageList l(&DB(1));
    TMessage* m = l.AddNew();
    m->SetSourceText(c.Source);
    out[c.Name] << QStringLiteral("[parsed]\n") + Describe(*m, false, {});
  }
  StoreAndCopy(corpus, QString(), out);
  SetUp();  // fresh databases, both with a data password
  Protect(1, QStringLiteral("corpus password"));
  Protect(2, QStringLiteral("corpus password"));
  StoreAndCopy(corpus, QStringLiteral(", data password"), out);

  const bool update = qEnvironmentVariable("QIRO_UPDATE_RECORDED") == QLatin1String("1");
  int outputs = 0, differing = 0;
  for (const TCorpusMessage& c : corpus) {
    const QString actual = out[c.Name].join(u'\n');
    outputs += static_cast<int>(out[c.Name].size());
    const QString path = MailCorpusFolder() + c.Name + QStringLiteral(".expected");
    QFile f(path);
    if (update) {
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
      f.write(actual.toUtf8());
      continue;
    }
    const QString expected = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    if (expected == actual) continue;
    ++differing;
    // The difference as diff shows it, else both texts.
    const QString got = TempPath(c.Name + QStringLiteral(".actual"));
    QFile g(got);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(actual.toUtf8());
    g.close();
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-u"), path, got});
    diff.waitForFinished();
    const QByteArray shown = diff.readAllStandardOutput();
    ADD_FAILURE() << c.Name.toStdString() << ": the output differs from the recorded file "
                  << path.toStdString() << " (QIRO_UPDATE_RECORDED=1 writes it anew)\n"
                  << (shown.isEmpty() ? ("expected:\n" + expected + "\nactual:\n" + actual).toStdString()
                                      : shown.toStdString());
  }
  std::printf("mail corpus: %d messages, %d outputs recorded, %d differing%s\n", static_cast<int>(corpus.size()), outputs,
              differing, update ? " (files written anew)" : "");
}
