// The notes family: note trees, notes, tabs with their anchors, note icons, sticky windows and
// note attachments, each scenario run twice (the second run must change nothing).
#include "sync/SyncNotes.h"

#include <QtEndian>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes allocated and not freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "SyncFixture.h"
#include "foundation/QIROUtils.h"
#include "model/core/Attachments.h"
#include "model/core/LinkLists.h"
#include "model/notes/NoteIcons.h"
#include "model/notes/Notes.h"
#include "model/notes/StickyNotes.h"
#include "model/notes/TreeInfo.h"

namespace {

/// An uncompressed Windows bitmap of W x H pixels (24 or 32 bits), each pixel Color(x, y) as
/// 0xRRGGBB: the same picture in two byte forms.
QByteArray Bitmap(int W, int H, int Bits, const std::function<uint32_t(int, int)>& Color) {
  const int row = ((W * Bits / 8) + 3) & ~3;
  QByteArray b(54 + row * H, '\0');
  auto put32 = [&](int at, uint32_t v) { qToLittleEndian(v, b.data() + at); };
  auto put16 = [&](int at, uint16_t v) { qToLittleEndian(v, b.data() + at); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(W));
  put32(22, static_cast<uint32_t>(H));
  put16(26, 1);
  put16(28, static_cast<uint16_t>(Bits));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint32_t c = Color(x, H - 1 - y);  // rows bottom-up
      char* p = b.data() + 54 + y * row + x * Bits / 8;
      p[0] = static_cast<char>(c & 0xFF);
      p[1] = static_cast<char>((c >> 8) & 0xFF);
      p[2] = static_cast<char>((c >> 16) & 0xFF);
      if (Bits == 32) p[3] = static_cast<char>(0xFF);
    }
  return b;
}

/// The bytes the program holds on its heap now.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

uint32_t Checker(int x, int y) { return (x + y) % 2 ? 0xFF0000 : 0x00FF00; }
uint32_t Stripes(int x, int) { return x % 2 ? 0x0000FF : 0xFFFFFF; }

class SyncNotesTest : public SyncTest {
 protected:
  bool SyncNotes(uint8_t Direction, bool AllowDelete = true) { return Sync(Direction, siNotes, AllowDelete); }

  void TrashNote(int Side, const QString& Title) {
    TNoteList l(&DB(Side), false);
    l.LoadAll();
    for (int i = l.Count() - 1; i >= 0; --i)
      if (l[i]->Title() == Title) l.DeleteItems(QString::number(l[i]->idItem()), true, false);
    Tick();
  }
  int32_t AddIcon(int Side, const QByteArray& Picture, int32_t Index = 0) {
    TNoteIconList l(&DB(Side));
    TNoteIcon* i = l.AddNew();
    i->SetIcon(Picture);
    i->SetIndex(Index);
    const int32_t id = i->idNoteIcon();
    l.Store(false);
    Tick();
    return id;
  }

  /// Every live note as "tree|title|parent title|icon|mask" followed by its tabs in order as
  /// " name=text@index", sorted.
  QStringList Notes(int Side) {
    TNoteTreeInfoList trees(&DB(Side));
    trees.Load();
    TNoteList l(&DB(Side), false);
    l.LoadAll();
    l.LoadTabs(true, 0);
    QStringList out;
    for (int i = 0; i < l.Count(); ++i) {
      TNote* n = l[i];
      const TTreeInfo* t = trees.FindItem(n->idTree());
      const TNote* p = l.FindItem(n->idParent());
      QString s = QStringLiteral("%1|%2|%3|%4|%5")
                      .arg(t ? t->Name() : QStringLiteral("?"), n->Title(), p ? p->Title() : QString())
                      .arg(n->IconIndex())
                      .arg(n->Access());
      for (int j = 0; j < n->Tabs().Count(); ++j)
        s += QStringLiteral(" %1=%2@%3").arg(n->Tabs()[j]->Name(), n->Tabs()[j]->Text()).arg(n->Tabs()[j]->Index());
      out << s;
    }
    out.sort();
    return out;
  }
  QStringList Trees(int Side) {
    TNoteTreeInfoList l(&DB(Side));
    l.Load();
    QStringList out;
    for (int i = 0; i < l.Count(); ++i) out << l[i]->Name();
    out.sort();
    return out;
  }
  int TrashedNotes(int Side) {
    return DB(Side).ReadFieldAsInteger(QStringLiteral("select count(*) from NoteEditView where Status=1"));
  }
  /// The user icons (ids 100 and above): their pictures' keys, sorted.
  std::vector<uint32_t> Icons(int Side) {
    TNoteIconList l(&DB(Side));
    l.LoadAll();
    std::vector<uint32_t> out;
    for (int i = 0; i < l.Count(); ++i)
      if (l[i]->idNoteIcon() >= 100) out.push_back(GetBitmapHash(l[i]->Icon()));
    std::sort(out.begin(), out.end());
    return out;
  }

