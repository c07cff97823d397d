/*
 * Accepts bytes as a picture only when they begin like a known graphic, and calls OnChange after
 * loading and copying alike.
 */
#include "model/contacts/ContactPicture.h"

bool TContactPicture::IsKnownGraphic(const QByteArray& Bytes) {
  if (Bytes.size() < 4) return false;
  // Unsigned, since a signed char holding 0x89 is negative and would not match.
  const auto b = [&](int i) { return static_cast<uint8_t>(Bytes[i]); };
  return (b(0) == 0x89 && b(1) == 0x50 && b(2) == 0x4E && b(3) == 0x47) || Bytes.startsWith("GIF") ||
         (b(0) == 0xFF && b(1) == 0xD8) || Bytes.startsWith("BM");
}

void TContactPicture::LoadFromBytes(const QByteArray& Bytes) {
  FData = IsKnownGraphic(Bytes) ? Bytes : QByteArray();
  if (OnChange) OnChange();
}

void TContactPicture::Assign(const TContactPicture& Source) {
  FData = Source.FData;
  if (OnChange) OnChange();
}


