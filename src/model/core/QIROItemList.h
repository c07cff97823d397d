#pragma once
// The owning list of the items of one kind of one database: loading with a filter and an
// order, loading by ids, deleting or trashing with children, history copies, the
// id index, and the statements that the items' Store frame uses.
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/core/ItemTypes.h"
#include "platform/DateTime.h"

class TDB;
class TSQL;
class TQIROItem;
class TQIROItemList;

/// An item's id and change time, as a synchronization compares them.
struct TItemStamp {
  int64_t ID;
  TDateTime LastChanged;
};
using TItemStamps = std::vector<TItemStamp>;
/// The stamps of the rows of SQL (an id and a change time in its first two columns).
TItemStamps ReadStampRows(TDB& DB, const QString& SQL);
/// What a read of the rows of Type's edit view names: the kind's table itself where the
/// connected user sees every row of it through the view (full access) and may read the table
/// (SYSDBA, or the table's owner), as the view's test of each row then leaves none out and
/// costs time; else the edit view.
QString EditRowsSource(TDB& DB, TItemType Type);

using TQIROItemEvent = std::function<void(TQIROItem* Item)>;
using TNotifyEvent = std::function<void(TQIROItemList* Sender)>;

/// The SQL texts a kind hands to its list: the LoadAll filter and order and the four
/// statements of the Store frame.
struct TItemKindSQL {
  QString SelectStr;
  QString OrderBy;
  QString StoreNewSQL;
  QString StoreUpdSQL;
  QString UserDataUpdSQL;
  QString UserDataNewSQL;
};

/// Most ids Firebird accepts in one "in (...)" list is 1,500; batches stay well below.
constexpr int LoadBatchSize = 1000;
/// The placeholders ":P0,...,:P<LoadBatchSize-1>" of one batch of ids.
QString BatchPlaceholders();
/// Binds the batch of ids from Start; a short batch repeats its first id, so that one
/// statement text serves every batch.
void BindBatch(TSQL& Q, const std::vector<int64_t>& IDs, size_t Start);

class TQIROItemList {
 public:
  TQIROItemList(TDB* DB, TItemType ItemType);
  virtual ~TQIROItemList();
  TQIROItemList(const TQIROItemList&) = delete;
  TQIROItemList& operator=(const TQIROItemList&) = delete;

