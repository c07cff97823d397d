// Note icons (pair kind 16): pictures pair by their pixels, icons without a picture by id.
#include <QImage>
#include <unordered_map>

#include "foundation/QIROUtils.h"
#include "model/notes/NoteIcons.h"
#include "platform/text/CodePage.h"
#include "sync/Sync.h"
#include "sync/SyncKinds.h"
#include "sync/SyncNotes.h"

uint32_t GetBitmapHash(const QByteArray& Picture) {
  if (Picture.isEmpty()) return 0;
  // Any format becomes a 32-bit bitmap first, so that the same picture stored as PNG or JPEG
  // (drawn opaque) gives the same pixels.
  const QImage image = QImage::fromData(Picture).convertToFormat(QImage::Format_ARGB32);
  if (image.isNull() || image.width() == 0) return 0;
  const QByteArray digest = GetHash(image.constBits(), static_cast<int>(image.sizeInBytes()));
  const QString text = AnsiToString(digest);
  if (text.size() < 2) return 0;
  return static_cast<uint32_t>(text.at(0).unicode()) | (static_cast<uint32_t>(text.at(1).unicode()) << 16);
}

namespace {

class TNoteIconKind : public TRecordKind<TNoteIcon> {
 public:
  TNoteIconKind(TSyncRun& Run, TSyncInfoList& Pairs) : FL1(&Run.DB1), FL2(&Run.DB2), FPairs(Pairs) {
    for (int side : {1, 2}) {
      TNoteIconList& l = List(side);
      l.LoadAll();
      for (int i = 0; i < l.Count(); ++i) {
        TNoteIcon* icon = l[i];
        FRecs[side].push_back(icon);
        // Keyed once: the comparisons below would otherwise decode each picture again.
        FKey[icon] = GetBitmapHash(icon->Icon());
      }
    }
  }
  TNoteIconList& List(int Side) { return Side == 1 ? FL1 : FL2; }
  const TNoteIconList& List(int Side) const { return Side == 1 ? FL1 : FL2; }

  int64_t RecordID(int, TRec r) const override { return R(r)->idNoteIcon(); }
  TDateTime LastChanged(int, TRec r) const override { return R(r)->LastChanged(); }
  /// An icon of the second database with a picture pairs by the picture, one without by id.
  bool IsEqual(TRec a, TRec b) const override {
    const uint32_t key = Key(a);
    if (key != 0) return key == Key(b);
    return R(a)->idNoteIcon() == R(b)->idNoteIcon();
  }
  void Copy(int S, TRec s, TRec t) override {
    if (!List(3 - S).MayEdit()) return;
    TNoteIcon* src = R(s);
    TNoteIcon* dst = R(t);
    dst->SetIcon(src->Icon());
    dst->SetIndex(src->Index());
    dst->SetLastUsed(src->LastUsed());
    dst->SetLastChanged(src->LastChanged());
  }
  // An icon that could not be stored would leave a pair behind whose dead end deletes the
  // partner in a later run: none is made without the right to edit icons.
  TRec AddNew(int Side, TRec) override { return List(Side).MayEdit() ? List(Side).AddNew() : nullptr; }
  bool MayDelete(int Side) const override { return List(Side).MayEdit(); }
  void DeleteRecord(int Side, TRec r) override { List(Side).DeleteIcon(R(r)->idNoteIcon(), false); }
  void Finish(const QString&, const QString&) override {
    FL1.Store(false);
    FL2.Store(false);
    FPairs.Store(true, false);
  }

 private:
  uint32_t Key(TRec r) const {
    auto it = FKey.find(R(r));
    return it == FKey.end() ? 0 : it->second;
  }

  TNoteIconList FL1, FL2;
  TSyncInfoList& FPairs;
  std::unordered_map<const TNoteIcon*, uint32_t> FKey;
};

}  // namespace

void AutoSyncNoteIcons(TSyncRun& Run) {
  TSyncInfoList& pairs = Run.Pairs(skNoteIcons);
  TNoteIconKind kind(Run, pairs);
  MergeKind(kind, pairs, Run.Direction, Run.AllowDelete, TMergeOptions{TMergeShape::Record, false, false});
}
