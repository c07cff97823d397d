// The item cipher and the text formats of binary data: decoding any bytes with any algorithm
// and password stays inside the buffer; what was encoded decodes to the original; binary data
// written in a text format reads back, and any text read in a format is refused or read.
#include <QByteArray>

#include "FuzzTarget.h"
#include "database/crypto/ABSDecUtil.h"
#include "database/crypto/ItemCipher.h"

QIRO_FUZZ_TARGET(cipher) {
  TFuzzInput in(Data, Size);
  const int alg = in.Byte() % 9;  // 8: no such algorithm
  const QByteArray password = in.Piece();
  const QByteArray data = in.Rest();
  if (auto cipher = InitCryptoAlg(alg, password)) {
    QByteArray decoded = data;
    cipher->InitKey(password);
    cipher->DecodeBuffer(decoded.data(), static_cast<int>(decoded.size()));
    QByteArray coded = data;
    cipher->InitKey(password);
    cipher->EncodeBuffer(coded.data(), static_cast<int>(coded.size()));
    auto reader = InitCryptoAlg(alg, password);
    reader->DecodeBuffer(coded.data(), static_cast<int>(coded.size()));
    FUZZ_CHECK(coded == data);
  } else {
    FUZZ_CHECK(alg == 8);
  }
  for (int format : {16, 1016, 4196, 21845, 22616}) {
    try {
      FormatToStr(data, format);
    } catch (const EQIROError&) {
    }
    try {
      const QByteArray text = StrToFormat(data, format);
      FUZZ_CHECK(FormatToStr(text, format) == data);
    } catch (const EQIROError&) {
    }
  }
}
