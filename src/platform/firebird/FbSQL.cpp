/*
 * Runs SQL statements and converts values between the engine's buffers and program types.
 * Preparing turns named parameters into question marks, describes columns and parameters, and lays
 * out one row buffer that the fields point into. Executing makes sure of a transaction, prepares
 * when needed, copies the bound values into a send buffer and, for a select, fetches the first row
 * at once. Each fetch overwrites the same buffer, so a field shows the current row only. Blob
 * contents travel by separate calls within the transaction, except small values sent inside the
 * statement's message.
 */
#include "platform/firebird/FbSQL.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/firebird/FbClient.h"
#include "platform/firebird/FbDatabase.h"

namespace {

// Days between Firebird's date origin (1858-11-17) and TDateTime's (1899-12-30).
constexpr int64_t kDateOffset = 15018;
constexpr int64_t kMSecsPerDay = 86400000;

// Rounds up to a multiple of 8 (1 gives 8, 8 gives 8, 9 gives 16), so that each slot in a buffer
// starts at an offset fit for an 8-byte value.
constexpr size_t Align8(size_t n) { return (n + 7) & ~size_t(7); }

// n may be at most 18: the next power no longer fits 64 bits. Zero or a negative n gives 1.
int64_t Pow10(int n) {
  int64_t r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

[[noreturn]] void ConversionError() { fb::Fail(QStringLiteral("Invalid data conversion")); }

// Whole numbers are tried first because a double cannot hold all 64-bit integers exactly. Text
// such as "12.5" or "1e3" takes the second way and gives 13 and 1000.
int64_t ParseInt64(const QByteArray& text) {
  bool ok = false;
  const QByteArray t = text.trimmed();
  const qlonglong v = t.toLongLong(&ok);
  if (ok) return v;
  const double d = t.toDouble(&ok);
  if (ok && std::isfinite(d)) return std::llround(d);
  fb::Fail(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromUtf8(t)));
}

// Builds the decimal text from integers, so no digit is lost to floating point. For v = -5 and
// scale -2, p is 100, the whole part is 0 and the fraction "5" is padded to "05", giving "-0.05".
// The sign is added by hand because a whole part of 0 cannot carry it.
QString ScaledToString(int64_t v, int scale) {
  if (scale >= 0) return QString::number(v);
  const int64_t p = Pow10(-scale);
  const bool neg = v < 0;
  // Negating as unsigned also works for the lowest 64-bit value, whose positive counterpart does
  // not fit int64_t.
  const uint64_t a = neg ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  QString frac = QString::number(a % uint64_t(p)).rightJustified(-scale, QLatin1Char('0'));
  return (neg ? QStringLiteral("-") : QString()) + QString::number(a / uint64_t(p)) + QLatin1Char('.') + frac;
}

}  // namespace

ISC_TIMESTAMP DateTimeToTimestamp(TDateTime value) {
  const int64_t ms = DateTimeToMSecs(value);
  int64_t days = ms / kMSecsPerDay;
  int64_t tms = ms % kMSecsPerDay;
  // Division rounds toward zero, but the engine's time of day cannot be negative. One millisecond
  // before the origin gives days 0 and tms -1, which becomes day -1 with 86399999 ms.
  if (tms < 0) {
    tms += kMSecsPerDay;
    --days;
  }
  ISC_TIMESTAMP ts;
  ts.timestamp_date = static_cast<ISC_DATE>(days + kDateOffset);
  // The engine counts time in ten-thousandths of a second, ten to a millisecond.
  ts.timestamp_time = static_cast<ISC_TIME>(tms * 10);
  return ts;
}

// Adding 5 before the division rounds to the nearest millisecond: 14 units give 1 ms, 15 give 2.
TDateTime TimestampToDateTime(const ISC_TIMESTAMP& ts) {
  const int64_t ms = (static_cast<int64_t>(ts.timestamp_date) - kDateOffset) * kMSecsPerDay +
                     (static_cast<int64_t>(ts.timestamp_time) + 5) / 10;
  return MSecsToDateTime(ms);
}

// ---------------------------------------------------------------------------------------------
// TFbField

QString TFbField::Name() const { return QString::fromUtf8(FVar->aliasname, FVar->aliasname_length); }

// NULL reads as 0. Scaled integers are rounded at the end, while booleans, floating-point values
// and text return from within the switch because sqlscale does not apply to them.
int64_t TFbField::AsInt64() const {
  if (IsNull()) return 0;
  const char* d = FVar->sqldata;
  int64_t v;
  switch (SQLType()) {
    // The value is copied out by memcpy, as the buffer is plain bytes and must not be read through
    // a pointer of another type.
    case SQL_SHORT: { int16_t x; std::memcpy(&x, d, 2); v = x; break; }
    case SQL_LONG: { int32_t x; std::memcpy(&x, d, 4); v = x; break; }
    case SQL_INT64: std::memcpy(&v, d, 8); break;
    case SQL_BOOLEAN: return *d ? 1 : 0;
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: return std::llround(AsDouble());
    case SQL_TEXT: case SQL_VARYING: return ParseInt64(AsByteArray());
    default: ConversionError();
  }
  // Rounds halves away from zero, using integers only. With scale -2, 12345 gives q 123 and r 45,
  // and 90 is below 100, so the result is 123; -12350 gives q -123 and r -50, and 100 reaches 100,
  // so the result is -124.
  if (FVar->sqlscale < 0) {
    const int64_t p = Pow10(-FVar->sqlscale);
    const int64_t q = v / p, r = v % p;
    if (2 * (r < 0 ? -r : r) >= p) return q + (v < 0 ? -1 : 1);
    return q;
  }
  return v;
}

