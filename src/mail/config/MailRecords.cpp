/*
 * Holds the column codecs and the write path shared by the mail configuration records, plus the
 * test that picks an OAuth provider from a host name. A record's Store passes its statements and a
 * binding callback to StoreRow, and the callback uses the Bind functions to fill the parameters.
 */
#include "mail/config/MailRecords.h"

#include "mail/config/MailTypes.h"
#include "platform/text/CodePage.h"

namespace MailRecord {

QString ReadAnsi(TFbField& F) { return AnsiToString(F.AsByteArray()); }

void BindAnsi(TFbParam& P, const QString& Value) {
  if (Value.isEmpty())
    P.SetNull();
  else
    P.SetBytes(StringToAnsi(Value));
}

void BindUtf8(TFbParam& P, const QString& Value) {
  if (Value.isEmpty())
    P.SetNull();
  else
    P.SetString(Value);
}

void BindUtf8Blob(TFbParam& P, const QString& Value) { P.SetBlob(Value.toUtf8()); }

// Bind runs against either statement, so both must number their parameters alike. The insert is
// prepared only when the update reports zero affected rows, as for a new id.
void StoreRow(TDB& DB, const QString& UpdSQL, const QString& NewSQL, const std::function<void(TSQL&)>& Bind,
              bool InTransaction) {
  if (!InTransaction) DB.StartTransaction(1);
  TSQLRef q = DB.PrepareWriteSQL(1, UpdSQL);
  Bind(*q);
  q->ExecQuery();
  if (q->RowsAffected() == 0) {
    q = DB.PrepareWriteSQL(1, NewSQL);
    Bind(*q);
    q->ExecQuery();
  }
  if (!InTransaction) DB.CommitTransaction(1);
}

}  // namespace MailRecord

// A marker ending in a dot fits any domain ending: "imap.yandex.ru" contains "yandex." and gives
// mosYandex.
TMailOAuthService MailServerOAuthService(const QString& Server) {
  struct TMarker {
    TMailOAuthService Service;
    const char* Text;
  };
  // Order matters: the first service with a marker in the name wins.
  static constexpr TMarker Markers[] = {
      {mosYahoo, "yahoo."},          {mosYandex, "yandex."},       {mosGoogle, "gmail."},
      {mosGoogle, "googlemail."},    {mosGoogle, "google.com"},    {mosOutlook, "outlook.com"},
      {mosOutlook, "hotmail.com"},   {mosOffice365, "office365.com"},
  };
  for (const TMarker& m : Markers)
    if (Server.contains(QLatin1String(m.Text), Qt::CaseInsensitive)) return m.Service;
  return mosUnknown;
}
