/*
 * Keeps sender identities and outgoing server records, and finds the identity that a sender text
 * belongs to. Both kinds work alike: a list loads rows into records or adds new ones with a
 * checked id, a record notes changes in FModified, and its Store writes only when that is set. The
 * text positions in LoadFields and the parameter numbers in the statements are separate orders,
 * followed by ReadRow and BindRow. The two Load methods differ: the identity list appends, the
 * server list starts afresh.
 */
#include "mail/config/MailIdentities.h"

#include "foundation/Random.h"
#include "mail/MimeHeaders.h"

using namespace MailRecord;

namespace {
// Delphi's Trim: characters up to and including the blank go from both ends.
QString TrimControls(const QString& S) {
  // The second loop stops at b, so a string of blanks gives an empty result. Unlike
  // QString::trimmed, this also removes control characters such as U+0001 and keeps a no-break
  // space at the ends.
  qsizetype b = 0, e = S.size();
  while (b < e && S[b].unicode() <= u' ') ++b;
  while (e > b && S[e - 1].unicode() <= u' ') --e;
  return S.mid(b, e - b);
}
}  // namespace

void SplitPackedLogin(const QString& Packed, QString& Login, QString& Password) {
  const qsizetype bar = Packed.indexOf(u'|');
  // Without a bar both outputs keep what they held, so a caller that reuses them clears them
  // first. The cut is at the first bar: "ann|a|b" gives the login "ann" and the password "a|b".
  if (bar < 0) return;
  Login = Packed.left(bar);
  Password = Packed.mid(bar + 1);
}

// --- TMailIdentity --------------------------------------------------------------------------

TMailIdentity::TMailIdentity(TMailIdentityList* List)
    : FList(List), FidIdentity(CreateID(100)), FLastChanged(Now()) {}

void TMailIdentity::SetLastChanged(TDateTime Value) {
  if (Value == FLastChanged) return;
  FLastChanged = Value;
  FModified = true;
}

QString TMailIdentity::FromText() const {
  QString s = FUserName;
  if (!FEmail.isEmpty()) s += QStringLiteral(" <") + FEmail + u'>';
  // With no user name the text starts with the blank before the bracket, which the trim removes;
  // with no address it is the bare name.
  return TrimControls(s);
}

void TMailIdentity::ReadRow(TSQL& SQL) {
  FidIdentity = SQL.Field(0).AsInteger();
  FidAccount = SQL.Field(1).AsInteger();
  FLastChanged = SQL.Field(2).AsDateTime();
  FUserName = SQL.Field(3).AsString();
  FOrganization = SQL.Field(4).AsString();
  FEmail = ReadAnsi(SQL.Field(5));
  FReply = ReadAnsi(SQL.Field(6));
  FSignature = ReadBool(SQL.Field(7));
  FSignatureHTML = SQL.Field(8).AsString();
  FAlwaysRequest = ReadBool(SQL.Field(9));
  FidServer = SQL.Field(10).AsInteger();
  FModified = false;
}

// One order serves the update and the insert, with the id last for the where clause. It is not the
// order of ReadRow: idAccount is field 1 there but parameter 0 here.
void TMailIdentity::BindRow(TSQL& SQL) const {
  SQL.Params(0).SetInteger(FidAccount);
  SQL.Params(1).SetDateTime(FLastChanged);
  BindUtf8(SQL.Params(2), FUserName);
  BindUtf8(SQL.Params(3), FOrganization);
  BindAnsi(SQL.Params(4), FEmail);
  BindAnsi(SQL.Params(5), FReply);
  BindBool(SQL.Params(6), FSignature);
  BindUtf8Blob(SQL.Params(7), FSignatureHTML);
  BindBool(SQL.Params(8), FAlwaysRequest);
  SQL.Params(9).SetInteger(FidServer);
  SQL.Params(10).SetInteger(FidIdentity);
}

void TMailIdentity::Store(bool InTransaction) {
  if (!FModified) return;
  StoreRow(*FList->DB(),
           QStringLiteral("update MailIdentityView set idAccount=:P0,LastChanged=:P1,UserName=:P2,Organization=:P3,"
                          "Email=:P4,Reply=:P5,Signature=:P6,SignatureHTML=:P7,AlwaysRequest=:P8,idServer=:P9 "
                          "where idIdentity=:P10"),
           QStringLiteral("insert into MailIdentityView (idAccount,LastChanged,UserName,Organization,Email,Reply,"
                          "Signature,SignatureHTML,AlwaysRequest,idServer,idIdentity) "
                          "values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10)"),
           [this](TSQL& q) { BindRow(q); }, InTransaction);
  // Reached only when StoreRow did not throw, so a failed write leaves the identity marked for the
  // next Store.
  FModified = false;
}

