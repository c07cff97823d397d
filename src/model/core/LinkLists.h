#pragma once
// Small owned collections hanging off items: internal links (text and non-text), anchors
// inside note tabs, and the participants of a meeting. Each rewrites all rows of its owner
// when stored and has a stream record for the item streams.
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TDB;
class TQIROItem;
class TNoteList;

// --- links ------------------------------------------------------------------------------

class TLinkList;

class TLink {
 public:
  explicit TLink(TLinkList* List);
  TLinkList* List() const { return FList; }
  int64_t idLink() const { return FidLink; }
  const QString& Link() const { return FLink; }
  void SetLink(const QString& Value);

 private:
  friend class TLinkList;
  TLinkList* FList;
  int64_t FidLink;
  QString FLink;
};

class TLinkList {
 public:
  TLinkList(TQIROItem* Item, bool NonText);
  ~TLinkList();
  TQIROItem* Item() const { return FItem; }
  bool NonText() const { return FNonText; }
  bool Modified() const { return FModified; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TLink* Get(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  TLink* operator[](int Index) const { return Get(Index); }

  /// Marks the list changed and stamps the owner as changed.
  void SetModified();
  TLink* AddNew();
  /// A new link without marking (used by loading).
  TLink* CreateLink();
  /// A link as read from its stored row (loading several owners at once): no marking.
  TLink* AddStored(int64_t ID, const QString& Link);
  void Clear();
  void Delete(int Index);
  int Remove(TLink* Link);
  int IndexOfLink(int64_t ID) const;
  /// The last link whose URL contains the text.
  int IndexOfLink(const QString& Link) const;
  void Assign(TLinkList& Item, bool FullCopy);
  /// Gives every link a new random id (a copy of the owner that becomes a new item).
  void RenewIDs();
  void Load();
  /// Rewrites the owner's rows of this kind in the current write transaction.
  void Store(bool New);
  void LoadFromStream(QIODevice& Stream);
  void StoreToStream(QIODevice& Stream) const;

 private:
  TQIROItem* FItem;
  bool FNonText;
  bool FModified = false;
  std::vector<std::unique_ptr<TLink>> FItems;
};

// --- anchors ----------------------------------------------------------------------------

class TAnchorList;

class TAnchor {
 public:
  explicit TAnchor(TAnchorList* List);
  TAnchorList* List() const { return FList; }
  int32_t idAnchor() const { return FidAnchor; }
  void SetidAnchor(int32_t Value);
  int64_t idParent = 0;
  int32_t ItemNo = 0;
  const QString& Name() const { return FName; }
  void SetName(const QString& Value);
  QString Link() const;
  /// The tab's place: its note's path and subject, then the tab's name, each followed by "\";
  /// empty when the tab is not among the notes.
  QString Path() const;
  /// The note tree of the tab's note; 0 when tab or note is not found.
  int64_t idTree() const;
  bool IsStored();
  void SetIsStored(bool Value) { FIsStored = Value; }
  void Assign(TAnchor& Anchor, bool FullCopy);

 private:
  TAnchorList* FList;
  int32_t FidAnchor;
  QString FName;
  bool FIsStored = false;
};

class TAnchorList {
 public:
  TAnchorList(TDB* DB, int64_t idParent);
  ~TAnchorList();
  TDB* DB() const { return FDB; }
  int64_t idParent() const { return FidParent; }
  /// Moves the list and its anchors to another tab id (the owning tab's id changed).
  void SetidParent(int64_t Value);
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TAnchor* Get(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  TAnchor* operator[](int Index) const { return Get(Index); }
  /// All notes of the database with their tabs (without their formatted text), read on first
  /// use and kept for the list's life; anchors find their tab and note in it.
  TNoteList& GetNotes();

  /// A new anchor with an id that no anchor of the database or the list holds yet.
  TAnchor* AddNew();
  void Clear();
  int IndexOfAnchor(int32_t ID) const;
  int IndexOfAnchor(const QString& Name) const;
  void Assign(TAnchorList& Anchors, bool FullCopy);
  void Delete(int Index, bool InTransaction);
  void DeleteAnchor(int32_t idAnchor, bool InTransaction);
  void Load();
  void LoadAll();
  void Store(bool New);
  void LoadFromStream(QIODevice& Stream);
  void StoreToStream(QIODevice& Stream) const;

 private:
  /// Appends an anchor that takes its id from a row or a stream.
  TAnchor* Append(std::unique_ptr<TAnchor> Anchor);
  void LoadRows(const QString& SQLText, bool WithParam);
  TDB* FDB;
  int64_t FidParent;
  bool FModified = false;
  std::vector<std::unique_ptr<TAnchor>> FItems;
  std::unique_ptr<TNoteList> FNotes;
};

// --- participants ------------------------------------------------------------------------

enum TParticipantStatus : uint8_t {
  tpsNeedsAction = 0,
  tpsAccepted = 1,
  tpsDeclined = 2,
  tpsTentative = 3,
  tpsOrganizer = 4,
  tpsOrganizerCancelled = 5,
};

/// What a participant list needs of the meeting it belongs to: its organizer, who travels
/// through the list only while storing.
class IOrganizerItem {
 public:
  virtual ~IOrganizerItem() = default;
  virtual QString OrganizerName() const = 0;
  virtual QString OrganizerEMail() const = 0;
  virtual bool OrganizerCancelled() const = 0;
  virtual void SetOrganizer(const QString& Name, const QString& EMail, bool Cancelled) = 0;
};

class TParticipant {
 public:
  explicit TParticipant(TQIROItem* ParentItem);
  int64_t idParticipant() const { return FidParticipant; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  const QString& Name() const { return FName; }
  const QString& Email() const { return FEmail; }
  int64_t idContact() const { return FidContact; }
  TParticipantStatus Status() const { return FStatus; }
  bool Optional() const { return FOptional; }
  bool InviteAsked() const { return FInviteAsked; }
  bool InviteSent() const { return FInviteSent; }
  void SetName(const QString& Value);
  void SetEmail(const QString& Value);
  void SetidContact(int64_t Value);
  void SetStatus(TParticipantStatus Value);
  void SetOptional(bool Value);
  void SetInviteAsked(bool Value);
  void SetInviteSent(bool Value);
  void Assign(TParticipant& Participant, bool FullCopy);
  void Store(bool InTransaction);
  void ReadRecord(QIODevice& Stream);
  void WriteRecord(QIODevice& Stream) const;

 private:
  friend class TParticipantList;
  void MarkChanged();
  int64_t FidParticipant;
  TQIROItem* FParentItem;
  bool FModified = false;
  QString FEmail, FName;
  int64_t FidContact = 0;
  bool FOptional = false;
  TParticipantStatus FStatus = tpsNeedsAction;
  bool FInviteAsked = false, FInviteSent = false;
};

class TParticipantList {
 public:
  explicit TParticipantList(TQIROItem* ParentItem) : FParentItem(ParentItem) {}
  ~TParticipantList();
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TParticipant* Get(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  TParticipant* operator[](int Index) const { return Get(Index); }

  TParticipant* AddNew();
  void Clear();
  void Delete(int Index);
  void Remove(TParticipant* Participant);
  int IndexOfParticipant(int64_t ID) const;
  TParticipant* FindParticipant(int64_t ID) const;
  TParticipant* FindByAddress(const QString& EMail) const;
  void Assign(TParticipantList& Participants, bool FullCopy);
  QString AsText() const;
  QString AsTextList(bool NamesOnly) const;
  void Load();
  void Store(bool InTransaction);
  void LoadFromStream(QIODevice& Stream);
  void StoreToStream(QIODevice& Stream) const;

 private:
  TQIROItem* FParentItem;
  bool FModified = false;
  std::vector<std::unique_ptr<TParticipant>> FItems;
};
