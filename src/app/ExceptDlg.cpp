/*
 * Turns exceptions into text reports and shows them in an error dialog. InitializeHandler installs
 * the terminate handler and the signal hooks; exceptions then come in through
 * TQIROApplication::notify, through RunHookedThread, which queues them to the main thread, or
 * through TerminateHandler. CreateReport builds the text, saves it in debug mode and posts a usage
 * event, and ShowException displays it and adds a line to PrevExceptions, which later reports
 * quote. The shared flag g_showing keeps a second dialog from opening over the first, and where no
 * window is possible the report goes to stderr.
 */
#include "app/ExceptDlg.h"

#include "database/Data.h"
#include "foundation/Logs.h"
#include "foundation/Messages.h"
#include "foundation/Params.h"
#include "foundation/QIROUtils.h"
#include "foundation/UsageStats.h"
#include "foundation/gui/GuiUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>
#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

const QString CRLF = QStringLiteral("\r\n");

void PostUsageEvent(const QString& name, const QString& value, const QString& text) {
  GoogleAnalitics(name, value, text);
}

// These three are called without a check: their setters put the default back when given an empty
// function.
TUsageEventHook g_usageEvent = PostUsageEvent;
TReportTextSource g_logStack = GetLogStack;
TReportTextSource g_activeControls = GetActiveControlStack;
// Set while an error window is up. The two exception handlers reset it through a guard object;
// TerminateHandler leaves it set because it ends in abort.
bool g_showing = false;
bool g_installed = false;
std::terminate_handler g_previousTerminate = nullptr;

// A report can be needed while no application object exists, so the title falls back to the
// product name.
QString ApplicationTitle() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QGuiApplication::applicationDisplayName();
  if (QCoreApplication::instance()) return QCoreApplication::applicationName();
  return ProductName;
}

QString ApplicationFile() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
  // Qt knows the file path only through the application object; without one, the link in /proc
  // leads to the running binary.
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString DateTimeText(TDateTime value) {
  return FormatDateTime(FormatSettings.ShortDateFormat + u' ' + FormatSettings.LongTimeFormat, value);
}

// "Disk full" becomes "Disk full." and a text that already ends in a dot stays as it is; an empty
// text becomes a lone dot.
QString EnsureDot(const QString& s) { return s.endsWith(u'.') ? s : s + u'.'; }

/// Every line break (CR LF, LF or CR alone) as CR LF.
QString AdjustLineBreaks(const QString& s) {
  QString r;
  r.reserve(s.size() + s.size() / 16);
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c == u'\r') {
      // Skipping the LF of a CR LF pair keeps it from counting as a second break: "a\r\nb\nc"
      // gives two breaks, not three.
      if (i + 1 < s.size() && s[i + 1] == u'\n') ++i;
      r += CRLF;
    } else if (c == u'\n') {
      r += CRLF;
    } else {
      r += c;
    }
  }
  return r;
}

/// The message as the upper text shows it. Laying out a text grows faster than its length (a
/// megabyte-long message would freeze the dialog for minutes), and the report below holds
/// the whole message anyway: a very long one is shown cut, marked by an ellipsis.
QString ShownMessage(const QString& message) {
  constexpr qsizetype MaxShown = 4000;
  if (message.size() <= MaxShown) return message;
  qsizetype end = MaxShown;
  // When the cut would fall between the halves of a surrogate pair, the first half goes too,
  // leaving 3999 units before the ellipsis.
  if (message[end - 1].isHighSurrogate()) --end;
  return message.left(end) + QChar(0x2026);
}

// Pads to 16 digits, so 0x4010 reads 0000000000004010.
QString Hex(quintptr v) { return QStringLiteral("%1").arg(v, 16, 16, QLatin1Char('0')).toUpper(); }

const QString Separator = QString(78, u'-');

QString TimeOfDay(TDateTime value) { return DateTimeToQDateTime(value).toString(QStringLiteral("hh:mm:ss.zzz")); }