  struct TNotesState {
    QStringList Notes[3], Trees[3];
    std::vector<uint32_t> Icons[3];
    int Pairs[3] = {};
    bool operator==(const TNotesState& o) const {
      for (int s : {1, 2})
        if (Notes[s] != o.Notes[s] || Trees[s] != o.Trees[s] || Icons[s] != o.Icons[s] || Pairs[s] != o.Pairs[s])
          return false;
      return true;
    }
  };
  TNotesState State() {
    TNotesState s;
    for (int side : {1, 2}) {
      s.Notes[side] = Notes(side);
      s.Trees[side] = Trees(side);
      s.Icons[side] = Icons(side);
      s.Pairs[side] = PairRows(side);
    }
    return s;
  }
  /// A second run in the same direction changes nothing.
  void ExpectStable(uint8_t Direction = sdBoth, bool AllowDelete = true) {
    const TNotesState before = State();
    ASSERT_TRUE(SyncNotes(Direction, AllowDelete));
    EXPECT_EQ(State().Notes[1], before.Notes[1]);
    EXPECT_EQ(State().Notes[2], before.Notes[2]);
    const TNotesState after = State();
    EXPECT_EQ(after.Trees[1], before.Trees[1]);
    EXPECT_EQ(after.Trees[2], before.Trees[2]);
    EXPECT_EQ(after.Icons[1], before.Icons[1]);
    EXPECT_EQ(after.Icons[2], before.Icons[2]);
    EXPECT_EQ(after.Pairs[1], before.Pairs[1]);
    EXPECT_EQ(after.Pairs[2], before.Pairs[2]);
  }
  QString DefaultTree(int Side) {
    TNoteTreeInfoList l(&DB(Side));
    l.Load();
    return l.FindItem(GetDefaultNoteTree(DB(Side), 0, false))->Name();
  }
};

}  // namespace

// New trees, notes (with their place under a parent) and tabs go both ways.
TEST_F(SyncNotesTest, NewTreesNotesAndTabsAreCopiedBothWays) {
  const int32_t work = AddTree(1, "Work");
  const int64_t plan = AddNote(1, "Plan", work, 0, {"Main=alpha", "Second=beta"});
  AddNote(1, "Step", work, plan, {"Main=gamma"});
  AddNote(2, "Idea", AddTree(2, "Home"));
  ASSERT_TRUE(SyncNotes(sdBoth));

  EXPECT_EQ(Trees(1), Trees(2));
  EXPECT_TRUE(Trees(1).contains("Work") && Trees(1).contains("Home"));
  const QStringList n = Notes(1);
  EXPECT_EQ(Notes(2), n);
  EXPECT_TRUE(n.contains("Work|Step|Plan|0|18446744073709551615 Main=gamma@0")) << n.join('\n').toStdString();
  EXPECT_TRUE(n.contains("Work|Plan||0|18446744073709551615 Main=alpha@0 Second=beta@1")) << n.join('\n').toStdString();
  EXPECT_TRUE(n.contains("Home|Idea||0|18446744073709551615 Main=text@0")) << n.join('\n').toStdString();
  ExpectStable();
}

// A change on one side is carried to the other; when both changed, the later one wins; a
// one-way run answers any change with the source's record.
TEST_F(SyncNotesTest, ChangesFollowTheLastChangedRule) {
  AddNote(1, "Plan", 0, 0, {"Main=alpha"});
  AddNote(1, "List", 0, 0, {"Main=one"});
  ASSERT_TRUE(SyncNotes(sdBoth));

  ChangeNote(2, "Plan", [](TNote& n) { n.SetTitle("Plan B"); });
  ChangeNote(1, "List", [](TNote& n) { n.Tabs()[0]->SetText("two"); });
  ASSERT_TRUE(SyncNotes(sdBoth));
  EXPECT_EQ(Notes(1), Notes(2));
  EXPECT_TRUE(Notes(1).join('\n').contains("Plan B|"));
  EXPECT_TRUE(Notes(2).join('\n').contains("Main=two@0"));

  // Both changed: the later change (the second side's here) wins.
  ChangeNote(1, "Plan B", [](TNote& n) { n.Tabs()[0]->SetText("first"); });
  ChangeNote(2, "Plan B", [](TNote& n) { n.Tabs()[0]->SetText("second"); });
  ASSERT_TRUE(SyncNotes(sdBoth));
  EXPECT_EQ(Notes(1), Notes(2));
  EXPECT_TRUE(Notes(1).join('\n').contains("Main=second@0"));

  // One way: the target's later change is overwritten by the source.
  ChangeNote(1, "List", [](TNote& n) { n.Tabs()[0]->SetText("source"); });
  ChangeNote(2, "List", [](TNote& n) { n.Tabs()[0]->SetText("target"); });
  ASSERT_TRUE(SyncNotes(sdToSecond));
  EXPECT_EQ(Notes(1), Notes(2));
  EXPECT_TRUE(Notes(2).join('\n').contains("Main=source@0"));
  ExpectStable(sdToSecond);
}

