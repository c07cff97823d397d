#pragma once
// A contact's picture as the synchronizer needs it: the saved bytes of a PNG, GIF, JPEG or
// bitmap graphic, recognized by their first bytes. Pictures are copied between databases,
// never drawn, so nothing here decodes them.
#include <QByteArray>
#include <functional>

class TContactPicture {
 public:
  /// Whether the bytes begin like a graphic this program can show (89 50 4E 47 PNG, "GIF",
  /// FF D8 JPEG, "BM" bitmap).
  static bool IsKnownGraphic(const QByteArray& Bytes);

  /// Holds a graphic.
  bool HasGraphic() const { return !FData.isEmpty(); }
  /// The graphic's saved bytes; empty without one.
  const QByteArray& Data() const { return FData; }
  /// Takes the bytes when they are a known graphic, else becomes empty; fires OnChange.
  void LoadFromBytes(const QByteArray& Bytes);
  /// Copies another picture's graphic (or its emptiness); fires OnChange.
  void Assign(const TContactPicture& Source);
  /// Fired after every change of the graphic.
  std::function<void()> OnChange;

 private:
  QByteArray FData;
};


