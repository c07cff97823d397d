#pragma once
// The tabs of a note: a name, a plain text, the formatted text as RTF bytes, colours, the
// caret position and the anchors inside the text. Tab changes stamp their note as changed.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/core/QIROItem.h"
#include "model/core/QIROItemList.h"

class TNote;
class TNoteList;
class TNoteTabList;
class TAnchorList;

/// What a light tab holds (see TNoteTabList::AddLightRow), read without making the tab: the
/// rows of many tabs cost far less than their tabs and tab lists.
struct TNoteTabRow {
  int64_t idTab = 0;
  TDateTime LastChanged;
  uint64_t ReadAccess = 0;
  uint64_t WriteAccess = 0;
  int32_t idEditor = 0;
  /// The tab's order among the note's tabs.
  int32_t Index = 0;
  /// When the tab was made; zero where the row read does not carry it.
  TDateTime Created;
};

class TNoteTab : public TQIROItem {
 public:
  explicit TNoteTab(TQIROItemList* List);
  ~TNoteTab() override;

  TNoteTabList* TabList() const;
  /// The note whose tabs hold this tab.
  TNote* Note() const;

  const QString& Name() const { return FSubject; }
  void SetName(const QString& Value);
  const QString& Text() const { return FText; }
  /// A new plain text drops the formatted text and the caret position.
  void SetText(const QString& Value);
  /// The RTF bytes, with internal links in full; read from the database on first use when the
  /// tab was loaded without them.
  QByteArray& FormatedText();
  /// Whether the RTF is in memory (a tab list may be loaded without it).
  bool FormatedTextLoaded() const { return FFormatedTextLoaded; }
  int32_t CarPos() const { return FCarPos; }
  void SetCarPos(int32_t Value);
  int32_t Color() const { return FColor; }
  void SetColor(int32_t Value);
  int32_t BackColor() const { return FBackColor; }
  void SetBackColor(int32_t Value);
  const QString& ResizedImages() const { return FResizedImages; }
  void SetResizedImages(const QString& Value);
  /// The anchors of the tab, created on first use.
  TAnchorList& Anchors();
  TAnchorList* AnchorsIfAny() const { return FAnchors.get(); }

  void SetidItem(int64_t Value) override;
  void SetStatus(TItemStatus Value) override;
  void SetStatusReadOnly(bool Value) override;
  void Assign(TQIROItem& Item, bool FullCopy) override;
  /// Reads the formatted text of this one tab (lists may be loaded without it).
  void LoadFormatedText();
  /// Frees the formatted text of a stored, unchanged tab; the next use reads it again (through
  /// the read transaction: a row written since must be committed by then).
  void ReleaseFormatedText();
  void LoadFromQuery(TSQL& SQL) override;
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;

 protected:
  /// The fields of a light row.
  void LoadLightRow(const TNoteTabRow& Row);
  int64_t GetidParent() const override;
  QString GetPath() const override;
  QString GetShortText() const override;
  QString GetFullText() const override;
  void BindMainRow(TSQL& SQL, bool New) override;
  void StoreSideRows(bool New) override;
  void BindUserData(TSQL& SQL) override;

 private:
  friend class TNoteTabList;
  friend void ExpandTabLinks(const std::vector<TNoteTab*>& Tabs);
  /// Gives the note the tab's change time, so the note counts as changed too.
  void StampNote();
  /// Sets a field by the change protocol and stamps the note.
  template <class T>
  void ChangeAndStamp(T& Field, const T& Value) {
    if (Change(Field, Value)) StampNote();
  }
  void ExpandLinksOfRtf();
  /// Reads the RTF when the tab was loaded without it, so that no store or copy loses it.
  void NeedFormatedText();

  // Eight-byte members first, then the ints and the flags: a tab object is kept for every tab
  // of both sides of a synchronization.
  QString FText;
  QByteArray FFormatedText;
  QString FResizedImages;
  std::unique_ptr<TAnchorList> FAnchors;
  int32_t FCarPos = -1;
  int32_t FColor;
  int32_t FBackColor;
  bool FMainRowWritten = false;
  bool FFormatedTextLoaded = true;
};

class TNoteTabList : public TItemListOf<TNoteTab> {
 public:
  TNoteTabList(TDB* DB, TNote* Note);

  TNote* Note() const { return FNote; }
  /// The name of new tabs before their number ("Tab ").
  QString NewName() const;

  /// A new tab named with the next free number, with the note's access masks, ordered last.
  TNoteTab* AddNew();
  /// Appends one tab per row (private rows only with LoadPrivate) without emptying the list.
  void LoadFromQuery(TSQL& SQL) override;
  /// Appends the tab of the current row unless it is private and private rows are not loaded.
  void AddRow(TSQL& SQL);
  /// The columns of a light row (see AddLightRow), in the order AddLightRow reads them.
  static const QString& LightRowFields();
  /// How many they are: further columns of a row follow them.
  static constexpr int LightRowColumns = 5;
  /// AddRow for a row of LightRowFields: the tab is light (see TQIROItem::Light), with only what
  /// a tab that is never examined is asked for (id, change time, editor, access masks), and
  /// Index, its order among the note's tabs.
  void AddLightRow(TSQL& SQL, int32_t Index);
  /// The light tab of a row read before (not tested for privacy again); appended and returned.
  TNoteTab* AddLightRow(const TNoteTabRow& Row);
  /// The light row of the current row of a statement of LightRowFields, with Index as order.
  static TNoteTabRow LightRow(TSQL& SQL, int32_t Index);
  /// The note's tabs in their order.
  void Load();
  /// Appends the tab of that id when it belongs to the note.
  void Load(int64_t ID);
  void Store(bool InTransaction);
  void LoadHistory(int32_t idHistory) override;
  void LoadFromStream(QIODevice& Stream);

 protected:
  /// A tab that went (by DeleteItem or DeleteItems) changes its note.
  void ItemsDeleted(const std::unordered_set<TQIROItem*>& Removed) override;

 public:
  /// Whether rows read now carry no RTF (the column was replaced by null).
  void SetRowsWithoutFormatedText(bool Value) { FRowsWithoutRtf = Value; }
  /// Whether tabs read now leave the links of their RTF to a later ExpandTabLinks.
  void SetLinksDeferred(bool Value) { FLinksDeferred = Value; }

 protected:
  std::unique_ptr<TQIROItem> CreateItem() override;
  /// The ids may name the tabs of many notes (a synchronization reads the tabs it examines
  /// together) while the list holds one note's: a pass over all tabs is weighed against the
  /// notes of the note's list.
  void ReadContentRows(const std::vector<int64_t>& IDs, const std::function<void(TSQL&)>& Row) const override;

 private:
  friend class TNoteTab;
  TNote* FNote;
  bool FRowsWithoutRtf = false;
  bool FLinksDeferred = false;
};

/// Expands the internal links in the RTFs of freshly loaded tabs, whose links are read for
/// all of them in batched queries rather than one query per tab.
void ExpandTabLinks(const std::vector<TNoteTab*>& Tabs);