// A note trashed on one side goes to the other's trash with AllowDelete; without it the other
// keeps it and it is not copied back. A deleted tab is erased on the other side.
TEST_F(SyncNotesTest, DeletionsAreCarriedOverOnlyWithAllowDelete) {
  for (bool allow : {true, false}) {
    SCOPED_TRACE(allow);
    SetUp();
    AddNote(1, "Plan", 0, 0, {"Main=alpha", "Extra=x"});
    AddNote(1, "Keep");
    ASSERT_TRUE(SyncNotes(sdBoth));
    TrashNote(1, "Plan");
    ChangeNote(2, "Keep", [](TNote& n) { n.Tabs().DeleteItem(n.Tabs()[0], false, false); });
    ASSERT_TRUE(SyncNotes(sdBoth, allow));
    EXPECT_EQ(TrashedNotes(2), allow ? 1 : 0);
    EXPECT_EQ(Notes(2).join('\n').contains("|Plan|"), !allow);
    EXPECT_FALSE(Notes(1).join('\n').contains("|Plan|"));
    // The tab deleted on the second side.
    EXPECT_EQ(Notes(1).join('\n').contains("|Keep||0|18446744073709551615 Main=text@0"), !allow);
    ExpectStable(sdBoth, allow);
  }
}

// A note trashed with its children goes to the other side's trash with them, whose notes the
// run did not compare (read light): each keeps the path of its ancestors' titles, as on the
// side where it was trashed.
TEST_F(SyncNotesTest, NotesTrashedWithTheirParentKeepTheirPathsOnTheOtherSide) {
  const int64_t plan = AddNote(1, "Plan");
  const int64_t step = AddNote(1, "Step", 0, plan);
  AddNote(1, "Detail", 0, step);
  AddNote(1, "Keep");
  ASSERT_TRUE(SyncNotes(sdBoth));
  TrashNote(1, "Plan");
  ASSERT_TRUE(SyncNotes(sdBoth));
  auto trashed = [&](int Side) {
    QStringList out;
    TSQLRef q = DB(Side).ExecReadSQL(QStringLiteral("select Title,Path from NoteEditView where Status=1 order by Title"));
    for (; !q->Eof(); q->Next()) out << q->Field(0).AsString() + u'=' + q->Field(1).AsString();
    return out;
  };
  EXPECT_EQ(trashed(1).size(), 3);
  EXPECT_EQ(trashed(2), trashed(1));
  EXPECT_TRUE(trashed(2).join(u' ').contains(QStringLiteral("Detail=")));
  ExpectStable();
}

// Records made on both sides alike pair instead of doubling; a new pair whose times differ
// takes the later one. Notes of the same title in trees that are not paired stay apart.
TEST_F(SyncNotesTest, EqualUnpairedRecordsArePaired) {
  AddNote(1, "Plan", AddTree(1, "Work"), 0, {"Main=older"});
  const int32_t work2 = AddTree(2, "Work");
  AddNote(2, "Plan", work2, 0, {"Main=newer"});
  AddNote(2, "Plan", AddTree(2, "Home"), 0, {"Main=home"});
  ASSERT_TRUE(SyncNotes(sdBoth));
  const QStringList n = Notes(1);
  EXPECT_EQ(Notes(2), n);
  EXPECT_EQ(Trees(1), Trees(2));
  EXPECT_EQ(n.filter("Work|Plan|").size(), 1);
  EXPECT_TRUE(n.contains("Work|Plan||0|18446744073709551615 Main=newer@0")) << n.join('\n').toStdString();
  EXPECT_TRUE(n.contains("Home|Plan||0|18446744073709551615 Main=home@0")) << n.join('\n').toStdString();
  ExpectStable();
}

// Icons pair by their pixels whatever their ids and byte forms, empty ones by id; a note's
// icon is translated through the icon pairs: none (-1) stays, an unpaired one becomes 0.
TEST_F(SyncNotesTest, IconsPairByPictureAndNotesFollowThem) {
  // The rows of the built-in images, as every database made by the program has them.
  for (int side : {1, 2})
    for (int i = 0; i <= 72; ++i)
      DB(side).ExecWriteSQL(1, QStringLiteral("insert into NoteIcons (idNoteIcon,LastChanged) values(:P0,'1.1.1')"), i,
                            false);
  const int32_t same1 = AddIcon(1, Bitmap(4, 4, 32, Checker));
  const int32_t same2 = AddIcon(2, Bitmap(4, 4, 24, Checker));
  const int32_t only1 = AddIcon(1, Bitmap(4, 4, 32, Stripes));
  ASSERT_NE(same1, same2);
  const auto setIcon = [&](const QString& Title, int32_t Icon) {
    AddNote(1, Title);
    ChangeNote(1, Title, [&](TNote& n) { n.SetIconIndex(Icon); });
  };
  setIcon("same", same1);
  setIcon("only", only1);
  setIcon("none", -1);
  setIcon("builtin", 5);
  setIcon("lost", 4242);
  ASSERT_TRUE(SyncNotes(sdBoth));

  EXPECT_EQ(Icons(1), Icons(2));
  EXPECT_EQ(Icons(2).size(), 2u);
  TNoteList l(&DB(2), false);
  l.LoadAll();
  TNoteIconList icons(&DB(2));
  icons.LoadAll();
  std::map<QString, int32_t> got;
  for (int i = 0; i < l.Count(); ++i) got[l[i]->Title()] = l[i]->IconIndex();
  EXPECT_EQ(got["same"], same2);
  ASSERT_NE(icons.FindIcon(got["only"]), nullptr);
  EXPECT_EQ(GetBitmapHash(icons.FindIcon(got["only"])->Icon()), GetBitmapHash(Bitmap(4, 4, 32, Stripes)));
  EXPECT_EQ(got["none"], -1);
  EXPECT_EQ(got["builtin"], 5);
  EXPECT_EQ(got["lost"], 0);
  ExpectStable();
}

