/*
 * Moves OpenPGP keys between three forms: a library keyring, the records of a list and the rows of
 * PGPKeyView. LoadFromKeyring fills or updates records and marks them modified, Store then writes
 * only modified ones, and LoadAll and StoreToKeyring go the opposite way. The key id, turned into
 * an integer, ties a keyring key to its record and row. The addresses share one column as comma
 * text, so the two converters at the top must stay inverse to each other.
 */
#include "mail/config/PGPKeys.h"

#include "mail/Headers.h"

using namespace MailRecord;

// --- comma text ------------------------------------------------------------------------------

QString StringsToDelphiCommaText(const QStringList& List) {
  // A single empty item would otherwise give an empty text, which reads back as a list with no
  // items.
  if (List.size() == 1 && List.first().isEmpty()) return QStringLiteral("\"\"");
  QString out;
  for (int i = 0; i < List.size(); ++i) {
    const QString& s = List[i];
    bool quote = false;
    for (QChar c : s)
      if (c.unicode() <= u' ' || c == u'"' || c == u',') {
        quote = true;
        break;
      }
    if (i > 0) out += u',';
    if (quote) {
      QString q = s;
      // Quotes inside a quoted item are doubled: a"b is written as "a""b".
      q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
      out += u'"' + q + u'"';
    } else {
      out += s;
    }
  }
  return out;
}

