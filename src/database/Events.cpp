#include "database/Events.h"

#include <ibase.h>

#include <QCoreApplication>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <unordered_map>

#include "platform/firebird/FbClient.h"
#include "platform/firebird/FbDatabase.h"

// The engine's limit of names per isc_event_block.
static constexpr int kNamesPerBlock = 15;

struct TFbEvents::TBlock {
  uint64_t Id = 0;
  TFbEvents* Owner = nullptr;
  QStringList Names;
  QList<QByteArray> NameBytes;  // the names as handed to isc_event_block, kept alive
  ISC_UCHAR* EventBuffer = nullptr;
  ISC_UCHAR* ResultBuffer = nullptr;
  ISC_LONG Length = 0;
  ISC_LONG EventId = 0;
  bool Queued = false;   // an isc_que_events is outstanding (owner thread only)
  bool Baseline = true;  // the next report is the engine's answer to registering
  bool Pending = false;  // the library reported; guarded by g_lock
};

namespace {

// The client library calls back with an opaque argument that may arrive after the block was
// freed (a report racing a cancel, or the report that a detach sends). The argument is
// therefore a number that is never reused, looked up here under the lock.
std::mutex g_lock;
std::condition_variable g_reported;  // a report arrived (with g_lock)
std::unordered_map<uint64_t, TFbEvents::TBlock*>& Blocks() {
  static std::unordered_map<uint64_t, TFbEvents::TBlock*> blocks;
  return blocks;
}
std::atomic<uint64_t> g_nextId{1};

}  // namespace

TFbEvents::TFbEvents() : FNotifier(std::make_unique<QObject>()) {}

TFbEvents::~TFbEvents() {
  UnRegisterEvents();
  // Destroying the notifier drops a queued call that has not run yet.
  FNotifier.reset();
}

void TFbEvents::SetDatabase(TFbDatabase* Database) {
  if (Registered() && Database != FDatabase) fb::Fail(QStringLiteral("The events are registered with another connection"));
  FDatabase = Database;
}

void TFbEvents::Callback(void* Arg, unsigned short Length, const unsigned char* Updated) {
  const uint64_t id = reinterpret_cast<uintptr_t>(Arg);
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = Blocks().find(id);
  if (it == Blocks().end()) return;
  TBlock* block = it->second;
  // A report without data ends the interest (cancel or detach): nothing to deliver.
  if (Length == 0 || !Updated) return;
  std::memcpy(block->ResultBuffer, Updated, std::min<size_t>(Length, static_cast<size_t>(block->Length)));
  block->Pending = true;
  g_reported.notify_all();
  block->Owner->Notify();
}

// Runs under g_lock on the library's thread.
void TFbEvents::Notify() {
  if (!QCoreApplication::instance() || !FNotifier) return;  // the owner polls
  QMetaObject::invokeMethod(FNotifier.get(), [this] { DispatchPending(); }, Qt::QueuedConnection);
}

void TFbEvents::RegisterEvents() {
  if (Registered() || FEvents.isEmpty()) return;
  if (!FDatabase || !FDatabase->Connected()) fb::Fail(QStringLiteral("The events need an open connection"));
  try {
    for (int from = 0; from < FEvents.size(); from += kNamesPerBlock) {
      auto block = std::make_unique<TBlock>();
      block->Id = g_nextId++;
      block->Owner = this;
      block->Names = FEvents.mid(from, kNamesPerBlock);
      const char* names[kNamesPerBlock] = {};
      for (int i = 0; i < block->Names.size(); ++i) {
        block->NameBytes.append(block->Names[i].toLatin1());
        names[i] = block->NameBytes.back().constData();
      }
      // Names beyond the count are not read.
      block->Length = isc_event_block(&block->EventBuffer, &block->ResultBuffer,
                                      static_cast<ISC_USHORT>(block->Names.size()), names[0], names[1], names[2],
                                      names[3], names[4], names[5], names[6], names[7], names[8], names[9], names[10],
                                      names[11], names[12], names[13], names[14]);
      TBlock* raw = block.get();
      {
        std::lock_guard<std::mutex> lock(g_lock);
        Blocks()[raw->Id] = raw;
      }
      FBlocks.push_back(std::move(block));
      ISC_STATUS_ARRAY status;
      isc_que_events(status, FDatabase->Handle(), &raw->EventId, static_cast<short>(raw->Length), raw->EventBuffer,
                     reinterpret_cast<ISC_EVENT_CALLBACK>(&TFbEvents::Callback),
                     reinterpret_cast<void*>(static_cast<uintptr_t>(raw->Id)));
      fb::Check(status);
      raw->Queued = true;
      // The engine answers a new request at once with the current counts. Cancelling while that
      // answer is on its way can crash the client library, so the answer is awaited here (briefly:
      // a request that stays silent is cancelled as usual).
      std::unique_lock<std::mutex> lock(g_lock);
      g_reported.wait_for(lock, std::chrono::seconds(2), [raw] { return raw->Pending; });
    }
  } catch (...) {
    UnRegisterEvents();
    throw;
  }
}