// The picture key: one picture in two byte forms gives one key, another picture another key,
// and no picture 0.
TEST(GetBitmapHash, KeysPicturesByTheirPixels) {
  EXPECT_EQ(GetBitmapHash(Bitmap(3, 5, 24, Checker)), GetBitmapHash(Bitmap(3, 5, 32, Checker)));
  EXPECT_NE(GetBitmapHash(Bitmap(3, 5, 24, Checker)), GetBitmapHash(Bitmap(3, 5, 24, Stripes)));
  EXPECT_NE(GetBitmapHash(Bitmap(3, 5, 24, Checker)), 0u);
  EXPECT_EQ(GetBitmapHash(QByteArray()), 0u);
  EXPECT_EQ(GetBitmapHash(QByteArray("BM broken")), 0u);
}

// A tab added on the second side goes first among its partner note's tabs on the first side,
// and that note's tabs are numbered anew.
TEST_F(SyncNotesTest, ATabNewOnTheSecondSideGoesFirst) {
  AddNote(1, "Plan", 0, 0, {"A=a", "B=b"});
  ASSERT_TRUE(SyncNotes(sdBoth));
  ChangeNote(2, "Plan", [](TNote& n) {
    TNoteTab* t = n.Tabs().AddNew();
    t->SetName("C");
    t->SetText("c");
  });
  ASSERT_TRUE(SyncNotes(sdBoth));
  EXPECT_EQ(Notes(1), QStringList{DefaultTree(1) + "|Plan||0|18446744073709551615 C=c@0 A=a@1 B=b@2"});
  EXPECT_EQ(Notes(2), QStringList{DefaultTree(2) + "|Plan||0|18446744073709551615 A=a@0 B=b@1 C=c@2"});
  ExpectStable();
}

// The tabs that a new first tab moves down were read light (not compared): their order is
// written with everything else of their rows kept as it was, the caret position of their
// per-user row above all, which is written with the order.
TEST_F(SyncNotesTest, TabsMovedDownByANewFirstTabKeepTheirRows) {
  AddNote(1, "Plan", 0, 0, {"A=a", "B=b"});
  ChangeNote(1, "Plan", [](TNote& n) {
    for (int i = 0; i < 2; ++i) {
      TNoteTab* t = n.Tabs()[i];
      t->SetColor(0x102030 + i);
      t->SetBackColor(0x405060 + i);
      t->SetResizedImages(QStringLiteral("img%1").arg(i));
      t->SetCarPos(7 + i);
    }
  });
  ASSERT_TRUE(SyncNotes(sdBoth));
  // The whole stored row of each tab of the first side but its order.
  auto rows = [&] {
    QStringList out;
    TSQLRef q = DB(1).ExecReadSQL(QStringLiteral(
        "select Name,Text,Text2,FormatedText,Color,BackColor,ResizedImages,CarPos,LastChanged,ReadAccess,WriteAccess,"
        "idEditor,idNote,TabIndex from NoteTabFullView where Name in ('A','B') order by Name"));
    for (; !q->Eof(); q->Next()) {
      QStringList f;
      for (int i = 0; i < 13; ++i) f << (q->Field(i).IsNull() ? QStringLiteral("null") : q->Field(i).AsString());
      out << f.join(u'|') + QStringLiteral(" @%1").arg(q->Field(13).AsInteger());
    }
    return out;
  };
  const QStringList before = rows();
  ASSERT_EQ(before.size(), 2);
  ChangeNote(2, "Plan", [](TNote& n) {
    TNoteTab* t = n.Tabs().AddNew();
    t->SetName("C");
    t->SetText("c");
  });
  ASSERT_TRUE(SyncNotes(sdBoth));
  QStringList expected = before;
  expected[0].replace(" @0", " @1");
  expected[1].replace(" @1", " @2");
  EXPECT_EQ(rows(), expected);
  EXPECT_EQ(Notes(1), QStringList{DefaultTree(1) + "|Plan||0|18446744073709551615 C=c@0 A=a@1 B=b@2"});
  ExpectStable();
}

