// MD5 digests and the machine-bound scrambler of the passwords kept in the settings file.
#include <openssl/evp.h>

#include <QFile>
#include <array>

#include "foundation/QIROUtils.h"

QByteArray GetHash(const void* buffer, int size) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (size < 0 || EVP_Digest(buffer, static_cast<size_t>(size), md, &len, EVP_md5(), nullptr) != 1)
    return QByteArray();
  return QByteArray(reinterpret_cast<const char*>(md), static_cast<qsizetype>(len));
}

QByteArray GetStrHash(const QString& s) {
  QByteArray units;
  units.reserve(s.size() * 2);
  for (QChar c : s) {
    units.append(static_cast<char>(c.unicode() & 0xFF));
    units.append(static_cast<char>(c.unicode() >> 8));
  }
  return GetHash(units.constData(), static_cast<int>(units.size()));
}

int64_t GetStrHashInt64(const QString& s) {
  if (s.isEmpty()) return 0;
  const QByteArray h = GetStrHash(s);
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(h[i]);
  return static_cast<int64_t>(v);
}

uint32_t GetCryptKey() {
  // The machine id (128 bits in hexadecimal) folded to 32 bits: bound to this installation as
  // a volume serial number is, and unknown to anyone who copies only the settings file.
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray id = f.readAll().trimmed();
    if (id.size() < 8) continue;
    uint32_t key = 0;
    for (qsizetype i = 0; i + 8 <= id.size(); i += 8) key ^= static_cast<uint32_t>(HexStrToInt(id.mid(i, 8)));
    return key;
  }
  return 0;
}

namespace {

// RC4 keyed by the MD5 digest of the machine key (little-endian bytes). RC4 sits in OpenSSL's
// legacy provider only, so the few lines of the cipher live here.
QByteArray Rc4(const QByteArray& data) {
  const uint32_t k = GetCryptKey();
  const unsigned char kb[4] = {static_cast<unsigned char>(k), static_cast<unsigned char>(k >> 8),
                               static_cast<unsigned char>(k >> 16), static_cast<unsigned char>(k >> 24)};
  const QByteArray key = GetHash(kb, 4);
  std::array<uint8_t, 256> s;
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + static_cast<uint8_t>(key[i % key.size()])) & 0xFF;
    std::swap(s[i], s[j]);
  }
  QByteArray out(data.size(), '\0');
  int i = 0, j = 0;
  for (qsizetype n = 0; n < data.size(); ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    out[n] = static_cast<char>(static_cast<uint8_t>(data[n]) ^ s[(s[i] + s[j]) & 0xFF]);
  }
  return out;
}

}  // namespace

QByteArray CryptString(const QByteArray& s) {
  if (s.isEmpty()) return QByteArray();
  return Rc4(s).toHex().toUpper();
}

QByteArray DecryptString(const QByteArray& s) {
  if (s.isEmpty()) return QByteArray();
  QByteArray bytes(s.size() / 2, '\0');
  for (qsizetype k = 0; k < bytes.size(); ++k)
    bytes[k] = static_cast<char>(HexChar(s[2 * k]) * 16 + HexChar(s[2 * k + 1]));
  return Rc4(bytes);
}