void TFbEvents::UnRegisterEvents() noexcept {
  for (auto& block : FBlocks) {
    bool spent;
    {
      std::lock_guard<std::mutex> lock(g_lock);
      spent = block->Pending;
    }
    // A request that has reported is spent: the client library may have released it already,
    // and cancelling it then crashes inside the library.
    if (block->Queued && !spent && FDatabase && FDatabase->Connected()) {
      ISC_STATUS_ARRAY status;
      isc_cancel_events(status, FDatabase->Handle(), &block->EventId);
    }
    block->Queued = false;
    {
      std::lock_guard<std::mutex> lock(g_lock);
      Blocks().erase(block->Id);
    }
    // Only now, when no report can reach it any more.
    isc_free(reinterpret_cast<ISC_SCHAR*>(block->EventBuffer));
    isc_free(reinterpret_cast<ISC_SCHAR*>(block->ResultBuffer));
  }
  FBlocks.clear();
}

int TFbEvents::DispatchPending() {
  // An alert handler that pumps window events must not re-enter.
  if (FDispatching) return 0;
  FDispatching = true;
  QStringList fired;
  for (auto& block : FBlocks) {
    ISC_ULONG counts[ISC_STATUS_LENGTH] = {};
    {
      std::lock_guard<std::mutex> lock(g_lock);
      if (!block->Pending) continue;
      block->Pending = false;
      // Differences between the report and the counts last seen; the report becomes the new
      // base.
      isc_event_counts(counts, static_cast<short>(block->Length), block->EventBuffer, block->ResultBuffer);
    }
    if (block->Baseline)
      block->Baseline = false;
    else
      for (int i = 0; i < block->Names.size(); ++i)
        if (counts[i] > 0) fired << block->Names[i];
    // Each request reports once: ask for the next report. Posts meanwhile are not lost: the
    // engine compares its counts with those the request carries and reports at once.
    if (FDatabase && FDatabase->Connected()) {
      ISC_STATUS_ARRAY status;
      isc_que_events(status, FDatabase->Handle(), &block->EventId, static_cast<short>(block->Length),
                     block->EventBuffer, reinterpret_cast<ISC_EVENT_CALLBACK>(&TFbEvents::Callback),
                     reinterpret_cast<void*>(static_cast<uintptr_t>(block->Id)));
      block->Queued = !(status[0] == 1 && status[1] != 0);
    } else {
      block->Queued = false;
    }
  }
  FDispatching = false;
  if (OnEventAlert)
    for (const QString& name : fired) OnEventAlert(name);
  return static_cast<int>(fired.size());
}

// ---------------------------------------------------------------------------------------------
// TDBEvents

TDBEvents& TDBEvents::Instance() {
  static TDBEvents instance;
  return instance;
}

void TDBEvents::RegisterEvent(TDBEventType AEventType, TDBEventProc AProc) {
  TDBEvents& self = Instance();
  std::lock_guard<std::mutex> lock(self.FLock);
  for (const TProc& p : self.FProcs)
    if (p.EventType == AEventType && p.Proc == AProc) return;
  self.FProcs.push_back({AEventType, AProc});
}

void TDBEvents::DoEvent(TDBEventType AEventType) {
  std::vector<TProc> procs;
  {
    TDBEvents& self = Instance();
    std::lock_guard<std::mutex> lock(self.FLock);
    procs = self.FProcs;
  }
  for (const TProc& p : procs)
    if (p.EventType == AEventType) p.Proc(AEventType);
}