// A tab new on the first side goes after the tabs of the partner note, which were not compared
// (read light): after their order positions as the target's per-user rows hold them.
TEST_F(SyncNotesTest, ATabNewOnTheFirstSideGoesAfterTheTargetsOrder) {
  AddNote(1, "Solo", 0, 0, {"X=x"});
  AddNote(1, "Pair", 0, 0, {"A=a", "B=b"});
  ASSERT_TRUE(SyncNotes(sdBoth));
  // The order positions change on the second side alone (its per-user rows), without a change
  // of the tabs.
  DB(2).ExecWriteSQL(1, QStringLiteral("delete from NoteTabUserDataView"), false);
  for (const auto& [name, index] : {std::pair{"A", 5}, std::pair{"B", 6}, std::pair{"X", 5}})
    DB(2).ExecWriteSQL(1,
                       QStringLiteral("insert into NoteTabUserDataView (idNoteTab,TabIndex) select idNoteTab,%1 from "
                                      "NoteTabEditView where Name='%2'")
                           .arg(index)
                           .arg(QLatin1String(name)),
                       false);
  for (const char* title : {"Solo", "Pair"})
    ChangeNote(1, title, [](TNote& n) {
      TNoteTab* t = n.Tabs().AddNew();
      t->SetName("N");
      t->SetText("n");
    });
  ASSERT_TRUE(SyncNotes(sdBoth));
  EXPECT_EQ(Notes(2), (QStringList{DefaultTree(2) + "|Pair||0|18446744073709551615 A=a@5 B=b@6 N=n@7",
                                   DefaultTree(2) + "|Solo||0|18446744073709551615 X=x@5 N=n@6"}));
  ExpectStable();
}

// A tab changed without its note (the notes unchanged since the last run) is copied to the
// partner of its own note, whatever order each side lists the notes in (their per-user order,
// not the order read); the other notes' tabs stay as they were.
TEST_F(SyncNotesTest, ATabChangedWithoutItsNoteReachesThePartnerOfItsNote) {
  for (int i = 0; i < 4; ++i) AddNote(1, QStringLiteral("N%1").arg(i), 0, 0, {QStringLiteral("Main=t%1").arg(i)});
  ASSERT_TRUE(SyncNotes(sdBoth));
  for (int side : {1, 2})
    for (int i = 0; i < 4; ++i)
      DB(side).ExecWriteSQL(1,
                            QStringLiteral("update NoteUserDataView set NoteIndex=%1 where idNote=(select idNote from "
                                           "NoteEditView where Title='N%2')")
                                .arg(side == 1 ? 3 - i : (i * 3 + 1) % 4)
                                .arg(i),
                            false);
  // The tab's row alone, later than the last run.
  DB(2).ExecWriteSQL(1,
                     QStringLiteral("update NoteTabs set Text='changed', LastChanged='2025-03-02 10:00:00' where "
                                    "idNote=(select idNote from Notes where Title='N2')"),
                     false);
  ASSERT_TRUE(SyncNotes(sdBoth));
  const QString tree = DefaultTree(1) + u'|';
  const QString mask = QStringLiteral("||0|18446744073709551615 Main=");
  EXPECT_EQ(Notes(1), (QStringList{tree + "N0" + mask + "t0@0", tree + "N1" + mask + "t1@0",
                                   tree + "N2" + mask + "changed@0", tree + "N3" + mask + "t3@0"}));
  EXPECT_EQ(Notes(2), Notes(1));
  ExpectStable();
}

// A copied tab keeps the time its source was made, as a copied note does, also when it is
// copied over a tab again later; a second run writes nothing.
TEST_F(SyncNotesTest, CopiedTabsKeepTheirSourcesTimes) {
  AddNote(1, "Plan", 0, 0, {"Main=alpha", "Second=beta"});
  AddNote(2, "Idea", 0, 0, {"Only=gamma"});
  for (int i = 0; i < 3; ++i) Tick();  // the run is later than any tab was made
  // Every tab as "name|created|last changed", sorted.
  const auto rows = [&](int Side) {
    QStringList out;
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
    TSQLRef q = DB(Side).ExecReadSQL(QStringLiteral("select Name,Created,LastChanged from NoteTabEditView"));
    for (; !q->Eof(); q->Next())
      out << q->Field(0).AsString() + u'|' + FormatDateTime(format, q->Field(1).AsDateTime()) + u'|' +
                 FormatDateTime(format, q->Field(2).AsDateTime());
    q->Close();
    out.sort();
    return out;
  };
  const auto created = [](const QStringList& Rows) {
    QStringList out;
    for (const QString& r : Rows) out << r.section(u'|', 0, 1);
    out.sort();
    return out;
  };
  QStringList made = rows(1) + rows(2);
  made.sort();
  ASSERT_TRUE(SyncNotes(sdBoth));
  EXPECT_EQ(rows(1), made);
  EXPECT_EQ(rows(2), made);
  // Changed on the second side: copied over the first side's tab, whose time made stays.
  DB(2).ExecWriteSQL(1,
                     QStringLiteral("update NoteTabs set Text='changed', LastChanged='2025-03-02 10:00:00' where "
                                    "Name='Main'"),
                     false);
  ASSERT_TRUE(SyncNotes(sdBoth));
  EXPECT_EQ(rows(1), rows(2));
  EXPECT_EQ(created(rows(1)), created(made));
  const QStringList before[3] = {{}, rows(1), rows(2)};
  ExpectStable();
  EXPECT_EQ(rows(1), before[1]);
  EXPECT_EQ(rows(2), before[2]);
}