/// The report's lines; the sources that read windows are asked only on the main thread.
QString BuildReportText(const TExceptionInfo& E) {
  // TerminateHandler and RunHookedThread can call this on another thread; the report then leaves
  // out the active controls and gives the display as zeros.
  const bool mainThread = IsMainThread();
  QStringList lines;
  lines << Separator;
  lines << QStringLiteral(
               "Exception log with detailed tech info. Generated on %1.\r\n"
               "You may send it to the application vendor, helping him to understand what had happened.\r\n"
               " Application title: %2\r\n Application file: %3")
               .arg(DateTimeText(Now()), ApplicationTitle(), ApplicationFile());
  lines << QStringLiteral(" Application: ") + ProductName + u' ' + ProgramVersion + QStringLiteral("  ") +
               DateTimeText(ExeFileDate);
  lines << Separator;
  lines << QStringLiteral("Exception class: ") + E.ClassName;
  if (E.IsExceptionObject) lines << QStringLiteral("Exception message: ") + EnsureDot(E.Message);
  // An exception from another thread is identified by its thread's description, one from the main
  // thread by its address.
  if (!E.MainThread)
    lines << QStringLiteral("Thread: ") + E.ThreadDescription;
  else
    lines << QStringLiteral("Exception address: ") + Hex(E.Address);
  lines << Separator;
  lines << QStringLiteral("Main thread ID = %1").arg(MainThreadID());
  lines << QStringLiteral("Exception thread ID = %1").arg(E.MainThread ? MainThreadID() : E.ThreadID);
  lines << Separator;
  // An empty source drops its whole section, heading and separator included.
  if (const QString logs = g_logStack().trimmed(); !logs.isEmpty()) {
    lines << QStringLiteral("Object Logs:") << logs << Separator;
  }
  if (mainThread) {
    if (const QString trail = g_activeControls().trimmed(); !trail.isEmpty())
      lines << QStringLiteral("Active Controls:") << trail << Separator;
  }
  if (!E.Stack.Empty()) {
    lines << QStringLiteral("Exception stack");
    lines << QStringLiteral("Stack list, generated ") + DateTimeText(E.Stack.Time);
    lines << StackListLines(E.Stack);
    lines << Separator;
  }
  const long long pageSize = sysconf(_SC_PAGESIZE);
  // Pages times page size gives bytes, and the two divisions below give mebibytes: 2097152 pages
  // of 4096 bytes print as 8192.
  const long long total = sysconf(_SC_PHYS_PAGES) * pageSize, free = sysconf(_SC_AVPHYS_PAGES) * pageSize;
  lines << QStringLiteral("Memory: %1; free %2").arg(total / 1024 / 1024).arg(free / 1024 / 1024);
  int width = 0, height = 0, depth = 0, ppi = 0;
  if (mainThread && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      width = screen->geometry().width();
      height = screen->geometry().height();
      depth = screen->depth();
      ppi = qRound(screen->logicalDotsPerInch());
    }
  }
  lines << QStringLiteral("Display: %1x%2 pixels, %3 bpp, %4 PPI").arg(width).arg(height).arg(depth).arg(ppi);
  lines << Separator;
  // The exception being reported is not in this list yet: ShowException adds it only after its
  // dialog has closed.
  if (!PrevExceptions().isEmpty()) lines << QStringLiteral("PrevExceptions:") << PrevExceptions() << Separator;
  return lines.join(CRLF) + CRLF;
}

void SaveDebugReport(const QString& report) {
  DeleteOldLogs(QStringLiteral("Error_*.log"), 2);
  // The name has to keep matching the pattern passed to DeleteOldLogs, or that call would no
  // longer cover these files.
  const QString name = PrivateLogsFolder() + QStringLiteral("Error_") +
                       DateTimeToQDateTime(Now()).toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss")) +
                       QStringLiteral(".log");
  WritePrivateFile(name, report.toUtf8());
}

void PrintReport(const QString& report) {
  const QByteArray bytes = report.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
  // TerminateHandler aborts after printing, and abort need not write out buffered data.
  std::fflush(stderr);
}

