// Placeholder until the cipher library lands: no cipher, no hash. Replaced by the cipher library.
#include "database/crypto/ItemCipher.h"

std::unique_ptr<TItemCipher> InitCryptoAlg(int, const QByteArray&) { return nullptr; }

int64_t GetPasswordHash(const QString&) { return 0; }
