#pragma once
// The owning list of the messages of one database: the engine's load of all messages, loads by
// ids, account and folder (with the follow-up to-do state), storing in one transaction, the
// conversation index of a folder, and the thread caches (newest reply of a thread, first child
// when threads are shown newest first).
#include <QIODevice>
#include <QString>
#include <functional>
#include <vector>

#include "mail/messages/Message.h"
#include "model/core/QIROItemList.h"

class TMessageList : public TItemListOf<TMessage> {
 public:
  explicit TMessageList(TDB* DB);
  ~TMessageList() override;

  TOnMessageEvent OnNewMessage;
  std::function<void(TMessage* Sender)> OnMDNToBeSent;

  bool ReverseThreads() const { return FReverseThreads; }
  void SetReverseThreads(bool Value);
  /// The caches are current: marked so and no entry removed since (removals through the base
  /// list change the count without telling this list).
  bool FirstChildsValid() const { return FFirstChildValid && FFirstChildCount == Count(); }
  bool LastChildsValid() const { return FLastChildValid && FLastChildCount == Count(); }
  /// Marks the first- and last-child caches stale.
  void InvalidateThreadCaches() {
    FFirstChildValid = false;
    FLastChildValid = false;
  }

  /// Removes and frees the entry (no database access).
  void Delete(int Index);
  /// Deletes the stored row in a transaction of its own, then the entry; nothing for an id
  /// that is not in the list.
  void DeleteMessage(int64_t idMessage);

  /// Appends the rows of an executed query (22 load columns, or 23 with the follow-up
  /// completion); the list is not cleared. Yields to the window messages every 10000 rows on
  /// the main thread. Then loads the messages' categories.
  void LoadFromQuery(TSQL& SQL) override;
  /// Appends the messages of a comma text of ids, in the order of the ids.
  void Load(const QString& ID) override;
  /// The messages of an account's folders (account 2: of all inboxes, with LoadThreads also the
  /// messages shown in their conversations).
  void LoadFromAccount(int32_t idAccount, bool LoadThreads);
  /// The messages of a folder, with LoadThreads also those of its conversations.
  void LoadFromFolder(int32_t idFolder, bool LoadThreads);
  /// Stores every message with its source in one transaction of its own.
  void Store(bool ShowStatus);
  /// Replaces the conversation rows of a folder by the messages of this list that lie elsewhere.
  void StoreConversations(int32_t AidFolder);
  void LoadFromStream(QIODevice& Stream);
  void LoadAttachments();
  /// Messages a statement of the batched reads below. The engine works an "in" list of
  /// placeholders in a time that grows with the square of its length, in its preparation and
  /// in each execution: 200 ids a statement cost a fraction of 1,000 per message, for a few
  /// more statements.
  static constexpr int ReadBatch = 200;
  /// The placeholders of one batched read, and the binding of the batch of ids from Start (a
  /// short batch repeats its first id, so that one prepared text serves every batch).
  static QString ReadPlaceholders();
  static void BindRead(TSQL& Q, const std::vector<int64_t>& IDs, size_t Start);
  /// Reads the header and body blobs of those Messages of this list's database whose source is
  /// still unread, ReadBatch messages a statement, instead of one message and one column at a time
  /// on first use; Each gets them as stored (compressed; empty for NULL), for
  /// TMessage::SetStoredBlobs now or later.
  using TStoredBlobsEvent = std::function<void(TMessage* M, const QByteArray& Headers, const QByteArray& Body)>;
  void ReadBlobs(const std::vector<TMessage*>& Messages, const TStoredBlobsEvent& Each);
  /// Reads the address rows of those Messages of this list's database that are stored,
  /// ReadBatch messages a statement; Each gets every such message once, with its rows (none: empty), for
  /// TMessage::SetStoredAddressRows now or later.
  using TAddressRows = std::vector<std::pair<QString, int>>;
  using TAddressRowsEvent = std::function<void(TMessage* M, TAddressRows Rows)>;
  void ReadAddressRows(const std::vector<TMessage*>& Messages, const TAddressRowsEvent& Each);
  /// Gives the messages of the list that name a category that category's record (no statement
  /// when none names one).
  void LoadCategories();
  /// The same for some of the list's messages.
  void LoadCategories(const std::vector<TMessage*>& Messages);
  /// The light load of the base list, with the rows read straight into the messages: the id,
  /// parent, folder and both times of every message, the rest as null.
  void LoadLight() override;
  /// The ids and change times of the rows of LoadLight.
  TItemStamps ReadStamps() const override;
  /// The rows of light messages, ReadBatch messages a statement (the view has no access rules
  /// that would make an "in" list read the whole table).
  void ReadContentRows(const std::vector<int64_t>& IDs, const std::function<void(TSQL&)>& Row) const override;
  /// Shallower messages first; at one level the newest first. Desc has no effect.
  void SortByLevel(bool Desc) override;

  void UpdateLastChilds();
  void UpdateFollowUp();
  void UpdateFirstChilds();

 protected:
  std::unique_ptr<TQIROItem> CreateItem() override;

 private:
  /// Runs a loader statement (its SQL with the load columns and view filled in) into the list.
  void RunLoader(const QString& SQLText, const std::function<void(TSQL&)>& Bind);
  bool FLastChildValid = false;
  bool FReverseThreads = false;
  bool FFirstChildValid = false;
  int FFirstChildCount = -1;
  int FLastChildCount = -1;
};
