// Note tabs on real databases: the stored layout of texts and RTF, links inside the RTF,
// naming, the change rules that reach the note, and tabs loaded without their RTF.
#include <QBuffer>
#include <functional>

#include "NotesFixture.h"
#include "model/core/LinkLists.h"
#include "model/core/CompressedBlob.h"
#include "model/core/Links.h"

namespace {
class NoteTabsDB : public NotesDB, public ::testing::WithParamInterface<bool> {
 protected:
  TDB* Db() { return GetParam() ? Open(QByteArrayLiteral("data password")) : FDB; }
  // Stored bytes of a tab's columns, read past the cipher.
  struct Raw {
    int TextBytes = 0, Text2Bytes = 0;
    bool RtfNull = true;
    QByteArray Rtf;
    bool BackColorNull = true;
  };
  Raw RawTab(int64_t id) {
    auto raw = OpenTestDB(FFile);
    auto q = raw->PrepareReadSQL(QStringLiteral("select octet_length(Text),octet_length(Text2),FormatedText,BackColor "
                                                "from NoteTabs where idNoteTab=:P0"));
    q->Params(0).SetInt64(id);
    q->ExecQuery();
    Raw r;
    r.TextBytes = q->Field(0).AsInteger();
    r.Text2Bytes = q->Field(1).AsInteger();
    r.RtfNull = q->Field(2).IsNull();
    r.Rtf = q->Field(2).AsBlob();
    r.BackColorNull = q->Field(3).IsNull();
    q->Close();
    return r;
  }
};
INSTANTIATE_TEST_SUITE_P(Password, NoteTabsDB, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithDataPassword" : "Plain"; });

QByteArray Hyperlink(const QByteArray& Target) {
  return "{\\field{\\*\\fldinst HYPERLINK \"" + Target + "\"}}{\\fldrslt link}}";
}
}  // namespace

// A tab's row: the UTF-8 text split at byte 4000 even inside a character, the RTF as a
// compressed blob (raw when small), no background colour as NULL, per-user caret and order.
TEST_P(NoteTabsDB, RoundTripOfTheStoredLayout) {
  TDB* db = Db();
  const int32_t tree = AddTree(*db, 1, QStringLiteral("T"));
  TNoteList notes(db, false);
  TNote* note = notes.AddNew();
  note->SetidTree(tree);
  TNoteTab* big = note->Tabs().AddNew();
  const QString text = QString(3999, u'a') + QChar(0x20AC) + QString(998, u'b');  // the euro sign spans bytes 4000-4002
  big->SetText(text);
  big->FormatedText() = "{\\rtf1 " + QByteArray(5000, 'x') + "}";
  big->SetCarPos(17);
  TNoteTab* small = note->Tabs().AddNew();
  small->SetName(QStringLiteral("Small"));
  small->FormatedText() = QByteArray(200, 'y');
  small->SetBackColor(0x123456);
  TNoteTab* empty = note->Tabs().AddNew();
  notes.Store(false);

  const Raw rb = RawTab(big->idItem());
  EXPECT_EQ(rb.TextBytes, 4000);
  EXPECT_EQ(rb.Text2Bytes, 1000);
  EXPECT_TRUE(rb.BackColorNull);
  if (!GetParam()) {
    EXPECT_TRUE(rb.Rtf.startsWith("\x78\x9C"));
    EXPECT_EQ(RawTab(small->idItem()).Rtf, QByteArray(200, 'y'));
  }
  EXPECT_FALSE(RawTab(small->idItem()).BackColorNull);
  EXPECT_TRUE(RawTab(empty->idItem()).RtfNull);

  TNoteList again(Open(GetParam() ? QByteArrayLiteral("data password") : QByteArray()), false);
  again.LoadAll();
  again.LoadTabs(true, 0);
  ASSERT_EQ(again.Count(), 1);
  const TNoteTabList& tabs = again[0]->Tabs();
  ASSERT_EQ(tabs.Count(), 3);
  EXPECT_EQ(tabs[0]->Text(), text);
  EXPECT_EQ(tabs[0]->FormatedText(), "{\\rtf1 " + QByteArray(5000, 'x') + "}");
  EXPECT_EQ(tabs[0]->CarPos(), 17);
  EXPECT_EQ(tabs[0]->BackColor(), clNone);
  EXPECT_EQ(tabs[0]->Name(), QStringLiteral("Tab 1"));
  EXPECT_EQ(tabs[1]->Name(), QStringLiteral("Small"));
  EXPECT_EQ(tabs[1]->BackColor(), 0x123456);
  EXPECT_EQ(tabs[1]->Index(), 1);
  EXPECT_TRUE(tabs[2]->FormatedText().isEmpty());
  EXPECT_FALSE(tabs[0]->Modified());
}

// A "qiro://" hyperlink is stored as the id of a text link of the tab; the link row holds the
// decoded target, and loading writes the RTF form back.
TEST_P(NoteTabsDB, HyperlinksAreStoredAsLinkIds) {
  TDB* db = Db();
  const int32_t tree = AddTree(*db, 1, QStringLiteral("T"));
  TNoteList notes(db, false);
  TNote* note = notes.AddNew();
  note->SetidTree(tree);
  TNoteTab* tab = note->Tabs().AddNew();
  const QByteArray link = "qiro://D:\\\\Other%20Place\\\\x\\u1060 ?y.qiro/notes/42";
  tab->FormatedText() = "{\\rtf1 " + Hyperlink(link) + Hyperlink("https://example.com/") + "}";
  tab->SetName(QStringLiteral("with links"));
  const TDateTime changed = tab->LastChanged();
  notes.Store(false);
  EXPECT_EQ(tab->LastChanged(), changed);  // registering the links is no change of the tab
  // The tab keeps the full link in memory.
  EXPECT_TRUE(tab->FormatedText().contains(link));

  TNoteList again(Open(GetParam() ? QByteArrayLiteral("data password") : QByteArray()), false);
  again.LoadAll();
  again.LoadTabs(true, 0);
  TNoteTab* read = again[0]->Tabs()[0];
  ASSERT_EQ(read->Links().Count(), 1);
  EXPECT_EQ(read->Links()[0]->Link(), QStringLiteral("qiro://D:\\Other Place\\x") + QChar(1060) + QStringLiteral("y.qiro/notes/42"));
  EXPECT_EQ(read->FormatedText(), "{\\rtf1 " + Hyperlink("qiro://D:\\\\Other Place\\\\x\\u1060y.qiro/notes/42") +
                                      Hyperlink("https://example.com/") + "}");
  if (!GetParam()) {
    const QByteArray stored = DecompressField(RawTab(read->idItem()).Rtf);
    EXPECT_TRUE(stored.contains(Hyperlink(QByteArray::number(static_cast<qlonglong>(read->Links()[0]->idLink())))));
  }
}

// New tabs: the next number after the prefix, the note's masks, ordered last. A changed name,
// text or colour gives the note the tab's change time; a new text drops the RTF.
TEST_F(NotesDB, NewTabsAndChangesThatReachTheNote) {
  TNoteList notes(FDB, false);
  TNote* note = notes.AddNew();
  note->SetStatus(isPrivate);
  TNoteTabList& tabs = note->Tabs();
  tabs.AddNew();
  tabs.AddNew()->SetName(QStringLiteral("Tab 7"));
  tabs.AddNew()->SetName(QStringLiteral("Tab x"));
  TNoteTab* third = tabs.AddNew();
  EXPECT_EQ(third->Name(), QStringLiteral("Tab 8"));
  EXPECT_EQ(third->Access(), 0u);
  EXPECT_EQ(third->Index(), 3);

  int noteEvents = 0;
  notes.Events().OnBeforeChange = [&](TQIROItem* item) { noteEvents += item == note; };
  SetNowSource([] { return EncodeDateTime(2030, 1, 2, 3, 4, 5); });
  third->FormatedText() = "{\\rtf1 x}";
  third->SetCarPos(5);
  third->SetText(QStringLiteral("plain"));
  SetNowSource({});
  EXPECT_TRUE(third->FormatedText().isEmpty());
  EXPECT_EQ(third->CarPos(), -1);
  EXPECT_TRUE(third->UserDataModified());
  EXPECT_EQ(note->LastChanged(), EncodeDateTime(2030, 1, 2, 3, 4, 5));
  EXPECT_EQ(noteEvents, 1);
  // A public tab makes its note public.
  third->SetStatus(isPublic);
  EXPECT_EQ(note->Status(), isPublic);
  EXPECT_EQ(note->FullText().count(QStringLiteral("Tab 8:\r\nplain")), 1);
}

// A tab list read without RTF keeps the stored RTF when a tab is changed and stored; MaxSize
// leaves out tabs with a longer RTF but keeps tabs without one.
TEST_F(NotesDB, TabsLoadedWithoutTheirRtf) {
  const int32_t tree = AddTree(*FDB, 1, QStringLiteral("T"));
  TNoteList notes(FDB, false);
  TNote* note = notes.AddNew();
  note->SetidTree(tree);
  // A picture inside the RTF does not compress: the stored blob stays longer than the limit.
  QByteArray noise(150000, '\0');
  uint32_t x = 12345;
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  note->Tabs().AddNew()->FormatedText() = "{\\rtf1 " + noise + "}";
  note->Tabs().AddNew()->FormatedText() = "{\\rtf1 short}";
  note->Tabs().AddNew();
  notes.Store(false);

  TNoteList light(FDB, false);
  light.LoadAll();
  light.LoadTabs(false, 100000);
  TNoteTabList& tabs = light[0]->Tabs();
  ASSERT_EQ(tabs.Count(), 2);
  EXPECT_FALSE(tabs[0]->FormatedTextLoaded());
  tabs[0]->SetName(QStringLiteral("renamed"));
  tabs.Store(false);

  TNoteList full(FDB, false);
  full.LoadAll();
  full.LoadTabs(true, 0);
  ASSERT_EQ(full[0]->Tabs().Count(), 3);
  EXPECT_EQ(full[0]->Tabs()[1]->Name(), QStringLiteral("renamed"));
  EXPECT_EQ(full[0]->Tabs()[1]->FormatedText(), QByteArray("{\\rtf1 short}"));
}

// A stored, unchanged tab gives its RTF back and reads it again on the next use; a changed
// tab, or one never stored, keeps it (nothing could read it back).
TEST_F(NotesDB, ReleasedRtfIsReadAgain) {
  TNoteList notes(FDB, false);
  TNote* note = notes.AddNew();
  TNoteTab* unstored = note->Tabs().AddNew();
  unstored->FormatedText() = "{\\rtf1 new}";
  unstored->ReleaseFormatedText();
  EXPECT_EQ(unstored->FormatedText(), QByteArray("{\\rtf1 new}"));
  notes.Store(false);

  TNoteList read(FDB, false);
  read.LoadAll();
  read.LoadTabs(true, 0);
  TNoteTab* tab = read[0]->Tabs()[0];
  tab->ReleaseFormatedText();
  EXPECT_FALSE(tab->FormatedTextLoaded());
  EXPECT_EQ(tab->FormatedText(), QByteArray("{\\rtf1 new}"));
  tab->FormatedText() = "{\\rtf1 edited}";
  tab->SetName(QStringLiteral("edited"));
  tab->ReleaseFormatedText();
  EXPECT_EQ(tab->FormatedText(), QByteArray("{\\rtf1 edited}"));
}

// The tab stream: masks, texts, RTF, caret, colours and anchors, without the id.
TEST_F(NotesDB, TabStreamRoundTrip) {
  TNoteList notes(FDB, false);
  TNote* note = notes.AddNew();
  TNoteTab* tab = note->Tabs().AddNew();
  tab->SetName(QStringLiteral("N"));
  tab->SetText(QStringLiteral("T"));
  tab->FormatedText() = "{\\rtf1 R}";
  tab->SetColor(5);
  tab->Anchors().AddNew()->SetName(QStringLiteral("anchor"));
  QBuffer buf;
  buf.open(QIODevice::ReadWrite);
  tab->StoreToStream(buf);
  buf.seek(0);
  TNoteTab* copy = note->Tabs().AddNew();
  copy->LoadFromStream(buf);
  EXPECT_NE(copy->idItem(), tab->idItem());
  EXPECT_EQ(copy->Name(), QStringLiteral("N"));
  EXPECT_EQ(copy->Text(), QStringLiteral("T"));
  EXPECT_EQ(copy->FormatedText(), QByteArray("{\\rtf1 R}"));
  EXPECT_EQ(copy->Color(), 5);
  EXPECT_EQ(copy->BackColor(), clNone);
  ASSERT_EQ(copy->Anchors().Count(), 1);
  EXPECT_EQ(copy->Anchors()[0]->Name(), QStringLiteral("anchor"));
  EXPECT_EQ(copy->Anchors()[0]->idParent, copy->idItem());
  EXPECT_EQ(buf.pos(), buf.size());
}

// Many notes read their tabs in one pass: each note gets its own tabs in their order, tabs of
// notes outside the list are not taken.
TEST_F(NotesDB, TabsOfManyNotes) {
  const int32_t tree = AddTree(*FDB, 1, QStringLiteral("T"));
  const int32_t otherTree = AddTree(*FDB, 1, QStringLiteral("O"));
  TNoteList notes(FDB, false);
  for (int i = 0; i < 130; ++i) {
    TNote* n = notes.AddNew();
    n->SetidTree(i < 120 ? tree : otherTree);
    n->SetTitle(QString::number(i));
    for (int t = 0; t < 2; ++t) n->Tabs().AddNew()->SetText(QStringLiteral("%1.%2").arg(i).arg(t));
  }
  notes.Store(false);
  TNoteList read(FDB, false);
  read.LoadTree(tree);
  ASSERT_EQ(read.Count(), 120);
  read.LoadTabs(false, 0);
  for (int i = 0; i < read.Count(); ++i) {
    const TNoteTabList& tabs = read[i]->Tabs();
    ASSERT_EQ(tabs.Count(), 2);
    EXPECT_EQ(tabs[0]->Text(), read[i]->Title() + QStringLiteral(".0"));
    EXPECT_EQ(tabs[1]->Text(), read[i]->Title() + QStringLiteral(".1"));
    EXPECT_FALSE(tabs[1]->FormatedTextLoaded());
  }
}

// The links inside the RTFs of many notes' tabs, read together, each come back into the RTF
// of their own tab.
TEST_P(NoteTabsDB, LinksOfManyTabs) {
  TDB* db = Db();
  const int32_t tree = AddTree(*db, 1, QStringLiteral("T"));
  TNoteList notes(db, false);
  auto target = [](int i) { return "qiro://x.qiro/notes/" + QByteArray::number(i); };
  for (int i = 0; i < 120; ++i) {
    TNote* n = notes.AddNew();
    n->SetidTree(tree);
    n->Tabs().AddNew()->FormatedText() = "{\\rtf1 " + Hyperlink("https://example.com/") + "}";
    TNoteTab* linked = n->Tabs().AddNew();
    linked->FormatedText() = "{\\rtf1 " + Hyperlink(target(i)) + Hyperlink(target(1000 + i)) + "}";
    linked->SetName(QStringLiteral("linked"));
  }
  notes.Store(false);
  TNoteList read(Open(GetParam() ? QByteArrayLiteral("data password") : QByteArray()), false);
  read.LoadAll();
  read.LoadTabs(true, 0);
  ASSERT_EQ(read.Count(), 120);
  for (int i = 0; i < read.Count(); ++i) {
    const int k = static_cast<int>(notes.IndexOfItem(read[i]->idItem()));
    ASSERT_EQ(read[i]->Tabs().Count(), 2);
    EXPECT_EQ(read[i]->Tabs()[0]->FormatedText(), "{\\rtf1 " + Hyperlink("https://example.com/") + "}");
    EXPECT_EQ(read[i]->Tabs()[1]->FormatedText(),
              "{\\rtf1 " + Hyperlink(target(k)) + Hyperlink(target(1000 + k)) + "}");
    EXPECT_EQ(read[i]->Tabs()[1]->Links().Count(), 2);
  }
  // One note on its own reads its tabs' links the same way.
  TNote* one = read[7];
  one->LoadTabs(true);
  const int k = static_cast<int>(notes.IndexOfItem(one->idItem()));
  ASSERT_EQ(one->Tabs().Count(), 2);
  EXPECT_EQ(one->Tabs()[1]->FormatedText(), "{\\rtf1 " + Hyperlink(target(k)) + Hyperlink(target(1000 + k)) + "}");
}

// A tab that goes changes its note, whether deleted alone or in a batch (as the
// synchronization deletes tabs); an id that is not in the list changes nothing.
TEST_F(NotesDB, DeletedTabsChangeTheirNote) {
  TNoteList notes(FDB, false);
  TNote* note = notes.AddNew();
  for (int i = 0; i < 4; ++i) note->Tabs().AddNew();
  notes.Store(false);
  TNoteTabList& tabs = note->Tabs();
  struct Step {
    TDateTime Now;
    std::function<void()> Delete;
    bool Changes;
  };
  const int64_t first = tabs[0]->idItem(), second = tabs[1]->idItem(), third = tabs[2]->idItem();
  const Step steps[] = {
      {EncodeDateTime(2030, 1, 1), [&] { tabs.DeleteItem(first, false, false); }, true},
      {EncodeDateTime(2030, 1, 2), [&] { tabs.DeleteItems(QStringLiteral("%1,%2").arg(second).arg(third), true, false); }, true},
      {EncodeDateTime(2030, 1, 3), [&] { tabs.DeleteItems(QStringLiteral("%1").arg(first), false, false); }, false},
  };
  TDateTime last = note->LastChanged();
  for (const Step& s : steps) {
    SetNowSource([t = s.Now] { return t; });
    s.Delete();
    SetNowSource({});
    EXPECT_EQ(note->LastChanged(), s.Changes ? s.Now : last);
    last = note->LastChanged();
  }
  EXPECT_EQ(tabs.Count(), 1);
}

// A link whose folder names start with "u" and digits, or with "uc" and a digit, reads back as
// it was stored, through any number of stores and loads: the backslash before them is a
// path separator, not the start of an RTF escape.
TEST_P(NoteTabsDB, LinksWithBackslashUAreStoredUnchanged) {
  TDB* db = Db();
  const int32_t tree = AddTree(*db, 1, QStringLiteral("T"));
  TNoteList notes(db, false);
  TNote* note = notes.AddNew();
  note->SetidTree(tree);
  const QString links[] = {QStringLiteral("qiro://C:\\Users\\u1234\\a.qiro/notes/1"),
                           QStringLiteral("qiro://C:\\Data\\uc1b\\a.qiro/notes/2")};
  TNoteTab* tab = note->Tabs().AddNew();
  QByteArray rtf = "{\\rtf1 ";
  for (const QString& l : links) rtf += Hyperlink(l.toLatin1().replace("\\", "\\\\"));
  tab->FormatedText() = rtf + "}";
  tab->SetName(QStringLiteral("paths"));
  notes.Store(false);

  const QByteArray password = GetParam() ? QByteArrayLiteral("data password") : QByteArray();
  for (int round = 0; round < 2; ++round) {
    TNoteList again(Open(password), false);
    again.LoadAll();
    again.LoadTabs(true, 0);
    TNoteTab* read = again[0]->Tabs()[0];
    ASSERT_EQ(read->Links().Count(), 2);
    EXPECT_EQ(read->Links()[0]->Link(), links[0]) << round;
    EXPECT_EQ(read->Links()[1]->Link(), links[1]) << round;
    EXPECT_EQ(read->FormatedText(), rtf + "}") << round;
    read->SetName(QStringLiteral("paths %1").arg(round));
    again.Store(false);
  }
}

// A light read (notes, then their tabs, as a synchronization reads them) gives the notes and
// tabs of a full read: the same ones in the same order with the same order positions, for a
// few notes (read note by note) and for many (one pass). A position without a user row reads as
// 0 and such a tab goes first, as the engine orders a NULL; trashed rows stay out.
TEST_F(NotesDB, LightReadGivesTheRowsAndOrderOfAFullRead) {
  const int32_t tree = AddTree(*FDB, 1, QStringLiteral("T"));
  for (const int count : {3, 130}) {
    SCOPED_TRACE(count);
    FDB->ExecWriteSQL(1, QStringLiteral("delete from Notes"), false);
    TNoteList made(FDB, false);
    std::vector<TNote*> note;  // in the order made (a store puts the list in sibling order)
    for (int i = 0; i < count; ++i) {
      TNote* n = made.AddNew();
      n->SetidTree(tree);
      n->SetTitle(QStringLiteral("n%1").arg(i));
      n->SetIndex(count - i);  // the reverse of the rows' order
      for (int j = 0; j < (i == 1 ? 5 : 1); ++j) n->Tabs().AddNew();
      note.push_back(n);
    }
    made.Store(false);
    const auto id = [&](int Note, int Tab) { return note[Note]->Tabs()[Tab]->idItem(); };
    // The second note's tabs at positions 3, 1, none, 2 and 0; one trashed note, one trashed
    // tab; one note without a user row.
    FDB->ExecWriteSQL(1, QStringLiteral("delete from NoteTabUserData where idNoteTab in (select idNoteTab from NoteTabs where idNote=%1)")
                             .arg(note[1]->idItem()),
                      false);
    const std::pair<int, int> tabIndexes[] = {{0, 3}, {1, 1}, {3, 2}, {4, 0}};
    for (const auto& [tab, index] : tabIndexes)
      FDB->ExecWriteSQL(1, QStringLiteral("insert into NoteTabUserDataView (idNoteTab,TabIndex) values(%1,%2)").arg(id(1, tab)).arg(index),
                        false);
    FDB->ExecWriteSQL(1, QStringLiteral("delete from NoteUserData where idNote=%1").arg(note[2]->idItem()), false);
    FDB->ExecWriteSQL(1, QStringLiteral("update NoteTabs set Status=1 where idNoteTab=%1").arg(id(2, 0)), false);
    FDB->ExecWriteSQL(1, QStringLiteral("update Notes set Status=1 where idNote=%1").arg(note[0]->idItem()), false);

    TNoteList full(FDB, false), light(FDB, false);
    full.LoadAll();
    full.LoadTabs(false, 0);
    light.LoadLight();
    light.LoadTabs(false, 0, true);
    ASSERT_EQ(light.Count(), full.Count());
    ASSERT_EQ(light.Count(), count - 1);
    for (int i = 0; i < full.Count(); ++i) {
      EXPECT_EQ(light[i]->idItem(), full[i]->idItem()) << i;
      EXPECT_EQ(light[i]->Index(), full[i]->Index()) << i;
      EXPECT_TRUE(light[i]->Light());
      ASSERT_EQ(light[i]->Tabs().Count(), full[i]->Tabs().Count()) << i;
      for (int j = 0; j < full[i]->Tabs().Count(); ++j) {
        EXPECT_EQ(light[i]->Tabs()[j]->idItem(), full[i]->Tabs()[j]->idItem()) << i << "/" << j;
        EXPECT_EQ(light[i]->Tabs()[j]->Index(), full[i]->Tabs()[j]->Index()) << i << "/" << j;
      }
    }
    const TNote* second = light.FindItem(note[1]->idItem());
    ASSERT_TRUE(second);
    const std::vector<int64_t> expected = {id(1, 2), id(1, 4), id(1, 1), id(1, 3), id(1, 0)};
    std::vector<int64_t> got;
    for (int j = 0; j < second->Tabs().Count(); ++j) got.push_back(second->Tabs().Get(j)->idItem());
    EXPECT_EQ(got, expected);
    ASSERT_TRUE(light.FindItem(note[2]->idItem()));
    EXPECT_EQ(light.FindItem(note[2]->idItem())->Index(), 0);
    EXPECT_EQ(light.FindItem(note[2]->idItem())->Tabs().Count(), 0);
  }
}
