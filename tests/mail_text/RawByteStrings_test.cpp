// The 8-bit line list: splitting, joining, events and streams.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include "mail/RawByteStrings.h"
#include "Bytes.h"

namespace {

QList<QByteArray> LinesOf(const TRawByteStringList& l) { return l.Lines(); }

// Counts the events of a list.
struct TEventCounter {
  int Changing = 0;
  int Change = 0;
  explicit TEventCounter(TRawByteStringList& l) {
    l.SetOnChanging([this](TRawByteStringList*) { ++Changing; });
    l.SetOnChange([this](TRawByteStringList*) { ++Change; });
  }
};

}  // namespace

// Every line end form ends one line; a final terminator adds no empty line; NUL reads as blank.
TEST(RawByteStrings, SetTextSplitsLines) {
  struct TCase {
    QByteArray Text;
    QList<QByteArray> Lines;
  } cases[] = {
      {QByteArray("a\r\nb"), {"a", "b"}},
      {QByteArray("a\n\rb"), {"a", "", "b"}},
      {QByteArray("a\rb\nc\r\n"), {"a", "b", "c"}},
      {B("x\0y"), {"x y"}},
      {QByteArray("\r\n\r\n"), {"", ""}},
      {QByteArray("one"), {"one"}},
      {QByteArray(), {}},
      {QByteArray("a\r\r\nb"), {"a", "", "b"}},
      {B("\xff\xfe\x80"), {B("\xff\xfe\x80")}},
  };
  for (const TCase& c : cases) {
    TRawByteStringList l;
    l.SetText(c.Text);
    EXPECT_EQ(LinesOf(l), c.Lines) << c.Text.toHex().constData();
  }
}

TEST(RawByteStrings, TextAndSize) {
  TRawByteStringList l;
  l.SetText("a\r\nb");
  EXPECT_EQ(l.Text(), QByteArray("a\r\nb\r\n"));
  EXPECT_EQ(l.Size(), 6);
  l.Clear();
  EXPECT_EQ(l.Text(), QByteArray());
  EXPECT_EQ(l.Size(), 0);
  l.Add("");
  EXPECT_EQ(l.Text(), QByteArray("\r\n"));
}

// A whole SetText is one change, also when the text is empty and the list was empty.
TEST(RawByteStrings, SetTextIsOneChange) {
  TRawByteStringList l;
  TEventCounter ev(l);
  l.SetText("a\r\nb\r\nc");
  EXPECT_EQ(ev.Changing, 1);
  EXPECT_EQ(ev.Change, 1);
  l.SetText(QByteArray());
  EXPECT_EQ(ev.Changing, 2);
  EXPECT_EQ(ev.Change, 2);
  EXPECT_EQ(l.Count(), 0);
}

TEST(RawByteStrings, EditsFireAroundTheChange) {
  TRawByteStringList l;
  QList<QByteArray> seenBefore, seenAfter;
  l.SetOnChanging([&](TRawByteStringList* s) { seenBefore.append(s->Text()); });
  l.SetOnChange([&](TRawByteStringList* s) { seenAfter.append(s->Text()); });
  EXPECT_EQ(l.Add("a"), 0);
  EXPECT_EQ(l.Add("c"), 1);
  l.Insert(1, "b");
  l.SetStrings(0, "A");
  l.Delete(2);
  EXPECT_EQ(seenBefore, (QList<QByteArray>{"", "a\r\n", "a\r\nc\r\n", "a\r\nb\r\nc\r\n", "A\r\nb\r\nc\r\n"}));
  EXPECT_EQ(seenAfter, (QList<QByteArray>{"a\r\n", "a\r\nc\r\n", "a\r\nb\r\nc\r\n", "A\r\nb\r\nc\r\n", "A\r\nb\r\n"}));
}

TEST(RawByteStrings, ClearOfAnEmptyListFiresNothing) {
  TRawByteStringList l;
  TEventCounter ev(l);
  l.Clear();
  EXPECT_EQ(ev.Changing + ev.Change, 0);
  l.Add("x");
  l.Clear();
  EXPECT_EQ(ev.Changing, 2);
  EXPECT_EQ(ev.Change, 2);
}

// Only the outermost update pair fires, once each.
TEST(RawByteStrings, NestedUpdatesFireOnce) {
  TRawByteStringList l;
  TEventCounter ev(l);
  l.BeginUpdate();
  EXPECT_EQ(ev.Changing, 1);
  l.BeginUpdate();
  l.Add("1");
  l.Add("2");
  l.EndUpdate();
  l.Add("3");
  EXPECT_EQ(ev.Change, 0);
  l.EndUpdate();
  EXPECT_EQ(ev.Changing, 1);
  EXPECT_EQ(ev.Change, 1);
  EXPECT_EQ(l.Count(), 3);
}

// An unbalanced EndUpdate silences the list until the count is back at 0.
TEST(RawByteStrings, UnbalancedEndUpdate) {
  TRawByteStringList l;
  TEventCounter ev(l);
  l.EndUpdate();
  l.Add("a");
  EXPECT_EQ(ev.Changing + ev.Change, 0);
  l.BeginUpdate();  // brings the count back to 0 without an event
  l.Add("b");
  EXPECT_EQ(ev.Change, 1);
}

// An exception from the change handler still closes the update of SetText.
TEST(RawByteStrings, SetTextClosesItsUpdateOnException) {
  TRawByteStringList l;
  bool fail = true;
  l.SetOnChange([&](TRawByteStringList*) {
    if (fail) throw std::runtime_error("parser failed");
  });
  EXPECT_THROW(l.SetText("a\r\nb"), std::runtime_error);
  fail = false;
  int changes = 0;
  l.SetOnChange([&](TRawByteStringList*) { ++changes; });
  l.Add("c");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(l.Count(), 3);
}

TEST(RawByteStrings, DestroyFiresNothing) {
  int events = 0;
  {
    TRawByteStringList l;
    l.Add("x");
    l.SetOnChanging([&](TRawByteStringList*) { ++events; });
    l.SetOnChange([&](TRawByteStringList*) { ++events; });
  }
  EXPECT_EQ(events, 0);
}

TEST(RawByteStrings, LoadFromStreamReadsTheRest) {
  QByteArray data("skip\r\nline1\r\nline2");
  QBuffer buf(&data);
  ASSERT_TRUE(buf.open(QIODevice::ReadWrite));
  buf.seek(6);
  TRawByteStringList l;
  l.LoadFromStream(buf, false);
  EXPECT_EQ(LinesOf(l), (QList<QByteArray>{"line1", "line2"}));
  EXPECT_EQ(buf.size(), data.size());  // left as it was

  buf.seek(13);
  l.LoadFromStream(buf, true);
  EXPECT_EQ(LinesOf(l), (QList<QByteArray>{"line2"}));
  EXPECT_EQ(buf.size(), 0);
}

TEST(RawByteStrings, FileRoundTripKeepsBytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath("m.eml");
  TRawByteStringList l;
  l.SetText(B("Subject: \xe4\xf6\r\n\r\nbody\x80\xff"));
  l.SaveToFile(path);
  TRawByteStringList back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.Lines(), l.Lines());
  l.Delete(0);
  l.SaveToFile(path);  // truncates
  back.LoadFromFile(path);
  EXPECT_EQ(back.Count(), 2);
  EXPECT_THROW(back.LoadFromFile(dir.filePath("missing.eml")), std::exception);
}