// The anchors of a copied tab come along, and each pairs with its namesake on the other side.
TEST_F(SyncNotesTest, AnchorsFollowTheirTabAndArePaired) {
  AddNote(1, "Plan", 0, 0, {"Main=alpha"});
  ChangeNote(1, "Plan", [](TNote& n) {
    TNoteTab* t = n.Tabs()[0];
    t->Anchors().AddNew()->SetName("first");
    t->Anchors().AddNew()->SetName("second");
    t->SetText("alpha with anchors");
  });
  ASSERT_TRUE(SyncNotes(sdBoth));
  TAnchorList a1(&DB(1), 0), a2(&DB(2), 0);
  a1.LoadAll();
  a2.LoadAll();
  ASSERT_EQ(a2.Count(), 2);
  auto pairs = GetSyncInfo(skAnchors, DB(1), DB(2), stQIROSync);
  ASSERT_EQ(pairs->Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const TAnchor* x = a1[a1.IndexOfAnchor(static_cast<int32_t>((*pairs)[i]->idLocalRecord()))];
    const TAnchor* y = a2[a2.IndexOfAnchor(static_cast<int32_t>((*pairs)[i]->idRecord()))];
    EXPECT_EQ(x->Name(), y->Name());
  }
  ExpectStable();
  // A later copy of the tab makes its anchors anew: the old pairs go, the new ones pair.
  ChangeNote(1, "Plan", [](TNote& n) { n.Tabs()[0]->SetText("changed"); });
  ASSERT_TRUE(SyncNotes(sdBoth));
  EXPECT_EQ(GetSyncInfo(skAnchors, DB(1), DB(2), stQIROSync)->Count(), 2);
}

// The sticky window of a copied note comes along with its settings.
TEST_F(SyncNotesTest, AStickyWindowFollowsItsNote) {
  const int64_t id = AddNote(1, "Sticky");
  {
    TStickyNoteList l(&DB(1));
    TStickyNote n(&l);
    n.SetidItem(id);
    n.SetSticky(1);
    n.SetRect(TSmallRect{10, 20, 300, 200});
    n.SetColor(12345);
    n.SetStOnTop(true);
    n.SetModified(false);
    n.Store(false);
  }
  Tick();
  ASSERT_TRUE(SyncNotes(sdBoth));
  TStickyNoteList l(&DB(2));
  l.LoadAll();
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(l[0]->Title(), QStringLiteral("Sticky"));
  EXPECT_EQ(l[0]->Sticky(), 1);
  EXPECT_EQ(l[0]->Rect(), (TSmallRect{10, 20, 300, 200}));
  EXPECT_EQ(l[0]->Color(), 12345);
  EXPECT_TRUE(l[0]->StOnTop());
  ExpectStable();
}

// A picture of a note referenced from its tab ("cid:" and the tab's id) points at the partner
// tab on the other side.
TEST_F(SyncNotesTest, ANoteAttachmentFollowsItsTab) {
  const int64_t id = AddNote(1, "Pictured");
  TNoteList l1(&DB(1), false);
  l1.LoadAll();
  l1.LoadTabs(false, 0);
  const int64_t tab1 = l1.FindItem(id)->Tabs()[0]->idItem();
  Attach(1, id, QStringLiteral("image.png"), QByteArray(500, 'p'), QStringLiteral("cid:") + QString::number(tab1));
  ASSERT_TRUE(SyncNotes(sdBoth));
  TNoteList l2(&DB(2), false);
  l2.LoadAll();
  l2.LoadTabs(false, 0);
  ASSERT_EQ(l2.Count(), 1);
  TAttachmentList a(&DB(2), l2[0]->idItem());
  a.Load(true);
  ASSERT_EQ(a.Count(), 1);
  EXPECT_EQ(a[0]->CID, QStringLiteral("cid:") + QString::number(l2[0]->Tabs()[0]->idItem()));
  EXPECT_EQ(a[0]->DataStream(), QByteArray(500, 'p'));
  ExpectStable();
}