QStringList DelphiCommaTextToStrings(const QString& Text) {
  QStringList list;
  const qsizetype n = Text.size();
  qsizetype p = 0;
  // NUL is left out of the blanks because it ends the text; skipping it would read on past the
  // end.
  auto blank = [&](qsizetype i) { return i < n && Text[i].unicode() >= 1 && Text[i].unicode() <= u' '; };
  while (blank(p)) ++p;
  // A NUL character ends the text, as it ends a Delphi PChar.
  auto end = [&](qsizetype i) { return i >= n || Text[i].unicode() == 0; };
  while (!end(p)) {
    QString s;
    // Inside quotes, blanks and commas are plain text and a doubled quote stands for one. A
    // missing closing quote lets the item run to the end of the text.
    if (Text[p] == u'"') {
      ++p;
      while (!end(p)) {
        if (Text[p] == u'"') {
          if (p + 1 < n && Text[p + 1] == u'"') {
            s += u'"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        s += Text[p++];
      }
    } else {
      const qsizetype start = p;
      while (!end(p) && Text[p].unicode() > u' ' && Text[p] != u',') ++p;
      // A blank ends an unquoted item just as a comma does, so "a b" gives the two items "a" and
      // "b".
      s = Text.mid(start, p - start);
    }
    list << s;
    while (blank(p)) ++p;
    if (!end(p) && Text[p] == u',') {
      // A comma at the very end announces one more, empty item: "a," gives "a" and an empty
      // string. The loop would stop before adding it.
      if (end(p + 1)) list << QString();
      do ++p;
      while (blank(p));
    }
  }
  return list;
}

namespace {

// The comma text's own trim: control characters and blanks, nothing above the blank (an
// address may end in a no-break space, which the comma text writes unquoted).
QString TrimCommaText(const QString& Text) {
  qsizetype b = 0, e = Text.size();
  while (b < e && Text[b].unicode() <= u' ') ++b;
  while (e > b && Text[e - 1].unicode() <= u' ') --e;
  return Text.mid(b, e - b);
}

}  // namespace

int64_t PGPKeyIDToInt64(const std::array<uint8_t, 8>& KeyID) {
  uint64_t v = 0;
  // Starts at the last byte so that the first ends up lowest: bytes 02 01 followed by six zeros
  // give 0x0102, or 258. An id whose last byte is 80 hex or more becomes negative.
  for (int i = 7; i >= 0; --i) v = (v << 8) | KeyID[static_cast<size_t>(i)];
  return static_cast<int64_t>(v);
}

// --- TPGPKey -----------------------------------------------------------------------------------

TPGPKey::TPGPKey(TPGPKeyList* List) : FList(List), FLastChanged(Now()) {}

void TPGPKey::EmailsChanged() {
  FLastChanged = Now();
  FModified = true;
}

void TPGPKey::SetEmails(const QStringList& Value) {
  FEmails = Value;
  EmailsChanged();
}

void TPGPKey::AddEmail(const QString& Value) {
  FEmails << Value;
  EmailsChanged();
}

void TPGPKey::ClearEmails() {
  // Clearing an empty list is no change, so it neither stamps nor marks the key.
  if (FEmails.isEmpty()) return;
  FEmails.clear();
  EmailsChanged();
}

QString TPGPKey::EmailsCommaText() const { return StringsToDelphiCommaText(FEmails); }

void TPGPKey::SetEmailsCommaText(const QString& Value) { SetEmails(DelphiCommaTextToStrings(Value)); }

void TPGPKey::LoadFromPublicKey(TPGPPublicKey& Key) {
  FidKey = PGPKeyIDToInt64(Key.KeyID());
  ClearEmails();
  UpdateFromPublicKey(Key);
}

// Replaces both data blobs, so a key given without a secret part empties FPrivateData. Addresses
// are only added: those already in the list stay, even when no user id names them now.
void TPGPKey::UpdateFromPublicKey(TPGPPublicKey& Key) {
  FPublicData = Key.SaveToBytes();
  if (TPGPSecretKey* secret = Key.SecretKey())
    FPrivateData = secret->SaveToBytes();
  else
    FPrivateData.clear();
  for (int i = 0; i < Key.UserIDCount(); ++i) {
    const QString email = GetEmail(Key.UserIDName(i));
    // The comparison is case-sensitive, so two spellings of an address that differ in letter case
    // are both kept.
    if (!email.isEmpty() && !FEmails.contains(email)) AddEmail(email);
  }
  // The data blobs were assigned directly, so the key is stamped here even when no address was
  // added.
  FLastChanged = Now();
  FModified = true;
}

void TPGPKey::LoadFromSecretKey(TPGPSecretKey& Key) { LoadFromPublicKey(Key.PublicKey()); }

// The field numbers follow the column order of LoadFields; changing one means changing the other.
void TPGPKey::ReadRow(TSQL& SQL) {
  FidKey = SQL.Field(0).AsInt64();
  FPublicData = SQL.Field(2).AsBlob();
  FPrivateData = SQL.Field(3).AsBlob();
  SetEmailsCommaText(ReadAnsi(SQL.Field(4)));
  // After the addresses, whose change stamps the key.
  FLastChanged = SQL.Field(1).AsDateTime();
  // Setting the addresses also marked the key modified; without this reset the next Store would
  // write every loaded row back.
  FModified = false;
}

void TPGPKey::Store(bool InTransaction) {
  if (!FModified) return;
  // Both statements take idKey last, as :P4, so one binder serves the update and the insert.
  StoreRow(*FList->DB(),
           QStringLiteral("update PGPKeyView set LastChanged=:P0,PublicData=:P1,PrivateData=:P2,Emails=:P3 "
                          "where idKey=:P4"),
           QStringLiteral("insert into PGPKeyView (LastChanged,PublicData,PrivateData,Emails,idKey) "
                          "values(:P0,:P1,:P2,:P3,:P4)"),
           [this](TSQL& q) {
             q.Params(0).SetDateTime(FLastChanged);
             q.Params(1).SetBlob(FPublicData);
             // A key without a secret part keeps an empty blob, not NULL.
             q.Params(2).SetBlob(FPrivateData, false);
             // A key without addresses gives an empty text here, which BindAnsi writes as NULL.
             BindAnsi(q.Params(3), TrimCommaText(EmailsCommaText()));
             q.Params(4).SetInt64(FidKey);
           },
           InTransaction);
  FModified = false;
}

// --- TPGPKeyList -------------------------------------------------------------------------------

const QString TPGPKeyList::LoadFields = QStringLiteral("idKey,LastChanged,PublicData,PrivateData,Emails");

TPGPKey* TPGPKeyList::AddNew() { return Append(std::make_unique<TPGPKey>(this)); }

int TPGPKeyList::IndexOfKey(int64_t ID) const {
  return IndexOfLast([ID](const TPGPKey& k) { return k.idKey() == ID; });
}

TPGPKey* TPGPKeyList::FindKey(int64_t ID) const {
  const int i = IndexOfKey(ID);
  return i < 0 ? nullptr : Items(i);
}

void TPGPKeyList::DeleteKey(int64_t ID, bool InTransaction) {
  const int i = IndexOfKey(ID);
  if (i < 0) return;
  // The row goes first, so if this call throws, the record is still in the list.
  FDB->ExecWriteSQL(1, QStringLiteral("delete from PGPKeyView where idKey=:P0"), ID, InTransaction);
  Delete(i);
}

void TPGPKeyList::LoadAll() {
  Clear();
  TSQLRef q = FDB->ExecReadSQL(QStringLiteral("select %1 from PGPKeyView").arg(LoadFields));
  ReadRows(*q, [this] { return AddNew(); });
}

void TPGPKeyList::LoadFromKeyring(TPGPKeyring& Keyring) {
  for (int i = 0; i < Keyring.PublicCount(); ++i) {
    TPGPPublicKey& key = Keyring.PublicKeys(i);
    // AddNew puts the key into the list at once, so a later keyring entry with the same id updates
    // that record instead of adding a second.
    if (TPGPKey* known = FindKey(PGPKeyIDToInt64(key.KeyID())))
      known->UpdateFromPublicKey(key);
    else
      AddNew()->LoadFromPublicKey(key);
  }
}

void TPGPKeyList::StoreToKeyring(TPGPKeyring& Keyring) const {
  // Load adds to what the keyring holds, so without this its earlier keys would remain beside
  // those of the list.
  Keyring.Clear();
  for (const auto& key : FItems) Keyring.Load(key->PublicData(), key->PrivateData());
}
