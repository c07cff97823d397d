#pragma once
// Diagnostics for support: debug log files (TLog) and the trail of recently focused controls
// that exception reports include. The trail itself lives here; the window layer supplies the
// focused control's path (foundation/gui/ActiveControls.h) and starts the sampler.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

/// A debug log file: LogsFolder + Name + "_yyyy_mm_dd_hh_nn_ss.log", UTF-8 lines of
/// "hh:nn:ss.zzz  [thread id  ]text". Closing it replaces the file by a ZIP archive of it.
/// Add may be called from any thread.
class TLog {
 public:
  /// Deletes all but the two newest older logs of this name, then creates a new file under a
  /// unique name and writes the header line. Throws EQIROError when the file cannot be made.
  explicit TLog(const QString& Name);
  /// Closes the file and replaces it by "<name>.zip" (the log stays when zipping fails).
  ~TLog();
  TLog(const TLog&) = delete;
  TLog& operator=(const TLog&) = delete;

  /// Adds a line tagged with the calling thread's id (none on the main thread).
  void Add(const QString& Str);
  /// Adds a line tagged with ID (no tag when ID is 0).
  void Add(uint32_t ID, const QString& Str);
  void Add(uint32_t ID, const QByteArray& Str);
  /// The event-handler shaped form of Add(Str), for text-notification events.
  std::function<void(const QString&)> Handler();

  const QString& FileName() const { return FFileName; }

 private:
  QString FFileName;
  int FFile = -1;      // unbuffered, so a crash loses no line; others may read it meanwhile
  std::mutex FLock;    // one line at a time
};

/// LogsFolder, created when missing. Logs and exception reports may quote the user's data, so
/// the folder is the owner's alone (0700; an existing one of this user is narrowed).
QString PrivateLogsFolder();
/// Writes Data to FileName, created or emptied, readable and writable by its owner only (0600);
/// a link at that name is not followed. False when it cannot be written.
bool WritePrivateFile(const QString& FileName, const QByteArray& Data);

/// The id that log lines carry for the calling thread: 0 on the main thread, else the
/// thread's system id.
uint32_t LogThreadID();

// ---- The active-control trail ------------------------------------------------------------

/// Where the trail samples the focused control's path ('' when none). Without a source the
/// samples are empty and the trail stays as it is.
void SetActiveControlSource(std::function<QString()> source);
/// The path of the focused control, outermost first; '' when no control has the focus.
QString GetActiveControlStr();
/// Takes one sample: a path differing from the newest entry's becomes the new newest entry
/// ("hh:nn:ss.zzz  path"); at most ten entries are kept.
void LogActiveControl();
/// Samples once, then the trail's entries joined by CR LF, newest first, trimmed.
QString GetActiveControlStack();
/// The log stack of an exception report: nothing in this program fills it, so it reads ''.
QString GetLogStack();
/// (Re)starts the 500 ms sampler on the calling thread's event loop (the main thread's).
/// Needs a QCoreApplication; the timer goes with it.
void StartTimer();
/// Stops the sampler when it runs.
void StopTimer();
/// Empties the trail (tests).
void ClearActiveControlTrail();