int32_t TFbField::AsInteger() const { return static_cast<int32_t>(AsInt64()); }

double TFbField::AsDouble() const {
  if (IsNull()) return 0;
  const char* d = FVar->sqldata;
  switch (SQLType()) {
    case SQL_FLOAT: { float x; std::memcpy(&x, d, 4); return x; }
    case SQL_DOUBLE: case SQL_D_FLOAT: { double x; std::memcpy(&x, d, 8); return x; }
    case SQL_SHORT: case SQL_LONG: case SQL_INT64: {
      int64_t v;
      if (SQLType() == SQL_SHORT) { int16_t x; std::memcpy(&x, d, 2); v = x; }
      else if (SQLType() == SQL_LONG) { int32_t x; std::memcpy(&x, d, 4); v = x; }
      else std::memcpy(&v, d, 8);
      // A stored 12345 with scale -2 gives 123.45.
      return FVar->sqlscale < 0 ? double(v) / double(Pow10(-FVar->sqlscale)) : double(v);
    }
    case SQL_TEXT: case SQL_VARYING: {
      bool ok = false;
      const double v = AsByteArray().trimmed().toDouble(&ok);
      // Text that is not a number, an empty one included, raises the conversion error instead of
      // reading as 0.
      if (!ok) ConversionError();
      return v;
    }
    case SQL_TIMESTAMP: case SQL_TYPE_DATE: case SQL_TYPE_TIME: return AsDateTime().Value;
    default: ConversionError();
  }
}

TDateTime TFbField::AsDateTime() const {
  if (IsNull()) return TDateTime();
  const char* d = FVar->sqldata;
  // Starts as zero, so a plain date gets midnight as its time.
  ISC_TIMESTAMP ts{};
  switch (SQLType()) {
    case SQL_TIMESTAMP: std::memcpy(&ts, d, sizeof ts); break;
    case SQL_TYPE_DATE: std::memcpy(&ts.timestamp_date, d, sizeof(ISC_DATE)); break;
    case SQL_TYPE_TIME:
      // A time without a date is put on day zero of TDateTime, so the result holds the time of day
      // alone.
      ts.timestamp_date = static_cast<ISC_DATE>(kDateOffset);
      std::memcpy(&ts.timestamp_time, d, sizeof(ISC_TIME));
      break;
    default: ConversionError();
  }
  return TimestampToDateTime(ts);
}

QByteArray TFbField::AsByteArray() const {
  if (IsNull()) return QByteArray();
  const char* d = FVar->sqldata;
  switch (SQLType()) {
    // Takes the full declared length with the padding blanks; AsString strips them.
    case SQL_TEXT: return QByteArray(d, FVar->sqllen);
    case SQL_VARYING: {
      // The text is preceded by a two-byte length, low byte first. The casts to unsigned keep a
      // byte above 127 from turning negative: C8 00 means 200.
      const uint16_t n = static_cast<uint8_t>(d[0]) | (static_cast<uint8_t>(d[1]) << 8);
      return QByteArray(d + 2, n);
    }
    // The row holds only the blob's id. Its contents are read now, on each call, so the
    // transaction must still be active.
    case SQL_BLOB: {
      ISC_QUAD id;
      std::memcpy(&id, d, sizeof id);
      return FOwner->ReadBlob(id);
    }
    default: return AsString().toUtf8();
  }
}

QString TFbField::AsString() const {
  if (IsNull()) return QString();
  switch (SQLType()) {
    case SQL_TEXT: {
      const char* d = FVar->sqldata;
      // CHAR values come padded with blanks to the declared length. Blanks that were stored on
      // purpose at the end go as well.
      int n = FVar->sqllen;
      while (n > 0 && d[n - 1] == ' ') --n;
      return QString::fromUtf8(d, n);
    }
    case SQL_VARYING: case SQL_BLOB: return QString::fromUtf8(AsByteArray());
    case SQL_SHORT: case SQL_LONG: case SQL_INT64: {
      int64_t v;
      const char* d = FVar->sqldata;
      if (SQLType() == SQL_SHORT) { int16_t x; std::memcpy(&x, d, 2); v = x; }
      else if (SQLType() == SQL_LONG) { int32_t x; std::memcpy(&x, d, 4); v = x; }
      else std::memcpy(&v, d, 8);
      return ScaledToString(v, FVar->sqlscale);
    }
    // Fifteen significant digits hide the binary rounding of a double: 0.1 prints as "0.1".
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: return QString::number(AsDouble(), 'g', 15);
    case SQL_BOOLEAN: return *FVar->sqldata ? QStringLiteral("True") : QStringLiteral("False");
    case SQL_TIMESTAMP:
      return DateTimeToQDateTime(AsDateTime()).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    case SQL_TYPE_DATE: return DateTimeToQDateTime(AsDateTime()).toString(QStringLiteral("yyyy-MM-dd"));
    case SQL_TYPE_TIME: return DateTimeToQDateTime(AsDateTime()).toString(QStringLiteral("hh:mm:ss.zzz"));
    default: ConversionError();
  }
}

QByteArray TFbField::AsBlob() const { return AsByteArray(); }

// ---------------------------------------------------------------------------------------------
// TFbParam

void TFbParam::SetInt64(int64_t value) {
  FKind = Kind::Int64;
  FNum.Int = value;
  // Lets go of a text or blob bound earlier, which would otherwise stay in memory.
  FBytes.clear();
}

void TFbParam::SetDouble(double value) {
  FKind = Kind::Double;
  FNum.Dbl = value;
  FBytes.clear();
}

