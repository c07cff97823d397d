#pragma once
// The one exception hierarchy of the system. Every failure is an EQIROError; database
// failures carry the engine's message and GDS code.
#include <QString>
#include <stdexcept>

class EQIROError : public std::runtime_error {
 public:
  explicit EQIROError(const QString& message)
      : std::runtime_error(message.toStdString()), FMessage(message) {}
  const QString& Message() const { return FMessage; }

 private:
  QString FMessage;
};

/// A failure reported by the database engine or the client library.
class EDatabaseError : public EQIROError {
 public:
  EDatabaseError(const QString& message, long gdsCode = 0, int sqlCode = 0)
      : EQIROError(message), FGDSCode(gdsCode), FSQLCode(sqlCode) {}
  long GDSCode() const { return FGDSCode; }
  int SQLCode() const { return FSQLCode; }

 private:
  long FGDSCode;
  int FSQLCode;
};

/// The fixed-text errors that end a synchronization run ("Message sync error." ...).
class ESyncError : public EQIROError {
 public:
  using EQIROError::EQIROError;
};