// Widgets may be used only on the main thread, need a QApplication rather than a plain
// QCoreApplication, and must not be created once the application is being torn down.
bool CanShowWindows() {
  return IsMainThread() && qobject_cast<QApplication*>(QCoreApplication::instance()) &&
         !QCoreApplication::closingDown();
}

/// The plain error message (the message box of the application's own error handling).
void ShowPlainError(const TExceptionInfo& E) {
  ShowMessageBox(ReportMessage(E), ApplicationTitle(), MB_OK | MB_ICONERROR);
}

// Reports a failure that nothing caught and then aborts. The report is printed before a dialog is
// tried, so the text is out even if the dialog fails.
[[noreturn]] void TerminateHandler() {
  static std::atomic<bool> entered{false};
  // A second entry, from another thread or from a failure inside the reporting itself, aborts at
  // once instead of starting another report.
  if (entered.exchange(true)) std::abort();
  // The abort below ends a reported failure; it is no crash to report again.
  RemoveSignalHooks();
  const std::exception_ptr e = std::current_exception();
  TExceptionInfo info = DescribeException(e);
  // std::terminate can be called with no exception active; the report then names that call in
  // place of a class.
  if (!e) info.ClassName = QStringLiteral("std::terminate");
  // The debug file and the usage event of CreateReport are kept to the main thread; any other
  // thread gets the text alone.
  const QString report = IsMainThread() ? CreateReport(info) : BuildReportText(info);
  PrintReport(report);
  // A window only from the main thread, with the event loop's objects intact.
  if (g_installed && CanShowWindows() && !g_showing) {
    g_showing = true;
    TExceptionDialog::ShowException(info, report);
  }
  std::abort();
}

}  // namespace

void SetUsageEventHook(TUsageEventHook Hook) { g_usageEvent = Hook ? std::move(Hook) : PostUsageEvent; }
void UsageEvent(const QString& Name, const QString& Value, const QString& Text) { g_usageEvent(Name, Value, Text); }
void SetLogStackSource(TReportTextSource Source) { g_logStack = Source ? std::move(Source) : GetLogStack; }
void SetActiveControlStackSource(TReportTextSource Source) {
  g_activeControls = Source ? std::move(Source) : GetActiveControlStack;
}

// The list is created on the first call, so it does not depend on the order in which static
// objects are initialized. UnInitializeHandler empties it.
QStringList& PrevExceptions() {
  static QStringList list;
  return list;
}

// A class named here gets a plain message box instead of the dialog; its report is still created
// and its usage event still posted.
QStringList& IgnoredExceptionClasses() {
  static QStringList list;
  return list;
}

QString ReportMessage(const TExceptionInfo& E) { return EnsureDot(E.IsExceptionObject ? E.Message : E.ClassName); }

// Call it once for an exception: each call posts a usage event and, in debug mode, saves a file.
QString CreateReport(const TExceptionInfo& E) {
  const QString report = BuildReportText(E);
  if (DebugMode) SaveDebugReport(report);
  g_usageEvent(QStringLiteral("Error"), ReportMessage(E), report);
  return report;
}

// ---- The dialog --------------------------------------------------------------------------

