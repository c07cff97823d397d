#pragma once
// A prepared statement over libfbclient's DSQL calls, with positional fields and parameters.
//
//   TFbSQL q(&db, &tr);
//   q.SetSQL("select ID, Name from Items where idCat = :Cat");   // ":Cat" becomes parameter 0
//   q.Prepare();                  // optional: ExecQuery prepares when needed
//   q.Params(0).SetInt64(7);
//   q.ExecQuery();                // a SELECT opens its cursor and fetches the first row
//   while (!q.Eof()) { use(q.Field(0).AsInt64(), q.Field(1).AsString()); q.Next(); }
//   q.Close();
//
// Fields and parameters are reached by zero-based position. Text is sent as a CHAR parameter of
// the value's exact byte length (cut to the declared length of a CHAR/VARCHAR parameter); text or
// bytes bound to a blob parameter become a new blob at execution (a small value of a binary or
// NONE/OCTETS text blob is sent within the message as CHAR, which the engine stores as the
// blob: BeforeSQLWrite then sees it as CHAR, already passed through BeforeBufferWrite, and tells
// it by the parameter's SQLType). Bound values are kept until they are bound again, so a
// statement may be executed again without rebinding: every execution copies them into the
// buffers that are sent, and BeforeSQLWrite works on that copy.
// Nothing is allocated per fetched row; fields point into one row buffer laid out at Prepare.
#include <ibase.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/DateTime.h"

class TFbDatabase;
class TFbTransaction;
class TFbSQL;

/// SQL type codes of XSQLVAR.sqltype without the null flag.
enum : int {
  SQLTypeVarchar = SQL_VARYING,     // 448
  SQLTypeChar = SQL_TEXT,           // 452
  SQLTypeDouble = SQL_DOUBLE,       // 480
  SQLTypeFloat = SQL_FLOAT,         // 482
  SQLTypeInteger = SQL_LONG,        // 496
  SQLTypeSmallint = SQL_SHORT,      // 500
  SQLTypeTimestamp = SQL_TIMESTAMP, // 510
  SQLTypeBlob = SQL_BLOB,           // 520
  SQLTypeTime = SQL_TYPE_TIME,      // 560
  SQLTypeDate = SQL_TYPE_DATE,      // 570
  SQLTypeBigint = SQL_INT64,        // 580
  SQLTypeBoolean = SQL_BOOLEAN,     // 32764
};

/// Statement types as isc_info_sql_stmt_type reports them.
enum class TFbStatementType : int {
  Unknown = 0,
  Select = isc_info_sql_stmt_select,
  Insert = isc_info_sql_stmt_insert,
  Update = isc_info_sql_stmt_update,
  Delete = isc_info_sql_stmt_delete,
  DDL = isc_info_sql_stmt_ddl,
  ExecProcedure = isc_info_sql_stmt_exec_procedure,
  StartTransaction = isc_info_sql_stmt_start_trans,
  Commit = isc_info_sql_stmt_commit,
  Rollback = isc_info_sql_stmt_rollback,
  SelectForUpdate = isc_info_sql_stmt_select_for_upd,
  SetGenerator = isc_info_sql_stmt_set_generator,
  Savepoint = isc_info_sql_stmt_savepoint,
};

/// Firebird timestamp <-> TDateTime, rounded to whole milliseconds both ways.
ISC_TIMESTAMP DateTimeToTimestamp(TDateTime value);
TDateTime TimestampToDateTime(const ISC_TIMESTAMP& ts);

/// A result column of the current row.
class TFbField {
 public:
  int Index() const { return FIndex; }
  /// The column's alias (or name) as the statement describes it.
  QString Name() const;
  /// SQL type without the null flag (452 CHAR, 448 VARCHAR, 496 INTEGER, ...).
  int SQLType() const { return FVar->sqltype & ~1; }
  /// Declared byte length of the data area (for VARCHAR without the 2-byte length).
  int SQLLen() const { return FVar->sqllen; }
  int SQLScale() const { return FVar->sqlscale; }
  bool IsNull() const { return (FVar->sqltype & 1) && *FVar->sqlind == -1; }

  /// Numbers as they are (NUMERIC scaled and rounded), text parsed; NULL gives 0.
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  /// TIMESTAMP, DATE and TIME columns; NULL gives a zero date.
  TDateTime AsDateTime() const;
  /// The stored bytes of a text column (CHAR with its padding), blob contents for a blob,
  /// other types as their text form; NULL gives an empty array.
  QByteArray AsByteArray() const;
  /// AsByteArray decoded as UTF-8; CHAR values lose their trailing blanks.
  QString AsString() const;
  /// A blob column's whole content, passed through AfterBufferRead; empty for NULL.
  QByteArray AsBlob() const;