void TFbParam::SetDateTime(TDateTime value) {
  FKind = Kind::Timestamp;
  FNum.Ts = DateTimeToTimestamp(value);
  FBytes.clear();
}

void TFbParam::SetBytes(const QByteArray& value) {
  FKind = Kind::Text;
  FBytes = value;  // shared, not copied
}

void TFbParam::SetString(const QString& value) { SetBytes(value.toUtf8()); }

// An empty value is either NULL or a real empty blob. FEmptyBlob carries that choice to
// FillSendBuffers, which otherwise sends empty bytes for a blob column as NULL.
void TFbParam::SetBlob(const QByteArray& value, bool EmptyIsNull) {
  if (value.isEmpty() && EmptyIsNull) {
    SetNull();
    return;
  }
  FKind = Kind::Blob;
  FBytes = value;
  FEmptyBlob = value.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// TFbSQL

void TFbSQL::DAFree::operator()(XSQLDA* p) const { std::free(p); }

namespace {

// The block comes from calloc, so its owner must release it with free, as DAFree does. sqln tells
// the library how many entries there is room for, and at least one is always allocated.
XSQLDA* AllocDA(int n) {
  if (n < 1) n = 1;
  auto* da = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
  if (!da) throw std::bad_alloc();
  da->version = SQLDA_VERSION1;
  da->sqln = static_cast<ISC_SHORT>(n);
  return da;
}
}  // namespace

// SetDatabase also puts the statement on the database's list, through which closing the connection
// or ending a transaction reaches it.
TFbSQL::TFbSQL(TFbDatabase* database, TFbTransaction* transaction) {
  SetDatabase(database);
  FTransaction = transaction;
}

TFbSQL::~TFbSQL() {
  ReleaseHandle();
  if (FDatabase) {
    auto& l = FDatabase->FStatements;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
  }
}

void TFbSQL::SetDatabase(TFbDatabase* database) {
  if (database == FDatabase) return;
  // The statement handle belongs to the old connection, so it is dropped before the pointer
  // changes.
  ReleaseHandle();
  if (FDatabase) {
    auto& l = FDatabase->FStatements;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
  }
  FDatabase = database;
  if (FDatabase) FDatabase->FStatements.push_back(this);
}

void TFbSQL::SetTransaction(TFbTransaction* transaction) {
  if (transaction == FTransaction) return;
  // A cursor lives in the transaction that opened it, so it cannot go on under another one. The
  // statement stays prepared.
  Close();
  FTransaction = transaction;
}

void TFbSQL::Fail(const QString& message) const { fb::Fail(message); }

void TFbSQL::FieldOutOfRange(int index) const {
  Fail(QStringLiteral("Field index %1 out of range (%2 fields)").arg(index).arg(FieldCount()));
}

// Gives the same process-wide field on each call. It belongs to no statement and stays NULL, so
// its readers return their NULL results without touching a row buffer.
TFbField& TFbSQL::NullField() {
  // The engine describes the literal `null` of a select list as a nullable CHAR(1) named
  // CONSTANT; its indicator always says NULL.
  static short indicator = -1;
  static char data[8] = {};
  static XSQLVAR var = [] {
    XSQLVAR v{};
    // The lowest bit of sqltype marks a value that may be NULL.
    v.sqltype = SQL_TEXT | 1;
    v.sqllen = 1;
    v.sqldata = data;
    v.sqlind = &indicator;
    const char name[] = "CONSTANT";
    std::memcpy(v.sqlname, name, sizeof name - 1);
    v.sqlname_length = sizeof name - 1;
    std::memcpy(v.aliasname, name, sizeof name - 1);
    v.aliasname_length = sizeof name - 1;
    return v;
  }();
  static TFbField field = [] {
    TFbField f;
    f.FVar = &var;
    f.FIndex = -1;
    return f;
  }();
  return field;
}

// The statement must be prepared first, since the columns are unknown before that. Executing,
// closing or unpreparing drops the map, so it has to be set again after ExecQuery. The check
// covers the whole map before anything is stored, so a failure keeps the old one.
void TFbSQL::SetFieldMap(std::vector<int> map) {
  for (int column : map)
    if (column >= static_cast<int>(FFields.size()))
      Fail(QStringLiteral("Column map names result column %1 of %2").arg(column).arg(FFields.size()));
  FFieldMap = std::move(map);
}

void TFbSQL::CheckDatabase() const {
  if (!FDatabase) Fail(QStringLiteral("Database not assigned"));
  if (!FDatabase->Connected()) Fail(QStringLiteral("Database not open"));
}

// Text ending in a line break gives no extra empty line: "a\r\nb\n" gives "a" and "b", and an
// empty text gives an empty list.
QStringList TFbSQL::SQL() const {
  QString t = FText;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QStringList lines = t.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Nothing is sent to the engine here; the new text is prepared at the first use that needs it. An
// open cursor is closed without an error.
void TFbSQL::SetSQL(const QString& text) {
  if (FOpen) Close();
  FText = text;
  FTrimmed = text.trimmed();
  Unprepare();
}

void TFbSQL::SetSQL(const QStringList& lines) { SetSQL(lines.join(QLatin1Char('\n'))); }

void TFbSQL::SetParamCheck(bool on) {
  if (on == FParamCheck) return;
  if (FOpen) Close();
  FParamCheck = on;
  Unprepare();
}

// Forgets the description but keeps the engine's statement handle, which the next Prepare uses
// again. References to fields and parameters taken earlier become invalid.
void TFbSQL::Unprepare() {
  if (FOpen) Close();
  FFieldMap.clear();
  FPrepared = false;
  FType = TFbStatementType::Unknown;
  FFields.clear();
  FParams.clear();
}

// Unlike Unprepare, this gives the handle back to the engine, so it must run while the connection
// is still up. The result of the call is ignored because the function must not throw.
void TFbSQL::ReleaseHandle() noexcept {
  FOpen = false;
  FEof = true;
  FFieldMap.clear();
  if (FHandle) {
    ISC_STATUS_ARRAY status;
    isc_dsql_free_statement(status, &FHandle, DSQL_drop);
    FHandle = 0;
  }
  FPrepared = false;
  FType = TFbStatementType::Unknown;
  FFields.clear();
  FParams.clear();
}

// Called around the end of a transaction. The cursor is closed, but the handle and description
// stay, so the statement can run again in the next transaction without being prepared anew.
void TFbSQL::CursorEnded() noexcept {
  FFieldMap.clear();
  if (!FOpen) return;
  ISC_STATUS_ARRAY status;
  isc_dsql_free_statement(status, &FHandle, DSQL_close);
  FOpen = false;
  FEof = true;
}

// Copies the text and replaces each named parameter by "?". "ID = :ID and T = ':x'" becomes "ID =
// ? and T = ':x'" with the one name ID. Literals, quoted names and comments are copied whole, so a
// colon inside them is no parameter. A name used twice is listed twice, because each "?" is a
// parameter of its own and names are matched by position.
QString TFbSQL::ProcessParams(const QString& text, QStringList* names) {
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  qsizetype i = 0;
  // A digit may start a name, so ":1" is a parameter, while a colon before another sign, as in
  // ":=", is copied unchanged.
  auto isNameStart = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
  auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
  while (i < n) {
    const QChar c = text[i];
    // Q'<x>...<x>' literals of Firebird 3, with bracket pairs as delimiters.
    if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) && i + 2 < n && text[i + 1] == QLatin1Char('\'') &&
        (i == 0 || !isNameChar(text[i - 1]))) {
      // The literal ends only where this delimiter is followed by a quote, so in q'{it's}' the
      // inner quote does not end it.
      QChar close = text[i + 2];
      if (close == QLatin1Char('(')) close = QLatin1Char(')');
      else if (close == QLatin1Char('{')) close = QLatin1Char('}');
      else if (close == QLatin1Char('[')) close = QLatin1Char(']');
      else if (close == QLatin1Char('<')) close = QLatin1Char('>');
      qsizetype j = i + 3;
      while (j + 1 < n && !(text[j] == close && text[j + 1] == QLatin1Char('\''))) ++j;
      // Steps over the delimiter and the quote. An unfinished literal runs to the end of the text.
      j = std::min(n, j + 2);
      out += QStringView(text).mid(i, j - i);
      i = j;
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      // A doubled quote needs no special case: 'it''s' is read as two literals side by side and
      // copied unchanged.
      qsizetype j = text.indexOf(c, i + 1);
      j = j < 0 ? n : j + 1;
      out += QStringView(text).mid(i, j - i);
      i = j;
    } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
      qsizetype j = text.indexOf(QLatin1String("*/"), i + 2);
      j = j < 0 ? n : j + 2;
      out += QStringView(text).mid(i, j - i);
      i = j;
    } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
      qsizetype j = text.indexOf(QLatin1Char('\n'), i + 2);
      // The line break stays outside the comment and is copied by the next round, so the code
      // after it remains on its own line.
      j = j < 0 ? n : j;
      out += QStringView(text).mid(i, j - i);
      i = j;
    } else if (c == QLatin1Char(':') && i + 1 < n && isNameStart(text[i + 1])) {
      qsizetype j = i + 1;
      while (j < n && isNameChar(text[j])) ++j;
      if (names) names->append(text.mid(i + 1, j - i - 1));
      out += QLatin1Char('?');
      i = j;
    } else if (c == QLatin1Char(':') && i + 1 < n && text[i + 1] == QLatin1Char('"')) {
      qsizetype j = text.indexOf(QLatin1Char('"'), i + 2);
      j = j < 0 ? n : j + 1;
      // The name lies between the quotes: for :"ab" at i = 0, j is 5 and the length is 5 - 0 - 3 =
      // 2.
      if (names) names->append(text.mid(i + 2, std::max<qsizetype>(0, j - i - 3)));
      out += QLatin1Char('?');
      i = j;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Asks the engine to compile the text and then reads back the statement's kind, columns and
// parameters. A second call does nothing until the text changes or the handle is released.
void TFbSQL::Prepare() {
  if (FOpen) Fail(QStringLiteral("Cannot prepare a statement whose cursor is open"));
  if (FPrepared) return;
  CheckDatabase();
  if (FTrimmed.isEmpty()) Fail(QStringLiteral("Empty SQL statement"));
  ISC_STATUS_ARRAY status;
  if (!FHandle) {
    isc_dsql_allocate_statement(status, FDatabase->Handle(), &FHandle);
    fb::Check(status);
  }
  QStringList names;
  const QByteArray sql = (FParamCheck ? ProcessParams(FText, &names) : FText).toUtf8();
  // Eight columns are a first guess; DescribeOutput enlarges the area when the statement has more.
  if (!FOutDA) FOutDA.reset(AllocDA(8));
  isc_tr_handle noTr = 0;
  // Handle() also starts a deferred transaction in the engine. Without an assigned transaction the
  // library gets an empty handle.
  isc_tr_handle* tr = FTransaction ? FTransaction->Handle() : &noTr;
  // The length parameter has 16 bits. For longer text, 0 tells the library to look for the
  // terminating zero, which QByteArray supplies.
  isc_dsql_prepare(status, tr, &FHandle, sql.size() > 65535 ? 0 : static_cast<unsigned short>(sql.size()),
                   sql.constData(), static_cast<unsigned short>(FDatabase->SQLDialect()), FOutDA.get());
  fb::Check(status);

  static const char kTypeItem[] = {isc_info_sql_stmt_type};
  char res[16] = {};
  isc_dsql_sql_info(status, &FHandle, sizeof kTypeItem, kTypeItem, sizeof res, res);
  fb::Check(status);
  FType = TFbStatementType::Unknown;
  // The answer is the item code, a two-byte length and then the value, which therefore starts at
  // offset 3.
  if (res[0] == isc_info_sql_stmt_type) {
    const short len = static_cast<short>(isc_vax_integer(res + 1, 2));
    FType = static_cast<TFbStatementType>(isc_vax_integer(res + 3, len));
  }
  DescribeOutput();
  DescribeInput(names);
  // Set last: if one of the steps above throws, the next call prepares from the beginning.
  FPrepared = true;
  FEof = true;
}

void TFbSQL::DescribeOutput() {
  ISC_STATUS_ARRAY status;
  // sqld is the real number of columns. With 20 columns and room for 8 the description is
  // incomplete, so it is requested again with an area of the right size.
  if (FOutDA->sqld > FOutDA->sqln) {
    FOutDA.reset(AllocDA(FOutDA->sqld));
    isc_dsql_describe(status, &FHandle, 1, FOutDA.get());
    fb::Check(status);
  }
  const int n = FOutDA->sqld;
  size_t total = 0;
  std::vector<size_t> offsets(n);
  for (int i = 0; i < n; ++i) {
    XSQLVAR& v = FOutDA->sqlvar[i];
    offsets[i] = total;
    // A VARYING column needs two more bytes for its length: sqllen 10 takes 12 bytes and so a slot
    // of 16.
    size_t size = static_cast<size_t>(v.sqllen) + ((v.sqltype & ~1) == SQL_VARYING ? 2 : 0);
    total += Align8(std::max<size_t>(size, 1));
  }
  // The buffer gets its final size before pointers into it are handed out, since a later resize
  // could move it.
  FRowBuf.assign(total, 0);
  FOutInd.assign(n, 0);
  FFields.resize(n);
  for (int i = 0; i < n; ++i) {
    XSQLVAR& v = FOutDA->sqlvar[i];
    v.sqldata = FRowBuf.data() + offsets[i];
    v.sqlind = &FOutInd[i];
    FFields[i].FOwner = this;
    FFields[i].FVar = &v;
    FFields[i].FIndex = i;
  }
}

void TFbSQL::DescribeInput(const QStringList& names) {
  ISC_STATUS_ARRAY status;
  if (!FInDA || FInDA->sqln < std::max<int>(1, static_cast<int>(names.size())))
    FInDA.reset(AllocDA(std::max<int>(8, static_cast<int>(names.size()))));
  isc_dsql_describe_bind(status, &FHandle, 1, FInDA.get());
  fb::Check(status);
  if (FInDA->sqld > FInDA->sqln) {
    FInDA.reset(AllocDA(FInDA->sqld));
    isc_dsql_describe_bind(status, &FHandle, 1, FInDA.get());
    fb::Check(status);
  }
  const int n = FInDA->sqld;
  FParams.clear();
  // The parameters start afresh, so values bound before an earlier Unprepare are gone.
  FParams.resize(n);
  FInInd.assign(n, 0);
  for (int i = 0; i < n; ++i) {
    XSQLVAR& v = FInDA->sqlvar[i];
    TFbParam& p = FParams[i];
    p.FOwner = this;
    p.FVar = &v;
    p.FIndex = i;
    // The description is kept apart from the XSQLVAR because FillSendBuffers overwrites type,
    // length and scale there. Without this copy a second execution would take the type last sent
    // for the type of the target.
    p.FDescType = static_cast<short>(v.sqltype & ~1);
    p.FDescLen = v.sqllen;
    p.FDescSubType = v.sqlsubtype;
    p.FDescScale = v.sqlscale;
    // Names go by position. With parameter checking off the list is empty and parameters are
    // reached by index only.
    if (i < names.size()) p.FName = names[i];
    v.sqlind = &FInInd[i];
  }
}

// Gives the first match, or null when there is none. It does not prepare the statement, so before
// Prepare it finds nothing.
TFbField* TFbSQL::FieldByName(const QString& name) {
  for (TFbField& f : FFields)
    if (f.Name().compare(name, Qt::CaseInsensitive) == 0) return &f;
  return nullptr;
}

// Prepares on demand, because the parameters are known only from the engine's description. The
// reference is good until the statement is prepared again.
TFbParam& TFbSQL::Params(int index) {
  if (!FPrepared) Prepare();
  if (index < 0 || index >= static_cast<int>(FParams.size()))
    Fail(QStringLiteral("Parameter index %1 out of range (%2 parameters)").arg(index).arg(FParams.size()));
  return FParams[index];
}

// When a name occurs more than once this gives its first place; the others have to be set through
// Params.
TFbParam* TFbSQL::ParamByName(const QString& name) {
  if (!FPrepared) Prepare();
  for (TFbParam& p : FParams)
    if (p.FName.compare(name, Qt::CaseInsensitive) == 0) return &p;
  return nullptr;
}

namespace {

// A blob value of at most this many bytes goes inside the statement's message, as text the
// engine turns into the blob, instead of being written as a blob of its own first (over a
// network two round trips each, creating and closing it). Up to kInlineBlobsTotal bytes per
// execution, so that the message stays well within the engine's limits.
constexpr size_t kInlineBlob = 32000;
constexpr size_t kInlineBlobsTotal = 32000;

// Only where the engine stores the bytes as they are: a binary blob, or a text blob whose
// character set (kept in sqlscale by the description) is NONE or OCTETS.
bool InlineBlobTarget(const TFbParam& p) {
  return p.SQLType() == SQL_BLOB && (p.SQLSubType() == 0 || (p.SQLSubType() == 1 && p.SQLBlobCharSet() <= 1));
}

}  // namespace

// Works in two passes: the first adds up the slot sizes, the second copies the values and sets the
// pointers. The buffer may move when it grows, so no pointer can be set earlier. Both passes must
// arrive at the same size for each value, or the slots would overlap.
void TFbSQL::FillSendBuffers() {
  const int n = static_cast<int>(FParams.size());
  if (n == 0) return;
  size_t total = 0, inlined = 0;
  FInline.assign(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    TFbParam& p = FParams[i];
    // Fits an integer, a double, a timestamp and a blob id alike.
    size_t size = 8;
    switch (p.FKind) {
      case TFbParam::Kind::Null:
        size = static_cast<size_t>(p.FDescLen) + (p.FDescType == SQL_VARYING ? 2 : 0);
        break;
      case TFbParam::Kind::Text:
      case TFbParam::Kind::Blob:
        if (p.FDescType != SQL_BLOB) {
          // sqllen is a signed 16-bit number, so 32767 bytes is the most one text value can have.
          size = std::min<size_t>(p.FBytes.size(), 32767);
        } else if (!p.FBytes.isEmpty() && InlineBlobTarget(p) && static_cast<size_t>(p.FBytes.size()) <= kInlineBlob &&
                   inlined + static_cast<size_t>(p.FBytes.size()) <= kInlineBlobsTotal) {
          // The total counts over the whole execution: of two blobs of 20000 and 15000 bytes the
          // first goes inline, and the second, which would make 35000, is written as a blob of its
          // own.
          FInline[static_cast<size_t>(i)] = 1;
          size = static_cast<size_t>(p.FBytes.size());
          inlined += size;
        }
        break;
      default: break;
    }
    total += Align8(std::max<size_t>(size, 1));
  }
  // The buffer only grows, so repeated executions reuse it without allocating.
  if (FSendBuf.size() < total) FSendBuf.resize(total);
  char* buf = FSendBuf.data();
  size_t off = 0;
  for (int i = 0; i < n; ++i) {
    TFbParam& p = FParams[i];
    XSQLVAR& v = FInDA->sqlvar[i];
    char* d = buf + off;
    v.sqldata = d;
    v.sqlind = &FInInd[i];
    FInInd[i] = 0;
    // Values are sent unscaled and the engine converts them: the integer 5 for a NUMERIC(9,2)
    // column arrives as 5.00.
    v.sqlscale = 0;
    v.sqlsubtype = p.FDescSubType;  // as described, also after a value sent inline
    size_t size = 8;
    switch (p.FKind) {
      case TFbParam::Kind::Null:
        size = static_cast<size_t>(p.FDescLen) + (p.FDescType == SQL_VARYING ? 2 : 0);
        std::memset(d, 0, std::max<size_t>(size, 1));
        // NULL is sent with the described type and a zeroed slot; the indicator -1 is what makes
        // it NULL.
        v.sqltype = static_cast<ISC_SHORT>(p.FDescType | 1);
        v.sqllen = p.FDescLen;
        FInInd[i] = -1;
        break;
      case TFbParam::Kind::Int64:
        std::memcpy(d, &p.FNum.Int, 8);
        // The type sent is that of the bound value, not of the column; the engine does the
        // conversion.
        v.sqltype = SQL_INT64 | 1;
        v.sqllen = 8;
        break;
      case TFbParam::Kind::Double:
        std::memcpy(d, &p.FNum.Dbl, 8);
        v.sqltype = SQL_DOUBLE | 1;
        v.sqllen = 8;
        break;
      case TFbParam::Kind::Timestamp:
        std::memcpy(d, &p.FNum.Ts, 8);
        v.sqltype = SQL_TIMESTAMP | 1;
        v.sqllen = 8;
        break;
      case TFbParam::Kind::Text:
      case TFbParam::Kind::Blob:
        if (FInline[static_cast<size_t>(i)]) {
          size = static_cast<size_t>(p.FBytes.size());
          std::memcpy(d, p.FBytes.constData(), size);
          // Inline blobs do not pass through WriteBlob, so its handler is called here, on the copy
          // in the send buffer.
          if (FDatabase->BeforeBufferWrite) FDatabase->BeforeBufferWrite(d, static_cast<int>(size));
          v.sqltype = SQL_TEXT | 1;
          v.sqlsubtype = 0;  // character set NONE: the bytes as they are
          v.sqllen = static_cast<ISC_SHORT>(size);
        } else if (p.FDescType == SQL_BLOB) {
          v.sqltype = SQL_BLOB | 1;
          v.sqllen = 8;
          // Empty bytes mean NULL for a blob column, unless SetBlob was told to keep an empty
          // value. That one goes through WriteBlob and becomes a blob of length 0.
          if (p.FBytes.isEmpty() && !(p.FKind == TFbParam::Kind::Blob && p.FEmptyBlob)) {
            std::memset(d, 0, 8);
            FInInd[i] = -1;
          } else {
            // The blob is created before the statement runs and only its id is sent, so the
            // transaction has to be active by now.
            const ISC_QUAD id = WriteBlob(p.FBytes);
            std::memcpy(d, &id, 8);
          }
        } else {
          size = std::min<size_t>(p.FBytes.size(), 32767);
          // Only character columns limit the length. For others the described length is the size
          // of the binary form, such as 4 for a date, and cutting "2024-01-31" to it would destroy
          // the value.
          if ((p.FDescType == SQL_TEXT || p.FDescType == SQL_VARYING) && size > size_t(p.FDescLen))
            size = static_cast<size_t>(p.FDescLen);
          if (size) std::memcpy(d, p.FBytes.constData(), size);
          v.sqltype = SQL_TEXT | 1;
          v.sqllen = static_cast<ISC_SHORT>(size);
          size = std::min<size_t>(p.FBytes.size(), 32767);  // the slot reserved above
        }
        break;
    }
    off += Align8(std::max<size_t>(size, 1));
  }
}

// The order matters: the transaction comes first because preparing and writing blobs use its
// handle, and the buffers can be filled only once the parameters are described. A select must be
// closed before it can be executed again.
void TFbSQL::ExecQuery() {
  CheckDatabase();
  if (FOpen) Fail(QStringLiteral("Cannot execute a statement whose cursor is open"));
  if (!FTransaction) Fail(QStringLiteral("Transaction not assigned"));
  FFieldMap.clear();
  FTransaction->EnsureActive();
  Prepare();
  FillSendBuffers();
  if ((FType == TFbStatementType::Insert || FType == TFbStatementType::Update) && FDatabase->BeforeSQLWrite)
    FDatabase->BeforeSQLWrite(*this);
  ISC_STATUS_ARRAY status;
  XSQLDA* in = FParams.empty() ? nullptr : FInDA.get();
  const auto dialect = static_cast<unsigned short>(FDatabase->SQLDialect());
  switch (FType) {
    case TFbStatementType::Select:
    case TFbStatementType::SelectForUpdate:
      isc_dsql_execute2(status, FTransaction->Handle(), &FHandle, dialect, in, nullptr);
      fb::Check(status);
      FOpen = true;
      FEof = false;
      // The first row is loaded right away, so the caller can read fields at once and sees an
      // empty result by the end flag.
      Next();
      break;
    case TFbStatementType::ExecProcedure:
      isc_dsql_execute2(status, FTransaction->Handle(), &FHandle, dialect, in,
                        FFields.empty() ? nullptr : FOutDA.get());
      fb::Check(status);
      // A procedure returns its single row with the call itself. There is no cursor, so the fields
      // can be read but Next() fails.
      FEof = FFields.empty();
      break;
    default:
      isc_dsql_execute(status, FTransaction->Handle(), &FHandle, dialect, in);
      fb::Check(status);
      FEof = true;
      // The library clears the transaction handle when the statement itself ends the transaction.
      if (!FTransaction->Active()) {
        // A COMMIT or ROLLBACK statement ended the transaction: its cursors are gone.
        for (TFbSQL* s : FDatabase->FStatements)
          if (s->FTransaction == FTransaction) s->CursorEnded();
      }
      break;
  }
}

// Once the end is reached further calls just return false, without asking the engine.
bool TFbSQL::Next() {
  if (FEof) return false;
  if (!FOpen) Fail(QStringLiteral("Cursor is not open"));
  ISC_STATUS_ARRAY status;
  const ISC_STATUS r = isc_dsql_fetch(status, &FHandle, static_cast<unsigned short>(FDatabase->SQLDialect()),
                                      FOutDA.get());
  // 100 is the fetch result for "no more rows". The cursor stays open until Close, so the
  // statement cannot be executed again before that.
  if (r == 100) {
    FEof = true;
    return false;
  }
  if (r != 0) fb::Check(status);
  // Runs on the row buffer before the caller sees the row, so the fields already show the
  // transformed values.
  if (FDatabase->AfterSQLRead) FDatabase->AfterSQLRead(*this);
  return true;
}

// May be called at any time, also without a cursor. Errors of the engine are ignored, and the
// statement stays prepared for another execution.
void TFbSQL::Close() {
  if (FOpen) {
    ISC_STATUS_ARRAY status;
    isc_dsql_free_statement(status, &FHandle, DSQL_close);
  }
  FOpen = false;
  FEof = true;
  FFieldMap.clear();
}

// Asks the engine for its record counts and picks the one that suits the kind of statement.
// Returns -1 when nothing is prepared, the answer has another form or the kind has no count.
int64_t TFbSQL::RowsAffected() {
  if (!FPrepared || !FHandle) return -1;
  static const char kItem[] = {isc_info_sql_records};
  char res[64] = {};
  ISC_STATUS_ARRAY status;
  isc_dsql_sql_info(status, &FHandle, sizeof kItem, kItem, sizeof res, res);
  fb::Check(status);
  if (res[0] != isc_info_sql_records) return -1;
  int64_t sel = 0, ins = 0, upd = 0, del = 0;
  // Skips the outer item code and its two-byte length. What follows is a list of counts, each an
  // item code, a two-byte length and a value, closed by isc_info_end.
  const char* p = res + 3;
  const char* end = res + sizeof res;
  while (p < end && *p != isc_info_end) {
    const char item = *p++;
    const short len = static_cast<short>(isc_vax_integer(p, 2));
    p += 2;
    const int64_t v = isc_vax_integer(p, len);
    p += len;
    switch (item) {
      case isc_info_req_select_count: sel = v; break;
      case isc_info_req_insert_count: ins = v; break;
      case isc_info_req_update_count: upd = v; break;
      case isc_info_req_delete_count: del = v; break;
      default: break;
    }
  }
  switch (FType) {
    case TFbStatementType::Select:
    case TFbStatementType::SelectForUpdate: return sel;
    case TFbStatementType::Insert: return ins;
    case TFbStatementType::Update: return upd;
    case TFbStatementType::Delete: return del;
    // A procedure may change rows in several ways, so its counts are added: 2 inserts and 3
    // updates give 5.
    case TFbStatementType::ExecProcedure: return ins + upd + del;
    default: return -1;
  }
}

// Reads up to 16384 bytes first and asks for the total length only when the blob did not end
// within them. The result is built before the handler is called, so the caller receives
// transformed data.
QByteArray TFbSQL::ReadBlob(const ISC_QUAD& id) {
  CheckDatabase();
  if (!FTransaction || !FTransaction->Active()) Fail(QStringLiteral("Transaction is not active"));
  ISC_STATUS_ARRAY status;
  isc_blob_handle bh = 0;
  ISC_QUAD blobId = id;
  isc_open_blob2(status, FDatabase->Handle(), FTransaction->Handle(), &bh, &blobId, 0, nullptr);
  fb::Check(status);
  auto fail = [&bh, &status]() {
    // Closing gets a status vector of its own, because the one captured above still holds the
    // error to be reported.
    ISC_STATUS_ARRAY st;
    isc_close_blob(st, &bh);
    fb::ThrowStatus(status);
  };
  // Appends segments at out[got..] until it is full or the blob ends; true at the end. Each
  // isc_get_segment hands back at most one segment and never more than asked for.
  auto read = [&](char* out, qsizetype size, qsizetype& got) {
    while (got < size) {
      unsigned short actual = 0;
      const auto want = static_cast<unsigned short>(std::min<qsizetype>(size - got, 65535));
      const ISC_STATUS r = isc_get_segment(status, &bh, &actual, want, out + got);
      if (r == isc_segstr_eof) return true;
      // isc_segment says that the segment is longer than the space offered. The rest comes with
      // the next call, so it is no error.
      if (r != 0 && r != isc_segment) fail();
      got += actual;
    }
    return false;
  };
  // Over a network every call on the blob is a round trip: a blob that fits the first buffer
  // (nearly every one) is read without first asking for its length. A first buffer much larger
  // than the client library's own (16 KB) makes every remote read far slower.
  constexpr qsizetype kFirst = 16384;
  if (FBlobBuf.size() < static_cast<size_t>(kFirst)) FBlobBuf.resize(kFirst);
  qsizetype first = 0;
  // A blob of exactly 16384 bytes fills the buffer before its end is seen, so it takes the longer
  // way below, where nothing is left to read.
  const bool ended = read(FBlobBuf.data(), kFirst, first);
  QByteArray out;
  if (ended) {
    out = QByteArray(FBlobBuf.data(), first);
  } else {
    static const char kItem[] = {isc_info_blob_total_length};
    char res[32] = {};
    isc_blob_info(status, &bh, sizeof kItem, kItem, sizeof res, res);
    if (status[0] == 1 && status[1]) fail();
    int64_t total = 0;
    if (res[0] == isc_info_blob_total_length) {
      const short len = static_cast<short>(isc_vax_integer(res + 1, 2));
      total = isc_vax_integer(res + 3, len);
    }
    // Never smaller than what has been read already, so the copy below fits even if no length was
    // reported.
    out = QByteArray(static_cast<qsizetype>(std::max<int64_t>(total, first)), Qt::Uninitialized);
    std::memcpy(out.data(), FBlobBuf.data(), static_cast<size_t>(first));
    qsizetype got = first;
    // For a blob of 40000 bytes, 16384 are copied from the first buffer and the other 23616 are
    // read straight into the result.
    read(out.data(), out.size(), got);
    out.truncate(got);
  }
  isc_close_blob(status, &bh);
  bh = 0;
  fb::Check(status);
  if (!out.isEmpty() && FDatabase->AfterBufferRead) FDatabase->AfterBufferRead(out.data(), static_cast<int>(out.size()));
  return out;
}

// Creates a blob in the current transaction and returns the id to store in a row. An empty value
// writes no segment and gives an empty blob.
ISC_QUAD TFbSQL::WriteBlob(const QByteArray& data) {
  CheckDatabase();
  ISC_STATUS_ARRAY status;
  isc_blob_handle bh = 0;
  ISC_QUAD id{};
  isc_create_blob2(status, FDatabase->Handle(), FTransaction->Handle(), &bh, &id, 0, nullptr);
  fb::Check(status);
  QByteArray buf = data;
  if (FDatabase->BeforeBufferWrite) {
    buf.detach();  // the bound value stays plain; only what is written is transformed
    FDatabase->BeforeBufferWrite(buf.data(), static_cast<int>(buf.size()));
  }
  qsizetype off = 0;
  while (off < buf.size()) {
    // A segment's length has 16 bits, so 100000 bytes are written as 65535 and 34465.
    const unsigned short n = static_cast<unsigned short>(std::min<qsizetype>(buf.size() - off, 65535));
    isc_put_segment(status, &bh, n, buf.constData() + off);
    if (status[0] == 1 && status[1]) {
      ISC_STATUS_ARRAY st;
      // Discards the half-written blob. The separate vector keeps the original error for the
      // exception.
      isc_cancel_blob(st, &bh);
      fb::ThrowStatus(status);
    }
    off += n;
  }
  isc_close_blob(status, &bh);
  // The blob is complete only once it is closed, so the id is returned after this check.
  fb::Check(status);
  return id;
}