// --- TMailIdentityList ----------------------------------------------------------------------

const QString TMailIdentityList::LoadFields = QStringLiteral(
    "I.idIdentity,I.idAccount,I.LastChanged,UserName,Organization,Email,Reply,Signature,SignatureHTML,"
    "AlwaysRequest,idServer");

// An idAccount of 0 means no single account: LoadAll then reads the identities of all accounts,
// and AddNew gives new ones the account id 0.
TMailIdentityList::TMailIdentityList(TDB* DB, int32_t idAccount) : TMailRecordList(DB), FidAccount(idAccount) {}

TMailIdentity* TMailIdentityList::AddNew() {
  auto identity = std::make_unique<TMailIdentity>(this);
  identity->FidIdentity = FreeID(identity->FidIdentity, QStringLiteral("MailIdentityView"), QStringLiteral("idIdentity"));
  identity->FidAccount = FidAccount;
  return Append(std::move(identity));
}

int TMailIdentityList::IndexOfIdentity(int32_t idIdentity) const {
  return IndexOfLast([idIdentity](const TMailIdentity& i) { return i.idIdentity() == idIdentity; });
}

TMailIdentity* TMailIdentityList::FindIdentity(int32_t idIdentity) const {
  const int i = IndexOfIdentity(idIdentity);
  return i < 0 ? nullptr : Items(i);
}

// Goes from the strictest match to the loosest: the exact sender text, then the address, then the
// name, the last two without regard to case. Each pass takes the last identity that fits, and -1
// means none does.
int TMailIdentityList::IndexOfIdentity(const QString& AEmailAddresses) const {
  int i = IndexOfLast([&](const TMailIdentity& id) { return id.FromText() == AEmailAddresses; });
  if (i >= 0 || FItems.empty()) return i;
  const TEmailAddressList addresses = ParseAddressList(AEmailAddresses.toLower());
  // A sender text that names no address at all is taken for the last identity.
  if (addresses.isEmpty()) return Count() - 1;
  const TEmailAddressItem& first = addresses.first();
  i = IndexOfLast([&](const TMailIdentity& id) { return id.Email().toLower() == first.Address; });
  // An empty name must not reach the last pass, where it would match an identity without a user
  // name.
  if (i >= 0 || first.Name.isEmpty()) return i;
  const QString name = first.Name.toLower();
  return IndexOfLast([&](const TMailIdentity& id) { return id.UserName().toLower() == name; });
}

void TMailIdentityList::DeleteIdentity(int32_t idIdentity) {
  DeleteRow(QStringLiteral("delete from MailIdentityView where idIdentity=:P0"), idIdentity,
            [idIdentity](const TMailIdentity& i) { return i.idIdentity() == idIdentity; });
}

void TMailIdentityList::LoadAll() {
  Clear();
  TSQLRef q;
  if (FidAccount != 0) {
    q = FDB->PrepareReadSQL(QStringLiteral("select %1 from MailIdentityView I where idAccount=:P0").arg(LoadFields));
    q->Params(0).SetInteger(FidAccount);
  } else {
    // The left join keeps identities whose account row is gone. MailAccountView has idIdentity,
    // idAccount and LastChanged columns as well, which is why LoadFields names these three with
    // the prefix I.
    q = FDB->PrepareReadSQL(QStringLiteral("select %1 from MailIdentityView I left join MailAccountView A on "
                                           "I.idAccount=A.idAccount order by A.AccountIndex")
                                .arg(LoadFields));
  }
  q->ExecQuery();
  ReadRows(*q, [this] { return Append(std::make_unique<TMailIdentity>(this)); });
}

// Does not clear the list and does not look at FidAccount. TMailAccount::DefIdentity needs both,
// to add an identity of another account beside those already loaded.
void TMailIdentityList::Load(int32_t idIdentity) {
  TSQLRef q =
      FDB->PrepareReadSQL(QStringLiteral("select %1 from MailIdentityView I where idIdentity=:P0").arg(LoadFields));
  q->Params(0).SetInteger(idIdentity);
  q->ExecQuery();
  ReadRows(*q, [this] { return Append(std::make_unique<TMailIdentity>(this)); });
}

// --- TMailSMTPServer ------------------------------------------------------------------------

TMailSMTPServer::TMailSMTPServer(TMailSMTPServerList* List)
    : FList(List), FidServer(CreateID(100)), FLastChanged(Now()) {}

void TMailSMTPServer::SetLastChanged(TDateTime Value) {
  if (Value == FLastChanged) return;
  FLastChanged = Value;
  FModified = true;
}

