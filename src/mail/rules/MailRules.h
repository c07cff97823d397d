#pragma once
// Mail rules: which messages a rule applies to (conditions, all or any of them) and what it
// does with them (actions). Rules are plain records of MailRuleView with their condition and
// action rows, held by a list bound to one database. Matching and the actions live in
// MailRuleMatch.cpp, the answers to meeting invitations in MailRuleInvites.cpp.
//
//   TMailRuleList rules(&db);
//   rules.LoadEnabled();
//   rules.LoadCondActions();
//   rules.OnMoveMessage = [](TMessage* m, int32_t from, int32_t to) { ... };
//   if (rules.ProcessMessage(message, false, false)) ...
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mail/messages/Message.h"
#include "platform/DateTime.h"

class TDB;
class TSQL;
class TAttachment;
class TMailAccountList;
class TMailRuleList;

/// What a condition tests (stored in Field).
enum TMailRuleField : int32_t {
  rfFrom = 0,
  rfRecipient = 1,
  rfSubject = 2,
  rfBody = 3,
  rfAccount = 4,
  rfCC = 5,
  rfAttachments = 6,
  rfCustomHeader = 7,
};

/// How a text field is tested (stored in NCheck). The attachment field reads 0 to 3 as
/// name contains, no name contains, some larger than, some smaller than (KB).
enum TMailRuleCheck : int32_t {
  rcContains = 0,
  rcNotContains = 1,
  rcEquals = 2,
  rcNotEquals = 3,
  rcInContacts = 4,
  rcNotInContacts = 5,
};

/// What an action does (stored in NAction).
enum TMailRuleActionKind : int32_t {
  raMove = 0,
  raCopy = 1,
  raDelete = 2,
  raMarkRead = 3,
  raAddTags = 4,
  raSubjectPrefix = 5,
  raPriority = 6,
  raMarkUnread = 7,
  raFlag = 8,
  raForward = 9,
  raSaveAttachments = 10,
  raDoNotNotify = 11,
  raCategory = 12,
};

/// Separates the header name from the tested text in a custom-header condition.
inline constexpr char CustomHeaderSeparator[] = "&!&!&";

class TMailRuleCondition {
 public:
  TMailRuleCondition();
  int32_t idCondition;
  int32_t Field = 0;
  int32_t Check = 0;
  QString Text;
  /// The text before the first separator; empty when there is none.
  QString GetCustomHeaderName() const;
  /// The text after the first separator; empty when there is none.
  QString GetCustomHeaderText() const;
};

class TMailRuleAction {
 public:
  int32_t Action = 0;
  int32_t idFolder = 0;
  QString Text;
};

class TMailRule {
 public:
  explicit TMailRule(TMailRuleList* List);
  ~TMailRule();
  TMailRule(const TMailRule&) = delete;
  TMailRule& operator=(const TMailRule&) = delete;

  TMailRuleList* List() const { return FList; }
  int32_t idRule() const { return FidRule; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  TDateTime LastChanged() const { return FLastChanged; }
  /// Keeps the given time (no stamp of now) and marks the rule modified.
  void SetLastChanged(TDateTime Value) {
    if (Value == FLastChanged) return;
    FLastChanged = Value;
    FModified = true;
  }
  const QString& Name() const { return FName; }
  void SetName(const QString& Value) { Set(FName, Value); }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value) { Set(FEnabled, Value); }
  bool ApplyAll() const { return FApplyAll; }
  void SetApplyAll(bool Value) { Set(FApplyAll, Value); }
  int32_t Index() const { return FIndex; }
  void SetIndex(int32_t Value) { Set(FIndex, Value); }
  bool ApplyToOutMessages() const { return FApplyToOut; }
  void SetApplyToOutMessages(bool Value) { Set(FApplyToOut, Value); }
  bool ApplySpamFilter() const { return FApplySpamFilter; }
  void SetApplySpamFilter(bool Value) { Set(FApplySpamFilter, Value); }

