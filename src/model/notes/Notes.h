#pragma once
// Notes: a tagged-text title, a place in a note tree and in the hierarchy of notes, an icon and
// the content in tabs. A note list knows the default tree of its account, in which notes
// without a tree are stored.
#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "model/core/QIROItem.h"
#include "model/core/QIROItemList.h"
#include "model/notes/NoteTabs.h"

class TNoteList;

class TNote : public TQIROItem {
 public:
  explicit TNote(TQIROItemList* List);
  ~TNote() override;

  TNoteList* NoteList() const;
  int32_t idTree() const { return FidTree; }
  /// Moves the note into a tree, giving it the tree's read mask.
  void SetidTree(int32_t Value);
  const QString& Title() const { return FSubject; }
  /// Plain text; control characters become blanks.
  void SetTitle(const QString& Value);
  QString TitleHTML() { return SubjectHTML(); }
  void SetTitleHTML(const QString& Value);
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool Value);
  int32_t IconIndex() const { return FIconIndex; }
  void SetIconIndex(int32_t Value);
  int64_t SelectedTab() const { return FSelectedTab; }
  void SetSelectedTab(int64_t Value);
  /// The tabs; the list is made on first use (a note that is only listed never needs one).
  TNoteTabList& Tabs() const;
  /// The tab list when it has been made.
  TNoteTabList* TabsIfAny() const { return FTabs.get(); }
  /// Frees the tab list and its tabs (nothing is written): for a note whose tabs are stored
  /// and are not used again; Tabs() then makes an empty list.
  void ReleaseTabs() { FTabs.reset(); }
  bool Favorite() const { return FFavorite; }
  void SetFavorite(bool Value);
  TDateTime LastViewed() const { return FLastViewed; }
  void SetLastViewed(TDateTime Value);

  void SetidParent(int64_t ID) override;
  void SetStatusReadOnly(bool Value) override;
  /// Whether the connected user has a sticky window for the note.
  bool IsSticky();
  /// The tabs' full texts separated by empty lines.
  QString AllTabsText() const;
  void Assign(TQIROItem& Item, bool FullCopy) override;
  /// Reads the note's tabs, with or without their formatted text.
  void LoadTabs(bool LoadFormatedText);
  void LoadFromQuery(TSQL& SQL) override;
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;
  /// Writes the note (not its tabs); a note without a tree goes into the list's default tree.
  void Store(bool InTransaction) override;

 protected:
  /// The stored tagged title: links stay ids until the title is first read.
  void ReadTitle(const QString& Tagged);
  /// The fields of a row of TNoteList::LoadLight; Index is the note's order among its siblings.
  void LoadLightRow(TSQL& SQL, int32_t Index);
  /// The fields of a row of TNoteList::LoadLightStamps, and of one of ReadLightRest.
  void LoadStampRow(TSQL& SQL);
  void LoadRestRow(TSQL& SQL);
  QString GetFullText() const override;
  void BindMainRow(TSQL& SQL, bool New) override;
  void StoreSideRows(bool New) override;
  void BindUserData(TSQL& SQL) override;

  // Eight-byte members first, then the ints and the flags: a note object is kept for every
  // note of both sides of a synchronization.
  int64_t FSelectedTab = 0;
  mutable std::unique_ptr<TNoteTabList> FTabs;
  TDateTime FLastViewed;
  int32_t FidTree = 0;
  int32_t FIconIndex = 0;
  bool FExpanded = false;
  bool FFavorite = false;

  friend class TNoteList;
};

class TNoteList : public TItemListOf<TNote> {
 public:
  /// A list of live notes, or of trashed ones when Deleted.
  TNoteList(TDB* DB, bool Deleted);
  ~TNoteList() override;

  int32_t DefaultidAccount() const { return FDefaultidAccount; }
  void SetDefaultidAccount(int32_t Value);
  /// The tree new notes go into; found (or created) on first need.
  int32_t DefaultidTree();
  void SetDefaultidTree(int32_t Value);
  /// The read mask of a tree: cached for the default tree and the last other one; -1 when
  /// there is no such tree.
  uint64_t TreeAccess(int32_t idTree);