  TDB* DB() const { return FDB; }
  TItemType ItemType() const { return FItemType; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TQIROItem* Get(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  TQIROItem* Items(int Index) const { return Get(Index); }
  TQIROItem* operator[](int Index) const { return Get(Index); }
  bool LoadPrivate() const { return FLoadPrivate; }
  void SetLoadPrivate(bool Value) { FLoadPrivate = Value; }

  const QString& LoadTable() const { return FLoadTable; }
  const QString& LoadFields() const { return FLoadFields; }
  /// Another column list for a kind read through a narrower view of its rows.
  void SetLoadFields(const QString& Fields) {
    FLoadFields = Fields;
    FReadAccessColumn = kUnknownColumn;
  }
  const QString& SelectStr() const { return FSQL->SelectStr; }
  const TItemKindSQL& KindSQL() const { return *FSQL; }
  /// The list keeps a copy of these texts.
  void SetKindSQL(const TItemKindSQL& SQL);
  /// The list reads these texts where they are: they must outlive it (a kind's constant texts,
  /// shared by the many small lists of that kind).
  void ShareKindSQL(const TItemKindSQL& SQL) {
    FOwnSQL.reset();
    FSQL = &SQL;
  }
  void SetSelectStr(const QString& S);

  /// What a list tells of its items' changes; most lists tell nobody.
  struct TEvents {
    TQIROItemEvent OnBeforeChange, OnStore, OnDelete, OnCancel;
    TNotifyEvent OnClear;
  };
  /// The events, made on first use.
  TEvents& Events();
  const TEvents* EventsIfAny() const { return FEvents.get(); }
  /// Tells the changes, stores and deletions of this list's items to whom From tells its own
  /// (a list made for part of From's items or contents).
  void TakeItemEvents(const TQIROItemList& From);

  /// A new item of the kind, appended. A short id (24 random bits) is drawn again while a
  /// stored item or an item of the list holds it.
  TQIROItem* AddNew();
  /// An item for a row about to be read, appended: it takes the row's id.
  TQIROItem* AddForRow();

 private:
  /// What the items made inside a TRowsScope start with (see TQIROItem's constructor).
  struct TRowDefaults {
    uint64_t ReadAccess;
    uint64_t WriteAccess;
    int32_t idEditor;
    TDateTime Now;
  };

 public:
  /// While one lives, the items the list makes (CreateItem, not AddNew) are for rows about to
  /// be read, which give them their ids, times and places: they draw no id, and what a new item
  /// takes from its database (access masks, editor, time) is worked out once for all of them.
  /// For a loop that makes an item per row and reads the row into it at once.
  class TRowsScope {
   public:
    explicit TRowsScope(TQIROItemList& List);
    ~TRowsScope();
    TRowsScope(const TRowsScope&) = delete;
    TRowsScope& operator=(const TRowsScope&) = delete;

   private:
    TQIROItemList& FList;
    TRowDefaults FDefaults;
    const TRowDefaults* FOuter;
  };
  /// Appends an item made elsewhere; the list owns it from now on.
  TQIROItem* Add(std::unique_ptr<TQIROItem> Item);
  /// Removes and frees the item at Index (the database is not touched).
  void Delete(int Index);
  /// Takes the item at Index out of the list without freeing it.
  std::unique_ptr<TQIROItem> Extract(int Index);
  /// Fires OnClear when not empty, drops the id index and frees all items.
  virtual void Clear();

  QString GetID() const;
  /// Position of the item; -1 when it is not in the list.
  int IndexOf(const TQIROItem* Item) const;
  /// The last item with this id, -1 when none.
  int IndexOfItem(int64_t ID) const;
  TQIROItem* FindItem(int64_t ID) const;
  /// The last item whose Subject equals the text exactly.
  int IndexOfItem(const QString& Subject) const;
  TQIROItem* FindItem(const QString& Subject) const;
  /// Removes and frees every item below idParent (the database is not touched).
  void RemoveDescendants(int64_t idParent);

  virtual QString GetFullText() const;
  void LoadAll();
  /// LoadAll with the kind's content columns (ItemContentFields) read as null: the same items
  /// in the same order, each light until LoadContent reads it whole. For a list that must
  /// know every item (ids, times, access, parents, order) but compares or copies only a few.
  virtual void LoadLight();
  /// The load columns with the kind's content columns as null.
  QString LightFields() const;
  /// What a light load selects: only the load columns that are not content, and for each load
  /// column its position among them (-1 for a content column), the statement's column map
  /// (TFbSQL::SetFieldMap) under which the rows read as those of LightFields. An empty map:
  /// the kind has no content columns.
  struct TLightColumns {
    QString Fields;
    std::vector<int> Map;
  };
  const TLightColumns& LightColumns() const;
  /// The ids and change times of the rows of LoadAll (unordered, private ones left out as
  /// LoadAll leaves them), for a synchronization that first asks whether anything changed: no
  /// item is made, and the list stays as it is.
  virtual TItemStamps ReadStamps() const;
  /// Marks the items as light: read with LightFields (by a load of the list's own).
  void MarkLight();
  /// Reads the light items among Items (of lists of one kind and database) whole, by their ids,
  /// into the same objects; the changes and order they were given since stay. An item
  /// whose row is gone meanwhile stays light.
  static void LoadContent(const std::vector<TQIROItem*>& Items);
  /// LoadContent for one light item from a row of its kind's load columns (ReadContentRows).
  static void LoadContentFromRow(TQIROItem& Item, TSQL& Row);
  /// Reads the rows of an executed statement with the kind's load columns: empties the list,
  /// then one item per row (private rows only with LoadPrivate); closes the statement.
  virtual void LoadFromQuery(TSQL& SQL);
  /// Loads the items of a comma list of ids (the kinds add their own selection).
  virtual void Load(const QString& ID);
  /// Appends the items of the given ids in the order of the ids, read id by id from the load
  /// view with an optional further condition; ids without a row are skipped.
  void LoadByIDs(const std::vector<int64_t>& IDs, const QString& Condition = QString());
  /// The ids of the list's items that have a row in the kind's edit view (what IsStored asks
  /// item by item), looked up in batches.
  std::unordered_set<int64_t> StoredIDs() const;
  /// Runs "select Fields from the load view where <id>=:P0", with " and (Condition)" when given,
  /// once for each id (one prepared text), and hands each row to Row.
  void ReadRowsByIDs(const QString& Fields, const std::vector<int64_t>& IDs, const QString& Condition,
                     const std::function<void(TSQL&)>& Row) const;
  /// The rows of the load columns that LoadContent reads for the items of these ids, each
  /// handed to Row: a pass over the view for much of the list, else a statement per id.
  virtual void ReadContentRows(const std::vector<int64_t>& IDs, const std::function<void(TSQL&)>& Row) const;
  virtual void LoadHistory(int32_t idHistory);

  void DeleteItem(int64_t idItem, bool ToTrash, bool InTransaction, TSQL* ASQL = nullptr);
  virtual void DeleteItem(TQIROItem* Item, bool ToTrash, bool InTransaction, TSQL* ASQL = nullptr);
  virtual void DeleteItems(const QString& ID, bool ToTrash, bool InTransaction);
  /// Children with these ids stay where they are when their parent goes to trash, until the
  /// next call (a synchronization keeps a child that is still joined to a live record).
  void KeepChildren(std::unordered_set<int64_t> IDs);

  virtual void StoreToStream(QIODevice& Stream);
  virtual void SortByLevel(bool Desc);
  void LoadAttachments(bool LoadData);
  void LoadNonTextLinks();
  void ClearAttNamesLoaded();

  /// Rows of other tables that an item reads for itself on first use.
  enum class TSideRows { NonTextLinks, Participants, Reminders };
  /// From now on the ids of the database's items that own rows of that sort are read once (on
  /// the first question), and an item that owns none skips its own read. For a pass that reads
  /// such rows of many items while nothing else adds them (a synchronization of a kind).
  void KnowOwners(TSideRows Rows);
  /// False only when the owners are known and the item is none of them.
  bool MayOwn(TSideRows Rows, int64_t ID);
  /// Takes the owners that From knows (a list of the same database), read once for both.
  void ShareOwners(const TQIROItemList& From);
  /// Puts the items in the order of Less, keeping the order of those it finds equal.
  void StableSort(const std::function<bool(const TQIROItem* A, const TQIROItem* B)>& Less);

  /// Kinds whose items have parents among the items of the same list.
  bool HasChildrenInList() const;
  bool GoesToTrash(bool ToTrash) const;

 protected:
  /// A new, unstored item of the kind (not yet in the list).
  virtual std::unique_ptr<TQIROItem> CreateItem() = 0;
  /// For a kind with short ids: a new item not yet in the list takes a further draw while its
  /// id is held by a stored item or an item of the list.
  void TakeFreeID(TQIROItem& Item);
  /// Adds a row read by LoadFromQuery unless it is private and private rows are not loaded.
  bool AcceptRow(TSQL& SQL) const;
  /// The same for a row whose read mask is at Column (-1: a row without one is always taken).
  bool AcceptRowAt(TSQL& SQL, int Column) const;
  /// Column of the read mask in the kind's load columns; -1 for kinds without one.
  virtual int ReadAccessColumn() const;
  /// After DeleteItem and DeleteItems alike, with the items that went (not yet freed): what a
  /// kind does on a deletion, whichever way it came.
  virtual void ItemsDeleted(const std::unordered_set<TQIROItem*>& Removed) {}

 private:
  struct TLightForms;
  const TLightForms& LightForms() const;
  friend class TQIROItem;
  /// Set by the innermost TRowsScope.
  const TRowDefaults* FRowDefaults = nullptr;
  struct TOwners {
    bool Read = false;
    std::unordered_set<int64_t> IDs;
  };
  std::shared_ptr<TOwners> FOwners[3];
  /// LoadAll with these columns, read through Map when it is not empty.
  void LoadAllWith(const QString& Fields, const std::vector<int>& Map = {});
  void IndexAdd(TQIROItem* Item) const;
  void IndexRemove(TQIROItem* Item) const;
  void IdChanging(TQIROItem* Item, int64_t NewID);
  /// Frees every item of the set, in one pass over the list.
  void RemoveSet(const std::unordered_set<TQIROItem*>& Items);
  // parent id -> (position, child), for the trash's walk over children.
  using TChildMap = std::unordered_multimap<int64_t, std::pair<int, TQIROItem*>>;
  void BuildChildMap(TChildMap& Children) const;
  void DeleteOne(TQIROItem* Item, bool Trash, TSQL& Q, std::unordered_set<TQIROItem*>& Removed,
                 TChildMap* Children);
  TSQL& PrepareDeleteSQL(bool Trash);

  // What few lists use sits behind pointers: a list is made for the tabs of every note a
  // synchronization reads.
  TItemType FItemType;
  TDB* FDB;
  QString FLoadTable;
  QString FLoadFields;
  const TItemKindSQL* FSQL;
  std::unique_ptr<TItemKindSQL> FOwnSQL;
  std::unique_ptr<TEvents> FEvents;
  bool FLoadPrivate = true;
  std::vector<std::unique_ptr<TQIROItem>> FItems;
  /// The items by id, made by the first search by id and kept up to date from then on.
  struct TIndex {
    std::unordered_map<int64_t, TQIROItem*> IDs;
    int DuplicateIDs = 0;
  };
  mutable std::unique_ptr<TIndex> FIndex;
  static constexpr int kUnknownColumn = -2;
  mutable int FReadAccessColumn = kUnknownColumn;
  std::unique_ptr<std::unordered_set<int64_t>> FKeptChildren;
};

/// A list whose items are all of one class.
template <class T>
class TItemListOf : public TQIROItemList {
 public:
  using TQIROItemList::TQIROItemList;
  T* Get(int Index) const { return static_cast<T*>(TQIROItemList::Get(Index)); }
  T* Items(int Index) const { return Get(Index); }
  T* operator[](int Index) const { return Get(Index); }
  T* AddNew() { return static_cast<T*>(TQIROItemList::AddNew()); }
  T* FindItem(int64_t ID) const { return static_cast<T*>(TQIROItemList::FindItem(ID)); }
  T* FindItem(const QString& Subject) const { return static_cast<T*>(TQIROItemList::FindItem(Subject)); }
};