  /// A new condition with a random id, appended.
  TMailRuleCondition* AddNewCondition();
  TMailRuleAction* AddNewAction();
  TMailRuleCondition* GetCondition(int Index) const { return FConditions.at(static_cast<size_t>(Index)).get(); }
  TMailRuleAction* GetAction(int Index) const { return FActions.at(static_cast<size_t>(Index)).get(); }
  int ConditionsCount() const { return static_cast<int>(FConditions.size()); }
  int ActionsCount() const { return static_cast<int>(FActions.size()); }
  void ConditionsClear() { FConditions.clear(); }
  void ActionsClear() { FActions.clear(); }
  /// Some action saves attachments.
  bool HasAttachmentsAction() const;

  /// Update, or insert when no row matched; nothing unless modified.
  void Store(bool InTransaction);
  /// Replaces the conditions and actions by the rule's rows.
  void LoadCondActions();
  /// Deletes the rule's condition and action rows and writes the current ones.
  void StoreCondActions(bool InTransaction);

  /// Tests the conditions and, when they hold, runs the actions; true when the rule applied.
  bool ApplyToMessage(TMessage& Message, bool SaveAttachmentsOnly);

  /// The name column: the name behind the prefixes that carry the two flags without columns.
  QString StoredName() const;
  /// Reads the flags from the prefixes of a name column and keeps the rest as the name.
  void SetStoredName(const QString& Value);

  void StoreToStream(QIODevice& Stream) const;
  /// With NewIDs the rule and its conditions get new ids.
  void LoadFromStream(QIODevice& Stream, bool NewIDs);

 private:
  friend class TMailRuleList;
  template <class T>
  void Set(T& Field, const T& Value) {
    if (Field == Value) return;
    Field = Value;
    FLastChanged = Now();
    FModified = true;
  }
  void Bind(TSQL& SQL) const;
  void ReadRow(TSQL& SQL);
  /// Name, Enabled, ApplyAll and RuleIndex from the columns of a row, starting at column First.
  void ReadDetails(TSQL& SQL, int First);
  void InsertCondActions(TDB& DB) const;
  /// Whether one condition holds for the message.
  bool ConditionHolds(const TMailRuleCondition& Condition, TMessage& Message);
  bool AttachmentConditionHolds(const TMailRuleCondition& Condition, TMessage& Message);
  void CopyMessage(TMessage& Message, int32_t ToFolder);
  void SaveAttachments(TMessage& Message, const QString& Folder);

  TMailRuleList* FList;
  int32_t FidRule;
  TDateTime FLastChanged;
  QString FName;
  bool FEnabled = true;
  bool FApplyAll = false;
  int32_t FIndex = 0;
  bool FModified = false;
  std::vector<std::unique_ptr<TMailRuleCondition>> FConditions;
  std::vector<std::unique_ptr<TMailRuleAction>> FActions;
  bool FApplyToOut = false;
  bool FApplySpamFilter = true;
};

class TMailRuleList {
 public:
  explicit TMailRuleList(TDB* DB);
  ~TMailRuleList();
  TMailRuleList(const TMailRuleList&) = delete;
  TMailRuleList& operator=(const TMailRuleList&) = delete;

  static constexpr const char* LoadFields = "idRule,LastChanged,Name,Enabled,ApplyAll,RuleIndex";

