#pragma once
// An OpenPGP keyring of GnuPG, reached through GPGME. Each keyring lives in a private GnuPG
// home of its own (in the session's runtime folder, else the temporary folder), so the user's
// own keys are never read or changed; the agent GnuPG starts for that home is stopped and the
// folder removed when the keyring goes, and homes that killed processes left behind are
// removed when a keyring starts. Keys travel in the binary OpenPGP packet form.
//
//   TGpgKeyring ring;
//   keys.StoreToKeyring(ring);    // the stored keys into the keyring
//   keys.LoadFromKeyring(ring);   // and back
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "mail/config/PGPKeys.h"

struct gpgme_context;
class QTemporaryDir;
class TGpgPublicKey;

class TGpgKeyring : public TPGPKeyring {
 public:
  /// An empty keyring. Throws EQIROError when GnuPG cannot be used.
  TGpgKeyring();
  ~TGpgKeyring() override;
  TGpgKeyring(const TGpgKeyring&) = delete;
  TGpgKeyring& operator=(const TGpgKeyring&) = delete;

  /// The public keys in the order GnuPG lists them (the order they came in).
  int PublicCount() const override;
  TPGPPublicKey& PublicKeys(int Index) override;
  /// Deletes every key, secret parts included.
  void Clear() override;
  /// Imports the keys of both buffers (binary or armoured); an empty buffer adds nothing.
  /// Throws EQIROError when GnuPG refuses the data.
  void Load(const QByteArray& PublicData, const QByteArray& SecretData) override;

  /// Makes a key without passphrase for UserID ("Name <address>"): an Ed25519 primary key
  /// with a Curve25519 encryption subkey. Returns its fingerprint.
  QString CreateKey(const QString& UserID);
  /// Adds a user id to the key of that fingerprint.
  void AddUserID(const QString& Fingerprint, const QString& UserID);

  /// The key of that fingerprint in binary form: the public key, or with Secret its secret
  /// part. Throws EQIROError when it cannot be exported (a secret part whose passphrase is not
  /// given).
  QByteArray Export(const QString& Fingerprint, bool Secret);

  /// Asked for the passphrase of a protected secret key (the user-id hint in), when one must
  /// be unlocked; none given fails the operation.
  std::function<QByteArray(const QString& Hint)> OnPassphrase;

  /// The private GnuPG home of the keyring.
  QString Home() const;

 private:
  void List() const;
  void Check(unsigned int Error, const char* What) const;

  std::unique_ptr<QTemporaryDir> FHome;
  gpgme_context* FContext = nullptr;
  mutable std::vector<std::unique_ptr<TGpgPublicKey>> FKeys;
  mutable bool FListed = false;
};
