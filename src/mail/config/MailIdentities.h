#pragma once
// Sender profiles of mail accounts (identities) and the outgoing servers they send through.
// Both are records of the connected user only (MailIdentityView, MailSMTPServerView).
#include <QString>
#include <cstdint>

#include "mail/config/MailRecords.h"
#include "mail/config/MailTypes.h"
#include "platform/DateTime.h"

class TMailIdentityList;
class TMailSMTPServerList;

class TMailIdentity {
 public:
  /// A new identity: a fresh id of at least 100, LastChanged now, modified.
  explicit TMailIdentity(TMailIdentityList* List);

  TMailIdentityList* List() const { return FList; }
  int32_t idIdentity() const { return FidIdentity; }
  int32_t idAccount() const { return FidAccount; }
  void SetidAccount(int32_t Value) { Change(FidAccount, Value); }
  TDateTime LastChanged() const { return FLastChanged; }
  /// Sets the time itself (a copy from another database); marks the record modified.
  void SetLastChanged(TDateTime Value);
  const QString& UserName() const { return FUserName; }
  void SetUserName(const QString& Value) { Change(FUserName, Value); }
  const QString& Organization() const { return FOrganization; }
  void SetOrganization(const QString& Value) { Change(FOrganization, Value); }
  const QString& Email() const { return FEmail; }
  void SetEmail(const QString& Value) { Change(FEmail, Value); }
  const QString& Reply() const { return FReply; }
  void SetReply(const QString& Value) { Change(FReply, Value); }
  bool Signature() const { return FSignature; }
  void SetSignature(bool Value) { Change(FSignature, Value); }
  const QString& SignatureHTML() const { return FSignatureHTML; }
  void SetSignatureHTML(const QString& Value) { Change(FSignatureHTML, Value); }
  bool AlwaysRequestReadReceipt() const { return FAlwaysRequest; }
  void SetAlwaysRequestReadReceipt(bool Value) { Change(FAlwaysRequest, Value); }
  int32_t idServer() const { return FidServer; }
  void SetidServer(int32_t Value) { Change(FidServer, Value); }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }

  /// "Name <address>" as a message's From shows it: the name alone without an address, the
  /// bracketed address alone without a name.
  QString FromText() const;

  /// Writes the record when modified (update, else insert), in write transaction 1.
  void Store(bool InTransaction);
  /// Reads the current row of a statement with the list's load columns.
  void ReadRow(TSQL& SQL);

 private:
  friend class TMailIdentityList;
  template <class V>
  void Change(V& Field, const V& Value) {
    if (Field == Value) return;
    Field = Value;
    FLastChanged = Now();
    FModified = true;
  }
  void BindRow(TSQL& SQL) const;

  TMailIdentityList* FList;
  int32_t FidIdentity = 0;
  int32_t FidAccount = 0;
  TDateTime FLastChanged;
  QString FUserName;
  QString FOrganization;
  QString FEmail;
  QString FReply;
  bool FSignature = false;
  QString FSignatureHTML;
  bool FModified = true;
  bool FAlwaysRequest = false;
  int32_t FidServer = 0;
};

/// The identities of one account, or of all accounts when idAccount is 0.
class TMailIdentityList : public TMailRecordList<TMailIdentity> {
 public:
  static const QString LoadFields;

  TMailIdentityList(TDB* DB, int32_t idAccount);
  int32_t idAccount() const { return FidAccount; }

  /// A new identity of the list's account, appended.
  TMailIdentity* AddNew();
  /// The last identity with this id; -1 when none.
  int IndexOfIdentity(int32_t idIdentity) const;
  TMailIdentity* FindIdentity(int32_t idIdentity) const;
  /// The identity a message's sender text names: by FromText, then by address, then by
  /// display name (letter case ignored); -1 when none.
  int IndexOfIdentity(const QString& AEmailAddresses) const;
  /// Deletes the row in a transaction of its own, then the record when the list holds it.
  void DeleteIdentity(int32_t idIdentity);
  /// Replaces the list with the identities of its account (of all accounts, by account order).
  void LoadAll();
  /// Appends the identity of this id when it exists (the list is not cleared).
  void Load(int32_t idIdentity);

 private:
  int32_t FidAccount;
};

class TMailSMTPServer {
 public:
  /// A new record: a fresh id of at least 100, port 25, LastChanged now, modified.
  explicit TMailSMTPServer(TMailSMTPServerList* List);

  /// The prefix that marks an OAuth 2 login; the user name follows it.
  static constexpr const char* OAuthPrefix = "XOA2_";

  TMailSMTPServerList* List() const { return FList; }
  int32_t idServer() const { return FidServer; }
  TDateTime LastChanged() const { return FLastChanged; }
  void SetLastChanged(TDateTime Value);
  const QString& Server() const { return FServer; }
  void SetServer(const QString& Value) { Change(FServer, Value); }
  uint16_t Port() const { return FPort; }
  void SetPort(uint16_t Value) { Change(FPort, Value); }
  int8_t SSL() const { return FSSL; }
  void SetSSL(int8_t Value) { Change(FSSL, Value); }
  /// "XOAUTH2" for an OAuth login, else the stored login.
  QString Login() const;
  /// Sets the stored login itself (an OAuth login with its prefix).
  void SetLogin(const QString& Value) { Change(FLogin, Value); }
  /// The stored login as written, prefix included.
  const QString& StoredLogin() const { return FLogin; }
  /// The user name of an OAuth login, else the stored login.
  QString DisplayLogin() const;
  /// Only for an OAuth login: its user name. Does nothing for any other login.
  void SetDisplayLogin(const QString& Value);
  const QString& Pass() const { return FPass; }
  void SetPass(const QString& Value) { Change(FPass, Value); }
  TMailOAuthService OAuthService() const { return MailServerOAuthService(FServer); }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }

  void Store(bool InTransaction);
  void ReadRow(TSQL& SQL);

 private:
  template <class V>
  void Change(V& Field, const V& Value) {
    if (Field == Value) return;
    Field = Value;
    FLastChanged = Now();
    FModified = true;
  }
  void BindRow(TSQL& SQL) const;
  friend class TMailSMTPServerList;

  TMailSMTPServerList* FList;
  int32_t FidServer = 0;
  TDateTime FLastChanged;
  QString FServer;
  uint16_t FPort = 25;
  int8_t FSSL = 0;
  QString FLogin;
  QString FPass;
  bool FModified = true;
};

class TMailSMTPServerList : public TMailRecordList<TMailSMTPServer> {
 public:
  static const QString LoadFields;

  explicit TMailSMTPServerList(TDB* DB) : TMailRecordList(DB) {}
  TMailSMTPServer* AddNew();
  int IndexOfServer(int32_t idServer) const;
  TMailSMTPServer* FindServer(int32_t idServer) const;
  /// Deletes the row in a transaction of its own, then the record when the list holds it.
  void DeleteServer(int32_t idServer);
  void LoadAll();
  /// Replaces the list with the record of this id (empty when it does not exist).
  void Load(int32_t idServer);
};

/// Splits a packed "login|password" column at its first "|". Without a "|" nothing is set.
void SplitPackedLogin(const QString& Packed, QString& Login, QString& Password);