  /// A new note in the default tree as it is known now (none while it is not known).
  TNote* AddNew();
  /// The first tab with that id among the tabs of the notes, in list order.
  TNoteTab* FindTab(int64_t idTab) const;
  /// Also drops the tab rows kept by KeepLightTabRows.
  void Clear() override;
  /// Empties the list, then one note per row (private rows only with LoadPrivate).
  void LoadFromQuery(TSQL& SQL) override;
  void LoadAccount(int32_t idAccount);
  void LoadTree(int32_t idTree);
  /// LoadAll's notes in its order, light (see TQIROItemList::LoadLight): only what a note that
  /// is never examined is asked for (its place in the trees, its title for the path of a
  /// deleted child, its change time, order and access).
  void LoadLight() override;
  /// LoadLight in steps, for a synchronization, which needs more than the id, change time and
  /// read mask of a note only when it has work to do: the notes with only those (no parent,
  /// tree or title, Index 0) in the order read, until ReadLightRest and ReadLightOrder give them
  /// what LoadLight reads. For a selection other than the list's own, all of LoadLight at once.
  void LoadLightStamps();
  /// The ids and change times of the notes of LoadLightStamps, without making a note.
  TItemStamps ReadStamps() const override;
  /// The ids and change times of the tab rows of ReadLightTabRows(SelectStr(), ...) for notes
  /// with these stamps (the list's own, as ReadStamps gives them), without making a note.
  TItemStamps ReadTabStamps(const TItemStamps& Notes) const;
  /// The rest of what LoadLight reads of the notes of LoadLightStamps but their order: parent,
  /// tree, title, editor and write mask (a note whose row went meanwhile keeps none).
  void ReadLightRest();
  /// Gives the notes of LoadLightStamps the order positions that LoadLight gives them (the list
  /// is not sorted). Both do nothing after another load.
  void ReadLightOrder();
  /// Reads the tabs of every note; with MaxSize > 0 tabs whose stored RTF is longer are left out;
  /// Light reads them light (see TNoteTabList::AddLightRow): LoadContent reads them whole.
  void LoadTabs(bool LoadFormatedText, int32_t MaxSize, bool Light = false);
  /// What LoadTabs reads light for a list of its own selection (trashed or live notes), without
  /// making a tab or a tab list: the rows of the tabs of note i are Rows[First[i]] up to
  /// Rows[First[i + 1]] (First has Count() + 1 entries), in the order LoadTabs gives the tabs.
  /// Condition selects the tab rows (the list's selection, at least). Without Ordered the tabs
  /// of each note come in the order read, without their order positions (Index 0): no pass over
  /// the tabs' user rows.
  void ReadLightTabRows(const QString& Condition, std::vector<TNoteTabRow>& Rows, std::vector<int>& First,
                        bool Ordered = true) const;
  /// Rows and First as ReadLightTabRows(SelectStr(), Rows, First, false) gives them for the
  /// list's notes as they are now, read by the caller: the next such call takes them instead of
  /// reading, while the list holds the same notes in the same order (any other call drops them).
  void KeepLightTabRows(std::vector<TNoteTabRow> Rows, std::vector<int> First);
  /// Stores the notes, parents first, each followed by its tabs.
  void Store(bool InTransaction);
  void LoadHistory(int32_t idHistory) override;
  /// Reads notes written by StoreToStream; notes already in this database become new ones.
  void LoadFromStream(QIODevice& Stream);

 protected:
  std::unique_ptr<TQIROItem> CreateItem() override;
  /// Appends one note per accepted row (the row loop of every note list); ReadAccessColumn is
  /// the column of the read mask in the list's load columns.
  void ReadRows(TSQL& SQL, int ReadAccessColumn);
  /// Whether the list reads its own selection (live or trashed notes, in the order read), which
  /// the light loads read from the edit view.
  bool OwnSelection() const;
  /// LoadTabs' light read of the tabs of many notes under the list's own selection.
  void LoadLightTabs(const QString& Condition);

 private:
  bool FLastTreeKnown = false;
  int32_t FDefaultidAccount = 1;
  int32_t FDefaultidTree = 0;
  uint64_t FDefaultTreeAccess = 0;
  int32_t FLastidTree = 0;
  uint64_t FLastTreeAccess = 0;
  // tab id -> note id, rebuilt when a lookup misses or finds a stale entry.
  mutable std::unordered_map<int64_t, int64_t> FTabIndex;
  // LoadLightStamps left these unread.
  bool FRestPending = false;
  bool FOrderPending = false;
  // The notes made now are for rows being read (see TNote's constructor).
  bool FForRows = false;
  friend class TNote;
  // KeepLightTabRows: the rows and the notes (in list order) they were read for.
  struct TKeptTabRows {
    std::vector<TNoteTabRow> Rows;
    std::vector<int> First;
    std::vector<const TNote*> Notes;
  };
  mutable std::unique_ptr<TKeptTabRows> FKeptTabRows;
};

/// Brings trashed notes (a comma list of ids) back; live notes left without an existing tree
/// move into idTree (the default tree of all accounts for 0), live notes whose parent is not
/// live become top-level.
void UndeleteNotes(TDB& DB, const QString& IDs, int32_t idTree);
