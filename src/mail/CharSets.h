#pragma once
// The character sets the mail model knows, conversions between their bytes and text, and the
// header coder through which encoded words in these sets are decoded.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "mail/MimeHeaders.h"

/// Multibyte converter contract. The decoder reads at most Count bytes and answers the bytes it
/// consumed (> 0) with one character in *Output; -1 (invalid) or -2 (incomplete) when it cannot
/// decode the bytes at hand; a value r below -2 to skip -r-2 bytes without output.
using TMbDecodeFunc = int (*)(uint32_t* State, const unsigned char* Input, int Count, char16_t* Output);
/// The encoder writes one UTF-16 code unit into Output (room for 4 bytes) and answers the bytes
/// written, or a negative value when the set cannot represent it.
using TMbEncodeFunc = int (*)(uint32_t* State, char16_t Char, unsigned char* Output);
/// Writes the bytes that return a stateful encoder to its initial state.
using TMbResetFunc = int (*)(uint32_t* State, unsigned char* Output, int Room);

struct TCharSet {
  const char* FullName;  ///< display name
  const char* Name;      ///< MIME name
  int32_t CodePage;      ///< Windows code page; 0 = through the converter functions
  TMbDecodeFunc Decode;
  TMbEncodeFunc Encode;
  TMbResetFunc Reset;
};

constexpr int CharSetCount = 27;
/// The table, in display order; its indexes are what FindCharSetIndex answers.
extern const TCharSet CharSets[CharSetCount];

/// S with everything but ASCII letters and digits removed, letters upper-cased.
QString ToCharSetName(const QString& S);
/// The row whose name equals Name after ToCharSetName (last row first); -1 when none.
int FindCharSetIndex(const QString& Name);

/// Text of bytes in CharSet; a set outside the table, or bytes it cannot convert, give the
/// bytes widened through the ANSI code page.
QString CharSetDecode(const QString& CharSet, const QByteArray& Bytes);
/// The same for a text whose characters stand for bytes (a character above 255 becomes "?").
QString CharSetDecode(const QString& CharSet, const QString& Text);
/// Bytes of Text in CharSet; a character the set cannot hold becomes DefaultChar and sets
/// UsedDefault. A set outside the table gives the text narrowed through the ANSI code page.
void CharSetEncode(const QString& CharSet, const QString& Text, char DefaultChar, QByteArray& Bytes,
                   bool& UsedDefault);
/// CharSetEncode with "?" as default character, the bytes as characters 0 to 255.
QString CharSetEncode(const QString& CharSet, const QString& Text);

/// Each character below 256 becomes that byte, every other "?".
QByteArray StringToRawByteString(const QString& S);
/// Each byte becomes the character with that code.
QString RawByteStringToString(const QByteArray& B);

/// The converter functions of the two rows without a code page.
int GBKDecode(uint32_t* State, const unsigned char* Input, int Count, char16_t* Output);
int GBKEncode(uint32_t* State, char16_t Char, unsigned char* Output);
int TIS620Decode(uint32_t* State, const unsigned char* Input, int Count, char16_t* Output);
int TIS620Encode(uint32_t* State, char16_t Char, unsigned char* Output);

/// The header coder of the table's sets. Registered with the mail library while the program
/// runs (see RegisterCharSetHeaderCoder); its operations need no instance.
class TCharSetHeaderCoder : public THeaderCoder {
 public:
  static QString ClassDecode(const QString& ACharSet, const QByteArray& AData);
  static QByteArray ClassEncode(const QString& ACharSet, const QString& AData);
  static bool ClassCanHandle(const QString& ACharSet);

  QString Decode(const QString& ACharSet, const QByteArray& AData) const override { return ClassDecode(ACharSet, AData); }
  QByteArray Encode(const QString& ACharSet, const QString& AData) const override { return ClassEncode(ACharSet, AData); }
  bool CanHandle(const QString& ACharSet) const override { return ClassCanHandle(ACharSet); }
};

/// Registration happens when the program's static data is set up; these undo and redo it
/// (shut-down, tests).
void RegisterCharSetHeaderCoder();
void UnregisterCharSetHeaderCoder();
