// Note icons: their table, the right to edit them, and the image list of an icon view.
#include <vector>

#include "NotesFixture.h"
#include "model/notes/NoteIcons.h"

namespace {
const QByteArray Png = QByteArray::fromHex("89504E470D0A1A0A") + "rest of a png";
const QByteArray Gif = QByteArrayLiteral("GIF89a....");

class TFakeImageList : public INoteIconImageList {
 public:
  explicit TFakeImageList(int n) : Images(static_cast<size_t>(n), QByteArray("builtin")) {}
  int Count() const override { return static_cast<int>(Images.size()); }
  void Delete(int Index) override { Images.erase(Images.begin() + Index); }
  int AddPicture(const QByteArray& Picture) override {
    Images.push_back(Picture);
    return Count() - 1;
  }
  std::vector<QByteArray> Images;
};
}  // namespace

TEST(NoteIconPictures, FormatsByTheirFirstBytes) {
  EXPECT_TRUE(IsIconPicture(Png));
  EXPECT_TRUE(IsIconPicture(Gif));
  EXPECT_TRUE(IsIconPicture(QByteArray::fromHex("FFD8FFE0")));
  EXPECT_TRUE(IsIconPicture(QByteArrayLiteral("BM..")));
  EXPECT_FALSE(IsIconPicture(QByteArrayLiteral("GIF")));  // too short for any picture
  EXPECT_FALSE(IsIconPicture(QByteArrayLiteral("<svg>")));
}

// Icons load by LastChanged, then id; an icon without a picture, or with bytes of an unknown
// format, is stored with a NULL picture.
TEST_F(NotesDB, IconsRoundTrip) {
  TNoteIconList icons(FDB);
  TNoteIcon* late = icons.AddNew();
  late->SetIcon(Png);
  late->SetLastChanged(EncodeDateTime(2024, 1, 2));
  TNoteIcon* early = icons.AddNew();
  early->SetIcon(QByteArrayLiteral("not a picture"));
  early->SetIndex(4);
  early->SetLastChanged(EncodeDateTime(2023, 1, 2));
  early->SetLastUsed(EncodeDateTime(2023, 5, 6));
  EXPECT_GE(late->idNoteIcon(), 100);
  icons.Store(false);
  EXPECT_FALSE(late->Modified());

  TNoteIconList read(FDB);
  read.LoadAll();
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read[0]->idNoteIcon(), early->idNoteIcon());
  EXPECT_FALSE(read[0]->HasPicture());
  EXPECT_EQ(read[0]->Index(), 4);
  EXPECT_EQ(read[0]->LastUsed(), EncodeDateTime(2023, 5, 6));
  EXPECT_EQ(read[1]->Icon(), Png);
  EXPECT_EQ(read[1]->LastChanged(), EncodeDateTime(2024, 1, 2));
  EXPECT_FALSE(read[1]->Modified());
  EXPECT_EQ(FDB->ReadFieldAsInteger(QStringLiteral("select count(*) from NoteIcons where Icon is null")), 1);

  // An update of an existing icon, then its deletion.
  read[1]->SetIcon(QByteArray());
  EXPECT_TRUE(read[1]->Modified());
  read.Store(false);
  EXPECT_EQ(FDB->ReadFieldAsInteger(QStringLiteral("select count(*) from NoteIcons where Icon is null")), 2);
  read.DeleteIcon(early->idNoteIcon(), false);
  EXPECT_EQ(read.Count(), 1);
  EXPECT_EQ(FDB->ReadFieldAsInteger(QStringLiteral("select count(*) from NoteIcons")), 1);
}

// Without the right to edit note icons, changes stay in memory.
TEST_F(NotesDB, IconsNeedTheEditRight) {
  TNoteIconList icons(FDB);
  icons.AddNew()->SetIcon(Png);
  icons.Store(false);
  FDB->Rights().NoEditNoteIcon = true;
  TNoteIconList read(FDB);
  read.LoadAll();
  ASSERT_EQ(read.Count(), 1);
  read[0]->SetIcon(Gif);
  read.AddNew()->SetIcon(Gif);
  read.Store(false);
  read.DeleteIcon(read[0]->idNoteIcon(), false);
  EXPECT_EQ(read.Count(), 2);
  FDB->Rights().NoEditNoteIcon = false;
  TNoteIconList after(FDB);
  after.LoadAll();
  ASSERT_EQ(after.Count(), 1);
  EXPECT_EQ(after[0]->Icon(), Png);
}

// The built-in images 0-72 stay; built-in ids map to their image, user pictures are appended.
TEST_F(NotesDB, IconsIntoAnImageList) {
  TNoteIconList icons(FDB);
  TNoteIcon* builtin = icons.AddNew();
  builtin->SetidNoteIcon(12);
  TNoteIcon* first = icons.AddNew();
  first->SetIcon(Png);
  TNoteIcon* empty = icons.AddNew();
  empty->SetImageListIndex(5);
  TNoteIcon* second = icons.AddNew();
  second->SetIcon(Gif);
  TFakeImageList images(80);
  icons.StoreToImageList(images);
  EXPECT_EQ(images.Count(), 75);
  EXPECT_EQ(builtin->ImageListIndex(), 12);
  EXPECT_EQ(first->ImageListIndex(), 73);
  EXPECT_EQ(second->ImageListIndex(), 74);
  EXPECT_EQ(empty->ImageListIndex(), 5);
  EXPECT_EQ(images.Images[74], Gif);
  EXPECT_EQ(icons.FindByImageListIndex(74), second);
  EXPECT_EQ(icons.GetImageListIndex(first->idNoteIcon()), 73);
  EXPECT_EQ(icons.GetImageListIndex(1), -1);
}
