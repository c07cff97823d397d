#pragma once
// The user's OpenPGP keys as the database keeps them: opaque binary key data, the key id and the
// addresses of the key's user ids. Filling the list from a keyring and handing the keys back to
// one goes through the keyring interface below, which an OpenPGP library implements; what the
// key data holds is never looked at here.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "mail/config/MailRecords.h"
#include "platform/DateTime.h"

// --- What is asked of the OpenPGP library ----------------------------------------------------

class TPGPPublicKey;

class TPGPSecretKey {
 public:
  virtual ~TPGPSecretKey() = default;
  /// The secret key in the library's binary (not armoured) form.
  virtual QByteArray SaveToBytes() const = 0;
  virtual TPGPPublicKey& PublicKey() = 0;
};

class TPGPPublicKey {
 public:
  virtual ~TPGPPublicKey() = default;
  /// The eight bytes of the key id, in the order the library gives them.
  virtual std::array<uint8_t, 8> KeyID() const = 0;
  /// The public key in the library's binary (not armoured) form.
  virtual QByteArray SaveToBytes() const = 0;
  /// The key's secret part, or none.
  virtual TPGPSecretKey* SecretKey() = 0;
  virtual int UserIDCount() const = 0;
  /// The name text of a user id ("Name <address>").
  virtual QString UserIDName(int Index) const = 0;
};

class TPGPKeyring {
 public:
  virtual ~TPGPKeyring() = default;
  virtual int PublicCount() const = 0;
  virtual TPGPPublicKey& PublicKeys(int Index) = 0;
  virtual void Clear() = 0;
  /// Adds the keys read from a public-key and a secret-key buffer (binary form) to what the
  /// keyring holds.
  virtual void Load(const QByteArray& PublicData, const QByteArray& SecretData) = 0;
};

// --- Stored keys ---------------------------------------------------------------------------

class TPGPKeyList;

/// The key id as stored: the eight id bytes read as one little-endian integer.
int64_t PGPKeyIDToInt64(const std::array<uint8_t, 8>& KeyID);

class TPGPKey {
 public:
  /// An empty key: id 0, LastChanged now, not modified.
  explicit TPGPKey(TPGPKeyList* List);

  TPGPKeyList* List() const { return FList; }
  int64_t idKey() const { return FidKey; }
  void SetidKey(int64_t Value) { FidKey = Value; }
  TDateTime LastChanged() const { return FLastChanged; }
  void SetLastChanged(TDateTime Value) { FLastChanged = Value; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  const QByteArray& PublicData() const { return FPublicData; }
  void SetPublicData(const QByteArray& Value) { FPublicData = Value; }
  /// Empty when the key has no secret part.
  const QByteArray& PrivateData() const { return FPrivateData; }
  void SetPrivateData(const QByteArray& Value) { FPrivateData = Value; }

  /// Distinct addresses of the key's user ids. Every change of the list stamps LastChanged and
  /// marks the key modified.
  const QStringList& Emails() const { return FEmails; }
  void SetEmails(const QStringList& Value);
  void AddEmail(const QString& Value);
  void ClearEmails();
  /// The addresses as stored: Delphi-style comma text (an item with blanks, commas or quotes
  /// is quoted).
  QString EmailsCommaText() const;
  void SetEmailsCommaText(const QString& Value);

  /// Takes id, key data and addresses from a public key (the address list starts empty).
  void LoadFromPublicKey(TPGPPublicKey& Key);
  /// Replaces the key data from the key and adds the addresses it lacks.
  void UpdateFromPublicKey(TPGPPublicKey& Key);
  void LoadFromSecretKey(TPGPSecretKey& Key);

  void Store(bool InTransaction);
  void ReadRow(TSQL& SQL);

 private:
  void EmailsChanged();

  TPGPKeyList* FList;
  int64_t FidKey = 0;
  TDateTime FLastChanged;
  bool FModified = false;
  QByteArray FPublicData;
  QByteArray FPrivateData;
  QStringList FEmails;
};

class TPGPKeyList : public TMailRecordList<TPGPKey> {
 public:
  static const QString LoadFields;

  explicit TPGPKeyList(TDB* DB) : TMailRecordList(DB) {}
  TPGPKey* AddNew();
  int IndexOfKey(int64_t ID) const;
  TPGPKey* FindKey(int64_t ID) const;
  /// Nothing when the list holds no such key; otherwise deletes its row (write transaction 1,
  /// own unless InTransaction) and frees it.
  void DeleteKey(int64_t ID, bool InTransaction);
  void LoadAll();
  /// Adds or updates a key for every public key of the keyring; keys it lacks are kept.
  /// Nothing is stored.
  void LoadFromKeyring(TPGPKeyring& Keyring);
  /// Clears the keyring and loads every key of the list into it.
  void StoreToKeyring(TPGPKeyring& Keyring) const;
};

/// Delphi's TStrings.CommaText, both ways (without a strict delimiter).
QString StringsToDelphiCommaText(const QStringList& List);
QStringList DelphiCommaTextToStrings(const QString& Text);