// A cancel during the tabs leaves the notes and their pairs committed and the tabs copied so
// far stored (unpaired); the next run pairs them by name and finishes.
TEST_F(SyncNotesTest, ACancelDuringTheTabsKeepsTheNotesAndTheTabsMadeSoFar) {
  AddNote(1, "Plan", 0, 0, {"A=a", "B=b"});
  AddNote(1, "List", 0, 0, {"C=c"});
  // Three tabs to copy after the two notes: cancel after the first copy. The tabs' merge
  // counts the three (up to 3 of 3) before their copies count them again in the same step.
  bool notesDone = false;
  int visited = -1;  // the step that counted 3 of 3
  UI.OnCall = [&](const TFrontendCall& c) {
    const TStatus* s = GetStatus(CurrentThreadID());
    if (c.Kind != TFrontendCall::StatusPosition) return;
    notesDone = notesDone || (s->Pos == 2 && s->Max == 2);
    if (notesDone && s->Pos == 3 && s->Max == 3) visited = s->ProgressStep;
    if (visited == s->ProgressStep && s->Pos == 1 && s->Max == 3) UI.PressCancel();
  };
  EXPECT_FALSE(SyncNotes(sdBoth));
  UI.OnCall = nullptr;
  TNoteList l(&DB(2), false);
  l.LoadAll();
  l.LoadTabs(false, 0);
  EXPECT_EQ(l.Count(), 2);
  int tabs = 0;
  for (int i = 0; i < l.Count(); ++i) tabs += l[i]->Tabs().Count();
  EXPECT_EQ(tabs, 1);
  ASSERT_TRUE(SyncNotes(sdBoth));
  EXPECT_EQ(Notes(1), Notes(2));
  EXPECT_EQ(Notes(2).join(' ').count("@"), 3);
  ExpectStable();
}

// The tabs copied are read as their copies come, each freed once copied: what a run holds at
// once does not grow with the texts it copies.
TEST_F(SyncNotesTest, TheTextsOfCopiedTabsAreNotHeldAllAtOnce) {
  constexpr int notes = 40, chars = 1 << 18;
  QString text;
  for (int i = 0; i < chars; ++i) text += QChar(u'a' + i % 23);
  for (int i = 0; i < notes; ++i) AddNote(1, QStringLiteral("N%1").arg(i), 0, 0, {QStringLiteral("T=%1 ").arg(i) + text});
  const size_t before = HeapInUse();
  size_t peak = before;
  UI.OnCall = [&](const TFrontendCall& c) {
    if (c.Kind == TFrontendCall::StatusPosition) peak = std::max(peak, HeapInUse());
  };
  ASSERT_TRUE(SyncNotes(sdBoth));
  UI.OnCall = nullptr;
  // The texts as the program holds them: two bytes a character.
  const size_t texts = size_t{notes} * chars * 2;
  EXPECT_LT(peak - before, texts / 4) << "peak " << (peak - before) << " for " << texts << " bytes of text";
  TNoteList l(&DB(2), false);
  l.LoadAll();
  l.LoadTabs(false, 0);
  ASSERT_EQ(l.Count(), notes);
  for (int i = 0; i < l.Count(); ++i) {
    ASSERT_EQ(l[i]->Tabs().Count(), 1);
    EXPECT_TRUE(l[i]->Tabs()[0]->Text().endsWith(text));
  }
}

// A tab deleted (through another connection) after the tabs' merge has counted it and before
// its copy is not copied: its new tab and pair go too, and the other tabs of its note keep
// their order.
TEST_F(SyncNotesTest, ATabDeletedBeforeItsCopyIsLeftOut) {
  AddNote(1, "Plan", 0, 0, {"A=a", "B=b", "C=c"});
  AddNote(1, "List", 0, 0, {"D=d"});
  auto other = OpenTestDB(FFile[1]);
  bool notesDone = false, deleted = false;
  UI.OnCall = [&](const TFrontendCall& c) {
    const TStatus* s = GetStatus(CurrentThreadID());
    if (c.Kind != TFrontendCall::StatusPosition) return;
    notesDone = notesDone || (s->Pos == 2 && s->Max == 2);
    if (notesDone && !deleted && s->Pos == 4 && s->Max == 4) {
      other->ExecWriteSQL(1, QStringLiteral("delete from NoteTabs where Name='B'"), false);
      deleted = true;
    }
  };
  ASSERT_TRUE(SyncNotes(sdBoth));
  UI.OnCall = nullptr;
  ASSERT_TRUE(deleted);
  other->Close();
  EXPECT_EQ(Notes(2), (QStringList{DefaultTree(2) + "|List||0|18446744073709551615 D=d@0",
                                   DefaultTree(2) + "|Plan||0|18446744073709551615 A=a@0 C=c@2"}));
  EXPECT_EQ(GetSyncInfo(skNoteTabs, DB(1), DB(2), stQIROSync)->Count(), 3);
  ExpectStable();
}

// A target that is read-only for the connected user (here a subscribed tree) is not
// overwritten.
TEST_F(SyncNotesTest, AReadOnlyTargetIsNotOverwritten) {
  const int32_t shared = AddTree(1, "Shared");
  ASSERT_TRUE(SyncNotes(sdBoth));
  DB(2).ExecWriteSQL(1, QStringLiteral("update NoteTrees set Name='_$subscription$_Shared'"), false);
  {
    TNoteTreeInfoList l(&DB(1));
    l.Load();
    l.FindItem(shared)->SetColor(4242);
    l.Store(false);
  }
  Tick();
  ASSERT_TRUE(SyncNotes(sdToSecond));
  TNoteTreeInfoList l(&DB(2));
  l.Load();
  ASSERT_EQ(l.Count(), 1);
  EXPECT_TRUE(l[0]->IsSubscription());
  EXPECT_NE(l[0]->Color(), 4242);
}

