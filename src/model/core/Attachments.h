#pragma once
// Files attached to items, one table for all kinds, keyed by the owning item's id. Data is
// kept by the compressed-blob rule; an inline part of a message carries its content id.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "model/core/ItemTypes.h"
#include "platform/DateTime.h"

class TDB;
class TSQL;
class TAttachmentList;

/// The file name shown for a stored name column (empty for a content id without a name).
QString ExtractAttachmentFileName(const QString& S);

class TAttachment {
 public:
  explicit TAttachment(TAttachmentList* List);
  ~TAttachment();

  TAttachmentList* List() const { return FList; }
  int64_t idAttachment() const { return FidAttachment; }
  int64_t idParent = 0;
  bool Modified = true;
  TDateTime LastChanged;
  QString CID;
  bool InviteAccepted = false;
  QString InviteEMail;
  QString InviteUserName;
  const QString& FileName() const { return FFileName; }
  void SetFileName(const QString& Value);
  /// The length of the data in memory when loaded, else the stored size.
  int32_t Size();
  int32_t StoredSize() const { return FSize; }
  /// The data, read from the database on first use.
  QByteArray& DataStream();
  bool HasData() const { return FData != nullptr; }
  /// Drops the data from memory once it is stored: a later use reads it from the database.
  void FreeData() { if (!Modified) FData.reset(); }
  const QString& ReplyAttendee() const { return FReplyAttendee; }
  /// The name column: file name, content id and file name, or content id alone.
  QString NameColumn() const;

  bool IsStored();
  void Assign(TAttachment& Attachment, bool FullCopy);
  void LoadDataFromStream(const QByteArray& Data);
  void LoadDataFromFile(const QString& FileName);
  void StoreDataToStream(QIODevice& Stream);
  void StoreDataToAttachment(TAttachment& Attachment);
  void StoreDataFromStream(const QByteArray& Data, bool InTransaction);
  void StoreToFile(const QString& FileName);
  void StoreFileName();
  void StoreFromFile(const QString& FileName);
  void Store(bool InTransaction);

  bool IsInviteFor(const QString& EMail);
  bool IsCancelFor(const QString& EMail);
  bool IsReply();

  /// Reads a row of the list's load columns, optionally followed by the data.
  void LoadFromQuery(TSQL& SQL);
  void ReadRecord(QIODevice& Stream);
  void WriteRecord(QIODevice& Stream, bool ForceData);

 private:
  friend class TAttachmentList;
  /// The stored data; nullopt when there is no row or it is NULL.
  std::optional<QByteArray> ReadStoredData();
  QStringList CalendarLines();
  int64_t ParentForStore() const;

  TAttachmentList* FList;
  int64_t FidAttachment;
  QString FFileName;
  std::unique_ptr<QByteArray> FData;
  // Where the data of a copy whose source had no data in memory is read from.
  struct TDataSource {
    TDB* DB = nullptr;
    int64_t ID = 0;
  } FDataSource;
  int32_t FSize = 0;
  QString FReplyAttendee;
};

class TAttachmentList {
 public:
  TAttachmentList(TDB* DB, int64_t idParent);
  ~TAttachmentList();
  TDB* DB() const { return FDB; }
  int64_t idParent() const { return FidParent; }
  void SetidParent(int64_t Value) { FidParent = Value; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TAttachment* Get(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  TAttachment* operator[](int Index) const { return Get(Index); }

  TAttachment* AddNew();
  void Clear();
  int IndexOfItem(int64_t ID) const;
  TAttachment* FindItem(int64_t ID) const;
  int IndexOfItem(const QString& FileName) const;
  int IndexOfAttachment(const QString& FileName, int64_t Size);
  int RealAttachmentsCount() const;
  TAttachment* GetInviteFor(const QString& EMail);
  TAttachment* GetCancelFor(const QString& EMail);
  TAttachment* GetReply();
  bool IsChanged();
  void Delete(int Index, bool InTransaction);
  void DeleteItem(int64_t idItem, bool InTransaction);
  void Assign(TAttachmentList& Attachments, bool FullCopy, bool Adding = false);

  void Load(bool LoadData);
  void Load(int32_t MaxSize, bool LoadData);
  void Load(TItemType ItemType, int32_t idAccount);
  void LoadAll(bool IncludeDeleted);
  /// The attachments of a comma list of ids, in the order of the ids; missing ids skipped.
  void Load(const QString& ID);
  void Store(bool InTransaction, bool ShowStatus);
  void LoadFromStream(QIODevice& Stream);
  void StoreToStream(QIODevice& Stream, bool ForceData);

  static const QString LoadFieldsText;

 private:
  void LoadRows(TSQL& SQL);
  TDB* FDB;
  int64_t FidParent;
  std::vector<std::unique_ptr<TAttachment>> FItems;
};
