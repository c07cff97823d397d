// The item cipher hung on the connection: decrypting text columns and blobs as they are read,
// encrypting text parameters of INSERT/UPDATE and blobs as they are written.
#include <algorithm>
#include <cstring>

#include "database/Data.h"

namespace {
const QLatin1String kNoCrypt("/*$NoCr*/");
}

void TDB::SetPassword(const QByteArray& Password, TABSCryptoAlgorithm CryptoAlg) {
  if (!Password.isEmpty()) {
    SetReadCrypto(InitCryptoAlg(CryptoAlg, Password));
    SetWriteCrypto(InitCryptoAlg(CryptoAlg, Password));
  } else {
    SetReadCrypto(nullptr);
    SetWriteCrypto(nullptr);
  }
  FReadPassword = Password;
  FWritePassword = Password;
  FReadCryptoAlg = CryptoAlg;
  FWriteCryptoAlg = CryptoAlg;
}

void TDB::SetReadCrypto(std::unique_ptr<TItemCipher> Cipher) {
  FReadCrypto = std::move(Cipher);
  if (FReadCrypto) {
    FDB->AfterSQLRead = [this](TFbSQL& s) { DoAfterSQLRead(s); };
    FDB->AfterBufferRead = [this](char* b, int n) { DoAfterBufferRead(b, n); };
  } else {
    FDB->AfterSQLRead = nullptr;
    FDB->AfterBufferRead = nullptr;
  }
}

void TDB::SetWriteCrypto(std::unique_ptr<TItemCipher> Cipher) {
  FWriteCrypto = std::move(Cipher);
  if (FWriteCrypto) {
    FDB->BeforeSQLWrite = [this](TFbSQL& s) { DoBeforeSQLWrite(s); };
    FDB->BeforeBufferWrite = [this](char* b, int n) { DoBeforeBufferWrite(b, n); };
  } else {
    FDB->BeforeSQLWrite = nullptr;
    FDB->BeforeBufferWrite = nullptr;
  }
}

void TDB::EncodeBuffer(void* Buffer, int DataSize) {
  if (DataSize <= 0 || !FWriteCrypto) return;
  FWriteCrypto->InitKey(FWritePassword);
  FWriteCrypto->EncodeBuffer(Buffer, DataSize);
}

void TDB::DecodeBuffer(void* Buffer, int DataSize) {
  if (DataSize <= 0 || !FReadCrypto) return;
  FReadCrypto->InitKey(FReadPassword);
  FReadCrypto->DecodeBuffer(Buffer, DataSize);
}

void TDB::DoAfterBufferRead(char* Buffer, int Size) {
  if (FReadCrypto) DecodeBuffer(Buffer, Size);
}

void TDB::DoBeforeBufferWrite(char* Buffer, int Size) {
  if (FWriteCrypto) EncodeBuffer(Buffer, Size);
}

void TDB::DoAfterSQLRead(TFbSQL& Statement) {
  if (!FReadCrypto || Statement.SQLText().contains(kNoCrypt)) return;
  // The columns as the engine sent them, whatever column map the reader reads them through.
  for (int i = 0; i < Statement.ResultFieldCount(); ++i) {
    if (i <= 31 && (FReadNoCryptParams >> i) & 1u) continue;
    XSQLVAR* v = Statement.ResultField(i).Var();
    if ((v->sqltype & 1) && *v->sqlind == -1) continue;
    switch (v->sqltype & ~1) {
      case SQL_TEXT:
        DecodeBuffer(v->sqldata, v->sqllen);
        break;
      case SQL_VARYING: {
        const int len = static_cast<unsigned char>(v->sqldata[0]) | (static_cast<unsigned char>(v->sqldata[1]) << 8);
        // The length comes from the row itself: never past the column's data area.
        DecodeBuffer(v->sqldata + 2, std::min<int>(len, v->sqllen));
        break;
      }
      default:
        break;
    }
  }
}

// Runs on the buffers the connection layer sends, which it fills afresh from the bound values
// at every execution: a statement executed again without rebinding is not encrypted twice.
void TDB::DoBeforeSQLWrite(TFbSQL& Statement) {
  if (!FWriteCrypto || Statement.ParamCount() == 0 || Statement.SQLText().contains(kNoCrypt)) return;
  for (int i = 0; i < Statement.ParamCount(); ++i) {
    if (i <= 31 && (FWriteNoCryptParams >> i) & 1u) continue;
    XSQLVAR* v = Statement.Params(i).Var();
    if ((v->sqltype & 1) && *v->sqlind == -1) continue;
    // A blob value sent within the message has been encrypted as a blob already.
    if ((v->sqltype & ~1) == SQL_TEXT && Statement.Params(i).SQLType() != SQL_BLOB) EncodeBuffer(v->sqldata, v->sqllen);
  }
}