  /// The raw variable: sqldata points into the row buffer. A read handler transforms the data
  /// of CHAR (whole sqllen) and VARCHAR (2-byte little-endian length, then the bytes) in place.
  XSQLVAR* Var() const { return FVar; }

 private:
  friend class TFbSQL;
  TFbSQL* FOwner = nullptr;
  XSQLVAR* FVar = nullptr;
  int FIndex = 0;
};

/// An input parameter: keeps the value bound to it until it is bound again or the statement's
/// text changes.
class TFbParam {
 public:
  int Index() const { return FIndex; }
  /// The name of a ":Name" parameter (empty for "?").
  const QString& Name() const { return FName; }
  /// The SQL type the statement expects (without the null flag) and its declared length.
  int SQLType() const { return FDescType; }
  int SQLLen() const { return FDescLen; }
  /// For a blob parameter its sub type and, for a text blob, its character set.
  int SQLSubType() const { return FDescSubType; }
  int SQLBlobCharSet() const { return FDescScale; }
  bool IsNull() const { return FKind == Kind::Null; }

  void SetNull() { FKind = Kind::Null; FBytes.clear(); }
  void SetInteger(int32_t value) { SetInt64(value); }
  void SetInt64(int64_t value);
  void SetDouble(double value);
  void SetDateTime(TDateTime value);
  /// 8-bit text, sent as CHAR of its exact byte length; into a blob parameter, a new blob.
  void SetBytes(const QByteArray& value);
  /// UTF-8 of value, as SetBytes.
  void SetString(const QString& value);
  /// A new blob with these bytes (passed through BeforeBufferWrite); empty makes it NULL
  /// unless EmptyIsNull is false (then an empty blob).
  void SetBlob(const QByteArray& value, bool EmptyIsNull = true);

  /// The variable as sent: valid inside BeforeSQLWrite, where a text parameter has type CHAR,
  /// sqllen its byte length, and sqldata a copy the handler may transform in place.
  XSQLVAR* Var() const { return FVar; }

 private:
  friend class TFbSQL;
  enum class Kind : uint8_t { Null, Int64, Double, Timestamp, Text, Blob };
  Kind FKind = Kind::Null;
  union {
    int64_t Int;
    double Dbl;
    ISC_TIMESTAMP Ts;
  } FNum{};
  QByteArray FBytes;
  bool FEmptyBlob = false;  // a Blob value that is written as an empty blob, not NULL
  QString FName;
  short FDescType = 0;
  short FDescLen = 0;
  short FDescSubType = 0;
  short FDescScale = 0;
  TFbSQL* FOwner = nullptr;
  XSQLVAR* FVar = nullptr;
  int FIndex = 0;
};

class TFbSQL {
 public:
  explicit TFbSQL(TFbDatabase* database = nullptr, TFbTransaction* transaction = nullptr);
  virtual ~TFbSQL();
  TFbSQL(const TFbSQL&) = delete;
  TFbSQL& operator=(const TFbSQL&) = delete;

  TFbDatabase* Database() const { return FDatabase; }
  void SetDatabase(TFbDatabase* database);
  TFbTransaction* Transaction() const { return FTransaction; }
  void SetTransaction(TFbTransaction* transaction);

  /// The SQL text as a list of lines.
  QStringList SQL() const;
  /// The SQL text exactly as assigned.
  const QString& SQLText() const { return FText; }
  /// The SQL text without surrounding blanks and line breaks (kept, not recomputed).
  const QString& TrimmedText() const { return FTrimmed; }
  /// Assigning a text closes an open cursor and unprepares the statement.
  void SetSQL(const QString& text);
  void SetSQL(const QStringList& lines);

