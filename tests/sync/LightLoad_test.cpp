// Light loads of the kinds read by the positions of their load columns: the select names only
// the columns that are not content, and the statement's column map answers the others as
// null. Each kind's light items must equal those its reader makes of the select with a literal
// null in place of each content column, on a plain and on an encrypted database.
#include <QBuffer>

#include "SyncFixture.h"
#include "foundation/Random.h"
#include "mail/folders/MailFolders.h"
#include "mail/messages/MessageList.h"

namespace {

/// Everything a light item shows of its row, its own stream included.
QString Describe(TQIROItem& Item) {
  QByteArray stream;
  {
    QBuffer b(&stream);
    b.open(QIODevice::WriteOnly);
    Item.StoreToStream(b);
  }
  QStringList out{QString::number(Item.idItem()),
                  QString::number(Item.idParent()),
                  QString::number(Item.Created().Value, 'g', 17),
                  QString::number(Item.LastChanged().Value, 'g', 17),
                  QString::number(Item.Access()),
                  QString::number(Item.WriteAccess()),
                  QString::number(Item.idEditor()),
                  QString::number(Item.Index()),
                  Item.Subject(),
                  Item.StoredTags(),
                  QString::number(Item.Light()),
                  QString::fromLatin1(stream.toHex())};
  if (auto* c = dynamic_cast<TContact*>(&Item))
    out << QString::number(c->idAccount()) << QString::number(c->AvaColor()) << QString::number(c->HasPicture());
  if (auto* m = dynamic_cast<TMessage*>(&Item))
    out << QString::number(m->idFolder()) << QString::number(m->idAccount()) << QString::number(m->Unread());
  if (auto* e = dynamic_cast<TPassEntry*>(&Item)) out << QString::number(e->IconIndex());
  return out.join(u'|');
}

/// The list read as a light load read it with the literal nulls.
void LoadThroughNulls(TQIROItemList& List) {
  QString condition;
  if (!List.SelectStr().isEmpty()) condition = QStringLiteral(" where ") + List.SelectStr();
  if (!List.KindSQL().OrderBy.isEmpty()) condition += QStringLiteral(" order by ") + List.KindSQL().OrderBy;
  TSQLRef q = List.DB()->ExecReadSQL(
      QStringLiteral("select %1 from %2%3").arg(List.LightFields(), List.LoadTable(), condition));
  List.LoadFromQuery(*q);
  List.MarkLight();
}

}  // namespace

TEST_F(SyncTest, LightLoadsReadWhatTheSelectWithNullsReads) {
  struct TKind {
    const char* Name;
    std::function<std::unique_ptr<TQIROItemList>(TDB*)> Make;
    bool HasContent;
  };
  const std::vector<TKind> kinds{
      {"contacts", [](TDB* db) { return std::make_unique<TContactList>(db, false); }, true},
      {"contacts without private ones",
       [](TDB* db) {
         auto l = std::make_unique<TContactList>(db, false);
         l->SetLoadPrivate(false);
         return l;
       },
       true},
      {"groups", [](TDB* db) { return std::make_unique<TContactList>(db, true); }, true},
      {"password entries", [](TDB* db) { return std::make_unique<TPassEntryList>(db); }, true},
      {"password groups", [](TDB* db) { return std::make_unique<TPassGroupList>(db); }, false},
      {"messages", [](TDB* db) { return std::make_unique<TMessageList>(db); }, true},
      {"mail folders", [](TDB* db) { return std::make_unique<TMailFolderList>(db, nullptr); }, false},
  };
  EveryKind::Fill(DB(1), 1, [this] { Tick(); });
  // A contact without read access, which a list without private rows leaves out.
  const int64_t hidden = AddContact(1, QStringLiteral("Hidden"), QStringLiteral("Row"));
  DB(1).ExecWriteSQL(1, QStringLiteral("update Contacts set ReadAccess=0 where idContact=:P0"), hidden, false);
  for (const bool encrypted : {false, true}) {
    if (encrypted) Protect(1, QStringLiteral("light secret"));
    for (const TKind& kind : kinds) {
      SCOPED_TRACE(testing::Message() << kind.Name << (encrypted ? " (encrypted)" : ""));
      auto mapped = kind.Make(&DB(1));
      auto nulls = kind.Make(&DB(1));
      EXPECT_EQ(!mapped->LightColumns().Map.empty(), kind.HasContent);
      // A group draws its colour when it is made: both loads draw the same ones.
      SysRandSeed = 1;
      mapped->LoadLight();
      SysRandSeed = 1;
      LoadThroughNulls(*nulls);
      ASSERT_GT(nulls->Count(), 0);
      ASSERT_EQ(mapped->Count(), nulls->Count());
      for (int i = 0; i < nulls->Count(); ++i) {
        EXPECT_EQ(mapped->Get(i)->Light(), kind.HasContent);
        EXPECT_EQ(Describe(*mapped->Get(i)), Describe(*nulls->Get(i))) << i;
      }
      // Read whole afterwards, both give the same items too.
      std::vector<TQIROItem*> a, b;
      for (int i = 0; i < nulls->Count(); ++i) {
        a.push_back(mapped->Get(i));
        b.push_back(nulls->Get(i));
      }
      SysRandSeed = 1;
      TQIROItemList::LoadContent(a);
      SysRandSeed = 1;
      TQIROItemList::LoadContent(b);
      for (int i = 0; i < nulls->Count(); ++i) EXPECT_EQ(Describe(*a[i]), Describe(*b[i])) << i;
    }
  }
}
