#pragma once
// An ordered list of 8-bit lines with change notifications. Message sources and header lines
// live in it without any code-page conversion, so their bytes survive loading, parsing and
// storing unchanged.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

class QIODevice;

class TRawByteStringList {
 public:
  using TNotifyEvent = std::function<void(TRawByteStringList* sender)>;

  TRawByteStringList() = default;
  virtual ~TRawByteStringList();
  TRawByteStringList(const TRawByteStringList&) = delete;
  TRawByteStringList& operator=(const TRawByteStringList&) = delete;

  int Count() const { return static_cast<int>(FList.size()); }
  bool IsEmpty() const { return FList.isEmpty(); }

  /// The line at Index (0 to Count - 1; the caller keeps to that range).
  QByteArray Strings(int Index) const { return Get(Index); }
  void SetStrings(int Index, const QByteArray& S) { Put(Index, S); }
  const QByteArray& operator[](int Index) const { return FList[Index]; }

  int Add(const QByteArray& S);
  void Insert(int Index, const QByteArray& S);
  void Delete(int Index);
  void Clear();
  void BeginUpdate();
  void EndUpdate();

  /// Byte length of Text(): every line plus two for its CR LF.
  qsizetype Size() const;
  /// Every line followed by CR LF, the last one too.
  QByteArray Text() const;
  /// Splits at CR LF, lone CR and lone LF; a NUL byte becomes a blank. One change in all.
  void SetText(const QByteArray& Value);

  /// Reads from the stream's position to its end; ClearStream empties the stream afterwards.
  void LoadFromStream(QIODevice& Stream, bool ClearStream = false);
  void LoadFromFile(const QString& FileName);
  void SaveToStream(QIODevice& Stream) const;
  void SaveToFile(const QString& FileName) const;

  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Handler) { FOnChange = std::move(Handler); }
  const TNotifyEvent& OnChanging() const { return FOnChanging; }
  void SetOnChanging(TNotifyEvent Handler) { FOnChanging = std::move(Handler); }

  /// The lines themselves, for readers that walk them in bulk.
  const QList<QByteArray>& Lines() const { return FList; }

 protected:
  virtual void Changed();
  virtual void Changing();
  virtual QByteArray Get(int Index) const;
  virtual void Put(int Index, const QByteArray& S);
  virtual void SetUpdateState(bool Updating);

 private:
  QList<QByteArray> FList;
  int32_t FUpdateCount = 0;
  TNotifyEvent FOnChange;
  TNotifyEvent FOnChanging;
};