  /// On (default): ":Name" outside literals, quoted names and comments becomes a positional
  /// parameter. Off: the text goes to the server unchanged. Changing it unprepares.
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool on);

  /// Prepares the text; nothing when already prepared; fails when a cursor is open.
  void Prepare();
  bool Prepared() const { return FPrepared; }
  void Unprepare();

  /// Executes (preparing when needed). A SELECT opens its cursor and fetches the first row.
  /// The transaction must be active unless its AutoStart is set.
  void ExecQuery();
  /// Fetches the next row of the open cursor; false (and Eof) at the end of the data.
  bool Next();
  /// True when the last fetch delivered no row, or the statement has no open cursor.
  bool Eof() const { return FEof; }
  /// Whether a cursor is open.
  bool Open() const { return FOpen; }
  /// Closes an open cursor (the statement stays prepared).
  void Close();

  /// The columns of the current row, through the column map when one is set.
  int FieldCount() const {
    return FFieldMap.empty() ? static_cast<int>(FFields.size()) : static_cast<int>(FFieldMap.size());
  }
  TFbField& Field(int index) {
    if (FFieldMap.empty()) {
      if (static_cast<unsigned>(index) >= FFields.size()) FieldOutOfRange(index);
      return FFields[static_cast<size_t>(index)];
    }
    if (static_cast<unsigned>(index) >= FFieldMap.size()) FieldOutOfRange(index);
    const int column = FFieldMap[static_cast<size_t>(index)];
    return column < 0 ? NullField() : FFields[static_cast<size_t>(column)];
  }
  /// The column with this alias (case-insensitive), or nullptr; the result columns, whatever
  /// the map.
  TFbField* FieldByName(const QString& name);

  /// Reads the rows of the open cursor through a column map, for a select that leaves out
  /// columns its readers expect at fixed positions: Field(i) answers result column Map[i], or,
  /// where Map[i] is -1, a column that is always null (IsNull true, the As* readers giving
  /// what they give for NULL); FieldCount() is the map's size. Set after ExecQuery, for the
  /// cursor's rows only: Close, a new execution and a new text clear it.
  void SetFieldMap(std::vector<int> map);
  void ClearFieldMap() noexcept { FFieldMap.clear(); }
  bool HasFieldMap() const { return !FFieldMap.empty(); }
  /// The result columns as the statement describes them, whatever the map.
  int ResultFieldCount() const { return static_cast<int>(FFields.size()); }
  TFbField& ResultField(int index) {
    if (static_cast<unsigned>(index) >= FFields.size()) FieldOutOfRange(index);
    return FFields[static_cast<size_t>(index)];
  }
  /// The column a map gives for a load column the select left out: one for the process,
  /// described as a select of the literal `null` describes its column.
  static TFbField& NullField();
  /// The parameters; asking for them prepares the statement when it is not prepared yet.
  int ParamCount() {
    if (!FPrepared) Prepare();
    return static_cast<int>(FParams.size());
  }
  TFbParam& Params(int index);
  /// The first parameter with this name (case-insensitive), or nullptr.
  TFbParam* ParamByName(const QString& name);

  TFbStatementType StatementType() const { return FType; }
  /// Rows of the last execution: inserted, updated or deleted for those statement types,
  /// fetched for a SELECT, the sum of all three for a procedure call, else -1.
  int64_t RowsAffected();

  /// Rewrites ":Name" parameters to "?" outside literals, quoted names and comments; names are
  /// appended to *names.
  static QString ProcessParams(const QString& text, QStringList* names);

 private:
  friend class TFbField;
  friend class TFbParam;
  friend class TFbDatabase;
  friend class TFbTransaction;
  struct DAFree {
    void operator()(XSQLDA* p) const;
  };
  using DAPtr = std::unique_ptr<XSQLDA, DAFree>;

  void ReleaseHandle() noexcept;  // the attachment goes away
  void CursorEnded() noexcept;     // its transaction ended
  void DescribeOutput();
  void DescribeInput(const QStringList& names);
  void FillSendBuffers();
  QByteArray ReadBlob(const ISC_QUAD& id);
  ISC_QUAD WriteBlob(const QByteArray& data);
  void CheckDatabase() const;
  [[noreturn]] void Fail(const QString& message) const;
  [[noreturn]] void FieldOutOfRange(int index) const;

  TFbDatabase* FDatabase = nullptr;
  TFbTransaction* FTransaction = nullptr;
  QString FText;
  QString FTrimmed;
  bool FParamCheck = true;
  bool FPrepared = false;
  bool FOpen = false;
  bool FEof = true;
  TFbStatementType FType = TFbStatementType::Unknown;
  isc_stmt_handle FHandle = 0;
  DAPtr FOutDA;
  DAPtr FInDA;
  std::vector<char> FRowBuf;
  std::vector<short> FOutInd;
  std::vector<char> FSendBuf;
  std::vector<short> FInInd;
  std::vector<char> FBlobBuf;  // the first part of each blob read
  std::vector<char> FInline;   // per parameter: its blob value is sent within the message
  std::vector<TFbField> FFields;
  std::vector<TFbParam> FParams;
  std::vector<int> FFieldMap;  // load column -> result column (-1: always null); empty: none
};