TExceptionDialog::TExceptionDialog(QWidget* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
  TextMemo = new QPlainTextEdit(this);
  TextMemo->setGeometry(SPix(56), SPix(8), SPix(336), SPix(82));
  TextMemo->setReadOnly(true);
  TextMemo->setFrameStyle(QFrame::NoFrame);
  TextMemo->setToolTip(QStringLiteral("Use Ctrl+C to copy the report to the clipboard"));
  // Without a frame and with the window's background showing through, the memo looks like a label
  // while its text can still be selected and scrolled.
  TextMemo->setBackgroundRole(QPalette::Window);
  TextMemo->viewport()->setAutoFillBackground(false);
  OkBtn = new QPushButton(QStringLiteral("&OK"), this);
  OkBtn->setGeometry(SPix(403), SPix(8), SPix(80), SPix(25));
  OkBtn->setDefault(true);
  SendBtn = new QPushButton(QStringLiteral("&Send"), this);
  SendBtn->setGeometry(SPix(403), SPix(40), SPix(80), SPix(25));
  SendBtn->setToolTip(QStringLiteral("Send bug report using default mail client"));
  DetailsBtn = new QPushButton(QStringLiteral("&Details"), this);
  DetailsBtn->setGeometry(SPix(403), SPix(72), SPix(80), SPix(25));
  DetailsBtn->setToolTip(QStringLiteral("Show or hide additional information|"));
  BevelDetails = new QFrame(this);
  BevelDetails->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  BevelDetails->setGeometry(SPix(3), SPix(104), SPix(485), SPix(2));
  DetailsMemo = new QPlainTextEdit(this);
  // The height is what the full dialog of 283 leaves below the memo's top at 108 with a margin of
  // 3, that is 172 before scaling.
  DetailsMemo->setGeometry(SPix(3), SPix(108), SPix(485), SPix(283 - 108 - 3));
  DetailsMemo->setReadOnly(true);
  QFont fixed(QStringLiteral("Courier New"));
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setPointSize(font().pointSize());
  DetailsMemo->setFont(fixed);
  DetailsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  DetailsMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  DetailsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(SendBtn, &QPushButton::clicked, this, [this] { SendBtnClick(); });
  connect(DetailsBtn, &QPushButton::clicked, this, [this] { DetailsBtnClick(); });
  // Key preview: Ctrl+C copies the whole report whichever control has the focus.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  installEventFilter(this);

  setFixedWidth(SPix(491));
  resize(SPix(491), SPix(283));
  // The dialog is laid out at full height and then collapsed, so the first expansion returns to
  // the height set here.
  FFullHeight = height();
  SetDetailsVisible(false);
  setWindowTitle(QStringLiteral("%1 - application error").arg(ApplicationTitle()));
}

void TExceptionDialog::SetReport(const TExceptionInfo& E, const QString& Report) {
  // The message gets uniform CR LF breaks first, since the replacement for the control below looks
  // only for CR LF and would leave a lone CR behind.
  FText = QStringLiteral(
              "There was an error during the execution of this program.\r\n"
              "Click \"Send\" to submit the report to the developer. Please also provide any steps necessary to "
              "reproduce the problem.\r\n\r\n") +
          AdjustLineBreaks(ShownMessage(ReportMessage(E)));
  FReport = Report;
  // The controls show lines ended by LF; the copied and mailed texts keep CR LF.
  TextMemo->setPlainText(QString(FText).replace(CRLF, QStringLiteral("\n")));
  DetailsMemo->setPlainText(QString(FReport).replace(CRLF, QStringLiteral("\n")));
}

QString TExceptionDialog::GetReportAsText() const {
  QString text = FText;
  // Closes the last line of the text if need be; the CR LF added after it then makes one blank
  // line before the report.
  if (!text.endsWith(CRLF)) text += CRLF;
  return text + CRLF + FReport;
}

void TExceptionDialog::SetDetailsVisible(bool Shown) {
  QString caption = DetailsBtn->text();
  // The old arrows are stripped before new ones are added, so they never pile up: "&Details >>"
  // becomes "&Details" and then "<< &Details".
  caption.remove(u'<').remove(u'>');
  caption = caption.trimmed();
  DetailsBtn->setText(Shown ? QStringLiteral("<< ") + caption : caption + QStringLiteral(" >>"));
  if (Shown) {
    // The collapsed state pins minimum and maximum to one height, so both limits have to be
    // changed before the resize below can take effect.
    setMinimumHeight(FNonDetailsHeight + SPix(100));
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    setMaximumHeight(screen ? screen->availableGeometry().height() : QWIDGETSIZE_MAX);
    resize(width(), FFullHeight);
  } else {
    // Remembers the current height, including one the user has dragged to, for the next expansion.
    FFullHeight = height();
    // Measured once, from the top of the dividing line, so that the collapsed dialog ends just
    // above it.
    if (FNonDetailsHeight == 0) FNonDetailsHeight = BevelDetails->y();
    setMinimumHeight(FNonDetailsHeight);
    setMaximumHeight(FNonDetailsHeight);
    resize(width(), FNonDetailsHeight);
  }
  // A disabled memo takes no focus, so Tab cannot move into the report while it lies outside the
  // collapsed dialog.
  DetailsMemo->setEnabled(Shown);
  FDetailsVisible = Shown;
}

