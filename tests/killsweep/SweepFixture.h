#pragma once
// Two databases filled with records of every kind, the settings that make the program run them
// both ways, and their content as text: what the sweeps that stop the program at points of a
// run share.
#include <QDir>
#include <QFile>

#include "mail/messages/MessageList.h"
#include "model/core/ItemTypes.h"
#include "sync/EveryKind.h"
#include "sync/SyncFixture.h"

class SweepTest : public SyncTest {
 protected:
  /// Records of every kind on a side: Contacts contacts and a group, notes with two tabs (one
  /// with an attachment), tasks and a series, to-dos with an attachment, password entries and a
  /// group, a mail account with messages, some with attachments.
  void Fill(int Side, int Contacts, int Others) {
    const QString s = QString::number(Side);
    WithContacts(Side, [&](TContactList& l) {
      for (int i = 0; i < Contacts; ++i) {
        TContact* c = l.AddNew();
        c->SetFieldByID(cfFirstName, QStringLiteral("First%1-%2").arg(s).arg(i));
        c->SetFieldByID(cfLastName, QStringLiteral("Last %1").arg(i % 97));
        c->SetFieldByID(cfCompany, QStringLiteral("Company %1").arg(i % 13));
      }
    });
    WithContacts(Side, [&](TContactList& l) { l.AddNew()->SetFieldByID(cfFirstName, "Group " + s); }, true);
    const int32_t tree = AddTree(Side, "Tree " + s);
    {
      TNoteList l(&DB(Side), false);
      for (int i = 0; i < Others; ++i) {
        TNote* n = l.AddNew();
        n->SetTitle(QStringLiteral("Note %1-%2").arg(s).arg(i));
        n->SetidTree(tree);
        for (const char* name : {"One", "Two"}) {
          TNoteTab* t = n->Tabs().AddNew();
          t->SetName(QString::fromLatin1(name));
          t->SetText(QStringLiteral("text %1 of note %2 ").arg(QString::fromLatin1(name)).arg(i).repeated(20));
        }
      }
      l.Store(false);
      Attach(Side, l[0]->idItem(), "note.txt", QByteArray("note attachment ") + s.toUtf8());
    }
    WithTasks(Side, [&](TTaskList& l) {
      for (int i = 0; i < Others; ++i) {
        TTask* t = l.AddNew();
        t->SetTitle(QStringLiteral("Task %1-%2").arg(s).arg(i));
        t->SetStartTime(FNow + i);
        t->SetEndTime(FNow + i + 1.0 / 24);
      }
    });
    AddSeries(Side, "Series " + s, FNow + 1, 10);
    const int32_t list = AddList(Side, "List " + s);
    WithToDos(Side, [&](TToDoList& l) {
      for (int i = 0; i < Others; ++i) {
        TToDo* t = l.AddNew();
        t->SetTitle(QStringLiteral("To-do %1-%2").arg(s).arg(i));
        t->SetidList(list);
      }
    });
    {
      TToDoList l(&DB(Side));
      l.LoadAll();
      Attach(Side, l[0]->idItem(), "todo.bin", QByteArray(3000, char('a' + Side)));
    }
    {
      TPassEntryList l(&DB(Side));
      for (int i = 0; i < Others; ++i) {
        TPassEntry* e = l.AddNew();
        e->SetFieldByID(pfTitle, QStringLiteral("Entry %1-%2").arg(s).arg(i));
        e->SetFieldByID(pfPassword, QStringLiteral("secret %1").arg(i));
      }
      l.Store(false);
      TPassGroupList g(&DB(Side));
      g.AddNew();
      g.Store(false);
    }
    const int32_t account = AddAccount(Side, "Account" + s, "me" + s + "@example.com");
    const int32_t inbox = DB(Side).ReadFieldAsInteger(
        QStringLiteral("select first 1 idFolder from MailFolders where idAccount=%1 order by idFolder").arg(account));
    TMessageList l(&DB(Side));
    for (int i = 0; i < Others; ++i) {
      TMessage* m = l.AddNew();
      m->SetidFolder(inbox);
      m->SetidAccount(account);
      QByteArray source = QStringLiteral("From: Ann <ann@a.example>\r\nSubject: Message %1-%2\r\nMessage-ID: <%1-%2@a.example>\r\n"
                                         "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n")
                              .arg(s)
                              .arg(i)
                              .toUtf8();
      if (i % 10 == 0)
        source += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                  "Content-Type: text/plain\r\n\r\nbody\r\n--b\r\nContent-Type: application/octet-stream\r\n"
                  "Content-Disposition: attachment; filename=\"a.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                  QByteArray(2000, 'x').toBase64() + "\r\n--b--\r\n";
      else
        source += "\r\nbody of message " + QByteArray::number(i) + "\r\n";
      m->SetSourceText(source);
      m->Store(false, true, true);
    }
  }

  /// Writes the settings of the program's folder under Config: a two-way run with deletions on
  /// the two files, of every kind unless Items names some.
  static void WriteSettings(const QString& Config, const QString& File1, const QString& File2,
                            int Items = siContacts | siNotes | siTasks | siToDos | siMail | siPassEntries) {
    const QString folder = Config + QStringLiteral("/QIRO Synchronizer");
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/QIRO Synchronizer.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("[Options]\nLanguageFile=English.lng\nDBType1=0\nDBType2=0\nLocDBFile1=%1\n"
                           "LocDBFile2=%2\nAllowDelete=1\nSyncItems=%3\n")
                .arg(File1, File2)
                .arg(Items)
                .toUtf8());
  }

  /// The rows of two database files (EveryKind::Dump); without ids and change times unless
  /// WithIds: copies and pairs made by another run get other ones.
  static QStringList Dump(const QString& File1, const QString& File2, bool WithIds = false) {
    QStringList out;
    for (const QString& file : {File1, File2}) out += EveryKind::Dump(*OpenTestDB(file), WithIds);
    return out;
  }
};
