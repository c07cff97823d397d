#pragma once
// Database events of two kinds.
//
// TFbEvents: the engine's events (POST_EVENT in triggers) over isc_que_events. The client library
// reports them on a thread of its own; TFbEvents copies the report under a lock and hands it to
// the thread that created the object, by a queued call to a QObject living on that thread (needs
// an event loop there: the program's main loop, or QCoreApplication::processEvents) and, for a
// thread without an event loop, by DispatchPending, which the owner may call to poll. Either way
// OnEventAlert runs only on the owner thread.
//
//   TFbEvents ev;
//   ev.SetDatabase(&db.DB());
//   ev.Events() << "CATEGORY" << "CONTACT";
//   ev.OnEventAlert = [](const QString& name) { ... };   // owner thread
//   ev.RegisterEvents();
//   ...
//   ev.UnRegisterEvents();        // before the connection is closed
//
// TDBEvents: the program's own notifications around opening and closing a database
// (dbeAfterOpen, ...), a process-wide list of procedures by event type.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;
class TFbDatabase;

class TFbEvents {
 public:
  TFbEvents();
  /// Unregisters; a report still on its way is dropped.
  ~TFbEvents();
  TFbEvents(const TFbEvents&) = delete;
  TFbEvents& operator=(const TFbEvents&) = delete;

  TFbDatabase* Database() const { return FDatabase; }
  /// The connection to register with; changing it while registered fails.
  void SetDatabase(TFbDatabase* Database);
  /// The names of the events (case matters, as POST_EVENT sends them); changing the list while
  /// registered fails.
  QStringList& Events() { return FEvents; }
  const QStringList& Events() const { return FEvents; }

  /// Asks the engine for every name of Events() (in blocks of 15, the engine's limit). Nothing
  /// when already registered or the list is empty. Throws EDatabaseError.
  void RegisterEvents();
  /// Cancels the interest; errors are ignored (the connection may be gone already).
  void UnRegisterEvents() noexcept;
  bool Registered() const { return !FBlocks.empty(); }

  /// Called on the owner thread once per event name that was posted since the last report
  /// (several posts of a name between two reports count as one call). The engine's first
  /// report after registering only tells the counts so far and calls nothing.
  std::function<void(const QString& EventName)> OnEventAlert;

  /// Delivers what the client library reported meanwhile and asks it again for the next
  /// report. Call on the owner thread; returns the number of OnEventAlert calls.
  int DispatchPending();

  /// One request to the engine (up to 15 names); opaque.
  struct TBlock;

 private:
  static void Callback(void* Arg, unsigned short Length, const unsigned char* Updated);
  void Notify();

  TFbDatabase* FDatabase = nullptr;
  QStringList FEvents;
  std::vector<std::unique_ptr<TBlock>> FBlocks;
  std::unique_ptr<QObject> FNotifier;  // lives on the owner thread; queued calls target it
  bool FDispatching = false;
};

enum TDBEventType : uint8_t { dbeAfterOpen, dbeBeforeClose, dbeAfterClose, dbeStartThreads, dbeStopThreads };

using TDBEventProc = void (*)(TDBEventType EventType);

class TDBEvents {
 public:
  /// Adds the procedure for the type unless that pair is registered already.
  static void RegisterEvent(TDBEventType AEventType, TDBEventProc AProc);
  /// Calls, in registration order, every procedure registered for the type.
  static void DoEvent(TDBEventType AEventType);

 private:
  struct TProc {
    TDBEventType EventType;
    TDBEventProc Proc;
  };
  static TDBEvents& Instance();
  std::mutex FLock;
  std::vector<TProc> FProcs;
};