void TExceptionDialog::resizeEvent(QResizeEvent* event) {
  if (FDetailsVisible)
    DetailsMemo->resize(DetailsMemo->width(), std::max(0, height() - DetailsMemo->y() - SPix(3)));
  QDialog::resizeEvent(event);
}

// Builds the mail link with Body percent-encoded. A body that makes the link too long is cut at a
// character boundary and ends in a note about the clipboard; the caller has to put the full text
// there, which is what Shortened tells it. Shortened may be null.
QString TExceptionDialog::MailtoLink(const QString& Body, bool* Shortened) {
  // A link is one argument for the program that opens it: it stays below the system's 128 KiB.
  constexpr qsizetype MaxLink = 100000;
  const QString head = QStringLiteral("mailto:") + QString::fromUtf8(ErrorReportAddress) +
                       QStringLiteral("?subject=Error%20log&body=");
  QByteArray body = QUrl::toPercentEncoding(Body);
  bool cut = false;
  if (head.size() + body.size() > MaxLink) {
    const QByteArray note =
        QUrl::toPercentEncoding(QStringLiteral("\r\n\r\n(The report was shortened; the whole report is on the clipboard.)"));
    // Room is counted in encoded bytes, because escapes make the text grow: a space takes 3 and an
    // accented letter such as é takes 6. The note is paid for in advance.
    const qsizetype room = MaxLink - head.size() - note.size();
    // Whole characters only: a surrogate pair is one character.
    qsizetype used = 0, i = 0;
    while (i < Body.size()) {
      const qsizetype n = Body[i].isHighSurrogate() && i + 1 < Body.size() && Body[i + 1].isLowSurrogate() ? 2 : 1;
      const qsizetype size = QUrl::toPercentEncoding(Body.mid(i, n)).size();
      // At this point used is the encoded length of the first i units of Body, so cutting the
      // encoded body at used can split neither an escape nor a character.
      if (used + size > room) break;
      used += size;
      i += n;
    }
    body = body.left(used) + note;
    cut = true;
  }
  if (Shortened) *Shortened = cut;
  return head + QString::fromLatin1(body);
}

void TExceptionDialog::SendBtnClick() {
  const QString text = GetReportAsText();
  bool shortened = false;
  const QString link = MailtoLink(text, &shortened);
  // The note in the shortened mail refers to the clipboard, so the whole text is put there before
  // the mail program opens.
  if (shortened) CopyToClipboard(text, true);
  ShellOpen(link);
}

void TExceptionDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for instance when a minimized window is
  // restored; only the program's own showing beeps.
  if (!event->spontaneous()) QApplication::beep();
}

void TExceptionDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  const QPixmap icon = style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(size);
  // The icon ends 15 units left of the text. Unscaled, with the text at 56 and an icon 32 wide, it
  // is drawn at 56 - 15 - 32 = 9.
  painter.drawPixmap(TextMemo->x() - SPix(15) - size, TextMemo->y(), icon);
}

