#pragma once
// Small types shared by the mail configuration records, the folders and the messages.
#include <QString>
#include <cstdint>

/// The special-folder slots of a mail account; the ordinal is the slot's index and is stored.
enum TMailFolderType : uint8_t {
  mftInbox = 0,
  mftOutbox = 1,
  mftSentItems = 2,
  mftDeletedItems = 3,
  mftDrafts = 4,
  mftTemplates = 5,
  mftSpam = 6,
  mftArchive = 7,
};
constexpr int MailFolderTypeCount = 8;

/// The provider whose OAuth 2 sign-in a mail server needs.
enum TMailOAuthService : uint8_t {
  mosUnknown = 0,
  mosGoogle = 1,
  mosOutlook = 2,
  mosOffice365 = 3,
  mosYandex = 4,
  mosYahoo = 5,
};

/// The provider named by a server's host name. The markers are tested in a fixed order
/// (Yahoo, Yandex, Google, Outlook, Office 365) anywhere in the name, ignoring letter case;
/// "outlook.office365.com" is Office 365 because the Outlook marker is "outlook.com".
TMailOAuthService MailServerOAuthService(const QString& Server);