// A tree whose partner is gone (deleted on the second side, kept on the first without
// AllowDelete) cannot take a copied note: it lands in the target's default tree.
TEST_F(SyncNotesTest, ANoteWhoseTreeHasNoLivePartnerGoesIntoTheDefaultTree) {
  const int32_t work = AddTree(1, "Work");
  AddNote(1, "A", work);
  ASSERT_TRUE(SyncNotes(sdBoth));
  {
    TNoteTreeInfoList l(&DB(2));
    l.Load();
    for (int i = 0; i < l.Count(); ++i)
      if (l[i]->Name() == "Work") l.DeleteItems(QString::number(l[i]->idTree()), true, false);
  }
  Tick();
  ASSERT_TRUE(SyncNotes(sdBoth, false));
  AddNote(1, "B", work);
  ASSERT_TRUE(SyncNotes(sdBoth, false));
  EXPECT_FALSE(Trees(2).contains("Work"));
  EXPECT_TRUE(Notes(2).contains(DefaultTree(2) + "|B||0|18446744073709551615 Main=text@0"))
      << Notes(2).join('\n').toStdString();
  // The default tree made for it during the run goes across in the next one.
  ASSERT_TRUE(SyncNotes(sdBoth, false));
  EXPECT_EQ(Trees(1), (QStringList{DefaultTree(2), "Work"}));
  ExpectStable(sdBoth, false);
}

// One way with AllowDelete: the target's own unmatched notes go to its trash; without it they
// stay and are not copied back.
TEST_F(SyncNotesTest, OneWayRunsDeleteTheTargetsOwnNotesOnlyWithAllowDelete) {
  for (bool allow : {true, false}) {
    SCOPED_TRACE(allow);
    SetUp();
    AddNote(1, "Source");
    AddNote(2, "Own");
    ASSERT_TRUE(SyncNotes(sdToSecond, allow));
    EXPECT_EQ(TrashedNotes(2), allow ? 1 : 0);
    EXPECT_EQ(Notes(2).join(' ').contains("|Own|"), !allow);
    EXPECT_FALSE(Notes(1).join(' ').contains("|Own|"));
    EXPECT_TRUE(Notes(2).join(' ').contains("|Source|"));
    ExpectStable(sdToSecond, allow);
  }
}

// Without the right to edit note icons on the target nothing is made there and no pair is left
// behind; once the right is there, the icon goes across.
TEST_F(SyncNotesTest, IconsAreNotMadeWithoutTheRightToEditThem) {
  AddIcon(1, Bitmap(2, 2, 24, Checker));
  DB(2).Rights().NoEditNoteIcon = true;
  ASSERT_TRUE(SyncNotes(sdBoth));
  EXPECT_TRUE(Icons(2).empty());
  EXPECT_EQ(GetSyncInfo(skNoteIcons, DB(1), DB(2), stQIROSync)->Count(), 0);
  ASSERT_TRUE(SyncNotes(sdBoth));
  EXPECT_EQ(Icons(2), Icons(1));
  ExpectStable();
}

// Icons and trees follow the LastChanged rule; a deleted icon is deleted on the other side with
// AllowDelete, and without it the survivor is copied back (icons are plain records).
TEST_F(SyncNotesTest, IconAndTreeChangesAndIconDeletions) {
  for (bool allow : {true, false}) {
    SCOPED_TRACE(allow);
    SetUp();
    const int32_t icon = AddIcon(1, Bitmap(2, 2, 24, Checker));
    AddIcon(2, Bitmap(3, 3, 24, Stripes));
    AddTree(2, "Home");
    ASSERT_TRUE(SyncNotes(sdBoth));
    ASSERT_EQ(Icons(1).size(), 2u);
    EXPECT_EQ(Icons(1), Icons(2));

    {
      TNoteIconList l(&DB(1));
      l.LoadAll();
      l.FindIcon(icon)->SetIcon(Bitmap(2, 2, 24, Stripes));
      l.Store(false);
      TNoteTreeInfoList t(&DB(2));
      t.Load();
      t.FindItem("Home")->SetName("House");
      t.Store(false);
    }
    Tick();
    ASSERT_TRUE(SyncNotes(sdBoth));
    EXPECT_EQ(Icons(2), Icons(1));
    const std::vector<uint32_t> icons2 = Icons(2);
    EXPECT_EQ(std::count(icons2.begin(), icons2.end(), GetBitmapHash(Bitmap(2, 2, 24, Stripes))), 1);
    EXPECT_EQ(Trees(1), QStringList{"House"});

    {
      TNoteIconList l(&DB(1));
      l.LoadAll();
      l.DeleteIcon(icon, false);
    }
    Tick();
    ASSERT_TRUE(SyncNotes(sdBoth, allow));
    EXPECT_EQ(Icons(2).size(), allow ? 1u : 2u);
    EXPECT_EQ(Icons(1), Icons(2));
    ExpectStable(sdBoth, allow);
  }
}