// A prefixed login holds the user's name behind the prefix; callers get the fixed word XOAUTH2
// instead, and DisplayLogin gives the name.
QString TMailSMTPServer::Login() const {
  return FLogin.startsWith(QLatin1String(OAuthPrefix)) ? QStringLiteral("XOAUTH2") : FLogin;
}

QString TMailSMTPServer::DisplayLogin() const {
  return FLogin.startsWith(QLatin1String(OAuthPrefix)) ? FLogin.mid(5) : FLogin;
}

void TMailSMTPServer::SetDisplayLogin(const QString& Value) {
  // Has no effect on a plain login. Login() is also XOAUTH2 when FLogin is that very word, so such
  // a login gets its prefix and name here.
  if (Login() != QLatin1String("XOAUTH2") || Value == DisplayLogin()) return;
  FLogin = QLatin1String(OAuthPrefix) + Value;
  FLastChanged = Now();
  FModified = true;
}

void TMailSMTPServer::ReadRow(TSQL& SQL) {
  FidServer = SQL.Field(0).AsInteger();
  FLastChanged = SQL.Field(1).AsDateTime();
  FServer = ReadAnsi(SQL.Field(2));
  FPort = static_cast<uint16_t>(SQL.Field(3).AsInteger());
  FSSL = static_cast<int8_t>(SQL.Field(4).AsInteger());
  SplitPackedLogin(ReadAnsi(SQL.Field(5)), FLogin, FPass);
  FModified = false;
}

void TMailSMTPServer::BindRow(TSQL& SQL) const {
  SQL.Params(0).SetDateTime(FLastChanged);
  BindAnsi(SQL.Params(1), FServer);
  SQL.Params(2).SetInteger(FPort);
  SQL.Params(3).SetInteger(FSSL);
  // Login and password share one column, taken apart again by SplitPackedLogin in ReadRow.
  BindAnsi(SQL.Params(4), FLogin + u'|' + FPass);
  SQL.Params(5).SetInteger(FidServer);
}

void TMailSMTPServer::Store(bool InTransaction) {
  if (!FModified) return;
  StoreRow(*FList->DB(),
           QStringLiteral("update MailSMTPServerView set LastChanged=:P0,Server=:P1,Port=:P2,SSL=:P3,Login=:P4 "
                          "where idServer=:P5"),
           QStringLiteral("insert into MailSMTPServerView (LastChanged,Server,Port,SSL,Login,idServer) "
                          "values(:P0,:P1,:P2,:P3,:P4,:P5)"),
           [this](TSQL& q) { BindRow(q); }, InTransaction);
  FModified = false;
}

// --- TMailSMTPServerList --------------------------------------------------------------------

const QString TMailSMTPServerList::LoadFields = QStringLiteral("idServer,LastChanged,Server,Port,SSL,Login");

TMailSMTPServer* TMailSMTPServerList::AddNew() {
  auto server = std::make_unique<TMailSMTPServer>(this);
  // The random id from the constructor goes through FreeID before the record joins the list, as
  // the id is the key that Store updates by.
  server->FidServer = FreeID(server->FidServer, QStringLiteral("MailSMTPServerView"), QStringLiteral("idServer"));
  return Append(std::move(server));
}

int TMailSMTPServerList::IndexOfServer(int32_t idServer) const {
  return IndexOfLast([idServer](const TMailSMTPServer& s) { return s.idServer() == idServer; });
}

TMailSMTPServer* TMailSMTPServerList::FindServer(int32_t idServer) const {
  const int i = IndexOfServer(idServer);
  return i < 0 ? nullptr : Items(i);
}

void TMailSMTPServerList::DeleteServer(int32_t idServer) {
  DeleteRow(QStringLiteral("delete from MailSMTPServerView where idServer=:P0"), idServer,
            [idServer](const TMailSMTPServer& s) { return s.idServer() == idServer; });
}

void TMailSMTPServerList::LoadAll() {
  Clear();
  TSQLRef q = FDB->ExecReadSQL(QStringLiteral("select %1 from MailSMTPServerView").arg(LoadFields));
  ReadRows(*q, [this] { return Append(std::make_unique<TMailSMTPServer>(this)); });
}

void TMailSMTPServerList::Load(int32_t idServer) {
  // Leaves at most the requested server in the list, so records from earlier calls, unsaved
  // changes included, are dropped.
  Clear();
  TSQLRef q = FDB->PrepareReadSQL(QStringLiteral("select %1 from MailSMTPServerView where idServer=:P0").arg(LoadFields));
  q->Params(0).SetInteger(idServer);
  q->ExecQuery();
  ReadRows(*q, [this] { return Append(std::make_unique<TMailSMTPServer>(this)); });
}
