#pragma once
// What the database layer needs of the cipher library: a cipher chosen by the database's
// algorithm ordinal, keyed from the data password, that transforms buffers in place.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

// Stored as a SMALLINT in DBParams.CryptoAlg; the type holds any stored value, so an ordinal
// outside the table stays outside it (and means no cipher) instead of wrapping onto one.
enum TABSCryptoAlgorithm : int {
  craRijndael_128 = 0,
  craRijndael_256 = 1,
  craDES_Single = 2,
  craDES_Triple = 3,
  craBlowfish = 4,
  craTwofish_128 = 5,
  craTwofish_256 = 6,
  craSquare = 7,
};

class TItemCipher {
 public:
  virtual ~TItemCipher() = default;
  /// (Re)derives the key from an 8-bit password; also resets the feedback to the initial vector.
  virtual void InitKey(const QByteArray& password) = 0;
  virtual void EncodeBuffer(void* buffer, int size) = 0;
  virtual void DecodeBuffer(void* buffer, int size) = 0;
};

/// The cipher of an algorithm ordinal keyed from Password; nullptr for an ordinal outside 0-7.
std::unique_ptr<TItemCipher> InitCryptoAlg(int cryptoAlg, const QByteArray& password);

/// 0 for an empty password, else the first 8 bytes (little-endian) of the MD5 digest of the
/// password's UTF-16LE code units.
int64_t GetPasswordHash(const QString& password);