bool TExceptionDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // This comes before the memos' own copy command, so Ctrl+C takes the whole report even when
    // part of a text is selected. Returning true keeps the key from the control.
    if (key->key() == Qt::Key_C && (key->modifiers() & Qt::ControlModifier)) {
      CopyToClipboard(GetReportAsText(), true);
      QApplication::beep();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool TExceptionDialog::Showing() { return g_showing; }

// Runs the dialog modally and returns when it is closed. The callers set g_showing beforehand;
// this method does not touch it.
void TExceptionDialog::ShowException(const TExceptionInfo& E, const QString& Report) {
  QWidget* owner = QApplication::activeWindow();
  {
    TExceptionDialog dialog(owner);
    dialog.SetReport(E, Report);
    // Without an active window there is nothing to center on, and the placement is left to Qt and
    // the window manager.
    if (owner) {
      const QRect frame = owner->frameGeometry();
      dialog.move(frame.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
    }
    dialog.exec();
  }
  PrevExceptions() << TimeOfDay(Now()) + QStringLiteral("  ") + (E.IsExceptionObject ? E.Message : E.ClassName);
}

// Handles an exception caught on the current thread. The open dialog runs its own event loop,
// whose events can raise again; such an exception is only printed, so dialogs do not stack.
void TExceptionDialog::ExceptionHandler(const std::exception_ptr& E) {
  if (!E) return;
  const TExceptionInfo info = DescribeException(E);
  const QString report = CreateReport(info);
  if (g_showing || !CanShowWindows()) {
    PrintReport(report);
    return;
  }
  g_showing = true;
  // A guard object clears the flag even when showing the window raises; otherwise later errors
  // would be printed without a dialog.
  struct TReset {
    ~TReset() { g_showing = false; }
  } reset;
  if (IgnoredExceptionClasses().contains(info.ClassName))
    ShowPlainError(info);
  else
    ShowException(info, report);
}

// Receives what RunHookedThread has queued. Unlike ExceptionHandler, it still tells the user when
// a dialog is already up, but with a plain box.
void TExceptionDialog::ExceptionThreadHandler(const TExceptionInfo& E) {
  const QString report = CreateReport(E);
  if (!CanShowWindows()) {
    PrintReport(report);
    return;
  }
  if (g_showing) {
    // The flag is left alone here because it belongs to the dialog that is still open underneath.
    ShowPlainError(E);
    return;
  }
  g_showing = true;
  struct TReset {
    ~TReset() { g_showing = false; }
  } reset;
  if (IgnoredExceptionClasses().contains(E.ClassName))
    ShowPlainError(E);
  else
    ShowException(E, report);
}

// ---- Hooks -------------------------------------------------------------------------------

void InitializeHandler() {
  // A second installation would store TerminateHandler as its own predecessor, and
  // UnInitializeHandler could then no longer restore the real one.
  if (g_installed) return;
  g_installed = true;
  StartExceptionTracking();
  g_previousTerminate = std::set_terminate(TerminateHandler);
  InstallSignalHooks(QStringLiteral(" Application: ") + ProductName + u' ' + ProgramVersion +
                     QStringLiteral("\n Application file: ") + ApplicationFile());
}

// Undoes InitializeHandler and does nothing without it; the saved terminate handler is valid only
// while g_installed is true.
void UnInitializeHandler() {
  if (!g_installed) return;
  RemoveSignalHooks();
  std::set_terminate(g_previousTerminate);
  g_previousTerminate = nullptr;
  StopExceptionTracking();
  g_installed = false;
  PrevExceptions().clear();
}

bool HandlerInstalled() { return g_installed; }

// Runs a thread's body and catches whatever it raises, since an exception that leaves a thread
// function ends the program through std::terminate.
void RunHookedThread(const QString& Description, const std::function<void()>& Body) {
  try {
    Body();
  } catch (...) {
    TExceptionInfo info = DescribeException(std::current_exception(), Description);
    QCoreApplication* app = QCoreApplication::instance();
    if (g_installed && qobject_cast<QApplication*>(app)) {
      // The description is captured by value because the call is queued: it runs later in the main
      // event loop, when this thread may be gone.
      QMetaObject::invokeMethod(app, [info] { TExceptionDialog::ExceptionThreadHandler(info); }, Qt::QueuedConnection);
    } else {
      PrintReport(BuildReportText(info));
    }
  }
}

// Catches what an event handler raises before it can unwind through Qt's event loop. With the
// handler installed the error is reported and the event counts as not handled; otherwise the
// exception goes on to the caller.
bool TQIROApplication::notify(QObject* receiver, QEvent* event) {
  std::exception_ptr error;
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    if (!g_installed) throw;
    error = std::current_exception();
  }
  // The dialog runs after the catch block has ended, so its event loop does not run inside the
  // handling of this exception; the exception_ptr keeps the object alive until then.
  TExceptionDialog::ExceptionHandler(error);
  return false;
}