  TDB* DB() const { return FDB; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TMailRule* Get(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  TMailRule* operator[](int Index) const { return Get(Index); }
  void Clear() { FItems.clear(); }

  // Events of the rule actions; a missing handler is skipped.
  TOnCopyMessageEvent OnCopyMessage, OnMoveMessage;
  TOnMessageEvent OnMarkRead, OnDeleteMessage, OnTagMessage, OnMarkUnRead, OnChangedMessage, OnFlagMessage;
  /// The message is not fully loaded and a condition or an action needs it.
  TOnMessageEvent OnLoadMessage;
  TOnForwardMessageEvent OnForwardMessage;

  /// From the last to the first; -1 when absent.
  int IndexOfRule(int32_t idRule) const;
  TMailRule* FindRule(int32_t idRule) const;
  /// A new rule placed last (its Index is the count before it), with an id that no rule of the
  /// list or the database holds.
  TMailRule* AddNew();
  /// Deletes the row (also of a rule the list does not hold), then the entry when present.
  void DeleteRule(int32_t idRule, bool InTransaction);

  void LoadAll();
  void LoadEnabled();
  /// The rules of a comma list of ids, in the order of their RuleIndex; items that are not
  /// numbers are ignored.
  void Load(const QString& ID);
  /// The conditions and actions of every rule, one query per table.
  void LoadCondActions();
  /// The same for some rules of the list only (those a caller will read).
  void LoadCondActions(const std::vector<TMailRule*>& Rules);
  /// Appends the conditions and actions of rules of this list's database to other rules, as
  /// new rows: each entry of Targets names a rule id here and the rule that takes its rows (in
  /// their order; an action's folder passes through Folder). The taking rules keep what they
  /// held: a caller clears them first.
  void CopyCondActions(const std::vector<std::pair<int32_t, TMailRule*>>& Targets,
                       const std::function<int32_t(int32_t)>& Folder);
  /// Every rule in the order of LoadAll with its id and change time alone (a synchronization
  /// that compares only these for most rules): the other columns stay at their defaults until
  /// LoadDetails reads them, the conditions and actions empty. Where two rules share an index
  /// (or one has none), this is LoadAll, for its order.
  void LoadChangeTimes();
  /// The other columns of some rules loaded by LoadChangeTimes (their change times stay as read
  /// there); no conditions or actions.
  void LoadDetails(const std::vector<TMailRule*>& Rules);
  void Store(bool InTransaction);
  /// Rewrites the condition and action rows of every rule in one transaction.
  void StoreCondActions(bool InTransaction);
  /// The same for some rules of the list only (those that changed); nothing when empty.
  void StoreCondActions(const std::vector<TMailRule*>& Rules, bool InTransaction);
  void StoreToStream(QIODevice& Stream) const;
  /// Appends the rules of the stream; their condition and action rows are written at once
  /// and the rules are left modified, so that a later Store writes their rows.
  void LoadFromStream(QIODevice& Stream, bool NewIDs);

  // --- processing (MailRuleMatch.cpp) ---------------------------------------------------------
  /// The rules for incoming messages of one pass (the spam-filter pass or the other); the
  /// first rule that applies ends the processing with true. The other pass first answers
  /// meeting replies (CheckInvite). SaveAttachmentsOnly tries only rules that save attachments
  /// and runs only that action, plus their move or delete.
  bool ProcessMessage(TMessage& Message, bool AApplySpamFilter, bool SaveAttachmentsOnly);
  /// The rules for outgoing messages; the first that applies answers true.
  bool ProcessOutMessage(TMessage& Message);
  /// Every rule; the first that applies answers true.
  bool ProcessInOutMessage(TMessage& Message);
  /// Whether an address of the address-list text is a field value of a contact, a contact
  /// group or a collected address (case-insensitive). The values are read once per list
  /// (three queries) and kept until ClearContactsCache.
  bool IsInContacts(const QString& Value);
  void ClearContactsCache();

  // --- meeting replies (MailRuleInvites.cpp) --------------------------------------------------
  /// Answers an iCalendar reply or cancellation that a fully loaded message carries for a
  /// meeting of the user: the participant's status, or the organizer's cancellation.
  void CheckInvite(TMessage& Message);
  /// 0 nothing found, 1 accepted, 2 tentative, 3 declined, 4 cancelled; UID gets the event's
  /// UID (with the recurrence id in front when there is one).
  static int ReplyValueFor(const QString& EMail, TAttachment& Attachment, QString& UID);
  /// The accounts CheckInvite consults, loaded on first use.
  TMailAccountList& MailAccounts();

 private:
  friend class TMailRule;
  void LoadRows(TSQL& SQL);
  /// With Filter the queries name the rules' ids; else they read the whole tables.
  void LoadCondActionsOf(const std::vector<TMailRule*>& Rules, bool Filter);
  /// Fires OnLoadMessage when the message is not fully loaded; whether it is afterwards.
  bool EnsureLoaded(TMessage& Message);

  /// Drawn, or a further draw when a rule already holds it.
  int32_t FreeRuleID(int32_t Drawn);

  TDB* FDB;
  std::vector<std::unique_ptr<TMailRule>> FItems;
  std::unique_ptr<std::unordered_set<QString>> FContactValues;
  std::unique_ptr<TMailAccountList> FMailAccounts;
};

/// Receives the notification texts of answered invitations (the main window's toast queue
/// while it exists); nothing is sent while it is empty.
extern std::function<void(const QString& Text)> MailRuleNotify;
