#pragma once
// Data conversions of the schema upgrade that SQL alone cannot do: rows are read, transformed in
// the program and written back. Each works on the database being upgraded, in the caller's write
// transaction 1 unless its comment says otherwise.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TDB;
class TDatabase;

/// The lowest of user bits 0 to 31 not yet in Given, added to Given; 0 when all 32 are given
/// (bits 32 to 63 are never handed out).
int64_t NextUserBit(int64_t& Given);
/// Gives every active user a bit of its own (written as its user, read and write mask), each
/// user in a transaction of its own.
void AssignUserBits(TDB& DB);

/// Escapes "<" and ">" in task and to-do titles and texts, and in the note field (id 99) of the
/// field data of contacts and groups.
void ConvertTextsToHTML(TDB& DB);
/// Message dates from local time to UTC, each by the rules of its own date; zero dates stay.
void ConvertMessageDatesToUTC(TDB& DB);
/// Moves the head of long texts from their blob column into the text column beside it.
void SplitLongTexts(TDB& DB);
/// Attachment names stored as 8-bit ANSI text are stored as UTF-8.
void ConvertAttachmentNames(TDB& DB);
/// Each address field of the contact fields heads itself and the ids up to 4 above it.
void SetAddressFieldParents(TDB& DB);

/// The values that threading needs, from a message's inflated header lines, as the message
/// model reads them (ids without angle brackets), so the rebuild threads as the model does.
struct TThreadingHeaders {
  QString MessageID;      ///< "Message-ID"; empty when missing
  QString InReplyTo;      ///< the first id of "In-Reply-To"
  QStringList References; ///< the ids of "References", the last dropped when it is InReplyTo
  QString ThreadID;       ///< the first reference, else InReplyTo
  /// The addresses of "From", "To", "Cc" and "Bcc" (index = address type), as parsed.
  std::array<QStringList, 4> Addresses;
};
/// The mail layer parses headers; the database layer cannot include it and is handed the parser.
using TThreadingHeaderParser = std::function<TThreadingHeaders(const QByteArray& Headers)>;
void SetThreadingHeaderParser(TThreadingHeaderParser Parser);
const TThreadingHeaderParser& ThreadingHeaderParser();

/// The list of mail folders that the rebuild workers take one at a time.
class TFolderQueue {
 public:
  void Add(int32_t idFolder);
  /// Takes the first folder; false when none is left.
  bool Take(int32_t& idFolder);

 private:
  std::mutex FLock;
  std::deque<int32_t> FFolders;
};

/// A worker of the threading rebuild: with a connection of its own to the source's database and
/// the source's item cipher, it takes folders from the shared queue and writes each message's
/// Message-ID, thread id, parent and address rows. Starts at once; the owner joins it by
/// destroying it.
class TUpdateMessagesThread {
 public:
  TUpdateMessagesThread(TDatabase& DB, TFolderQueue& Folders);
  ~TUpdateMessagesThread();
  TUpdateMessagesThread(const TUpdateMessagesThread&) = delete;
  TUpdateMessagesThread& operator=(const TUpdateMessagesThread&) = delete;

  int32_t TotalCount() const { return FTotalCount.load(); }
  bool Finished() const { return FFinished.load(); }

 private:
  void Execute();
  void UpdateFolder(TDB& DB, int32_t idFolder);

  TFolderQueue& FFolders;
  QString FDatabaseName;
  QStringList FDBParams;
  QByteArray FPassword;
  int FCryptoAlg;
  std::atomic<int32_t> FTotalCount{0};
  std::atomic<bool> FFinished{false};
  std::thread FThread;
};

/// Rebuilds message threading and the address index of every message on two workers while this
/// thread shows the progress. Nothing when the database has no messages.
void RebuildMessageThreading(TDatabase& DB);
/// The most bytes a message's stored headers may inflate to in the rebuild: the same bound the
/// model keeps on stored values. Headers that would grow past it are taken as damaged (the
/// message gets no ids) rather than read into memory.
constexpr qint64 DefaultUpgradeInflateLimit = qint64(256) << 20;
/// Tests lower it; 0 restores the default.
void SetUpgradeInflateLimit(qint64 Limit);

enum class TCopyResult { Copied, Failed, Cancelled };
/// Copies Source to Target, reporting whole megabytes to the progress window; stops (removing
/// the part copied) when its Cancel was pressed. Target is created anew with Source's
/// permissions: an existing file or link of that name makes the copy fail.
TCopyResult CopyFileWithProgress(const QString& Source, const QString& Target);
