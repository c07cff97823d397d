#include "mail/ModelHooks.h"

#include "database/Database.h"
#include "database/Upgrade.h"
#include "mail/Headers.h"
#include "mail/MimeHeaders.h"
#include "mail/RawByteStrings.h"
#include "model/contacts/ContactDateTasks.h"
#include "model/core/ItemTypes.h"
#include "model/tasks/ContactTasks.h"
#include "model/tasks/Tasks.h"
#include "model/tasks/ToDos.h"
#include "platform/text/CodePage.h"

TThreadingHeaders ParseThreadingHeaders(const QByteArray& Headers) {
  TRawByteStringList lines;
  lines.SetText(Headers);
  TThreadingHeaders h;
  // The ids as the message model reads them (comments and phrases dropped), each in brackets.
  auto bracketed = [](const QString& Id) { return Id.isEmpty() ? QByteArray() : StringToAnsi(u'<' + Id + u'>'); };
  h.MessageID = bracketed(HeaderMessageID(lines));
  h.InReplyTo = bracketed(HeaderInReplyTo(lines));
  QList<QByteArray> refs;
  for (const QString& r : MessageIDsOf(HeaderValue(lines, "References"))) refs << bracketed(r);
  h.References = refs.isEmpty() ? GetHeaderValue("References", lines) : refs.join(' ');
  static const char* const names[] = {"From", "To", "Cc", "Bcc"};
  for (size_t i = 0; i < 4; ++i)
    for (const TEmailAddressItem& a : ParseRawAddressList(GetHeaderValue(names[i], lines)))
      h.Addresses[i] << a.Address;
  return h;
}

void InitItemModel() {
  TBaseTaskList::ToDoFactory = [](TBaseTaskList* List) { return std::make_unique<TToDo>(List); };
  SetDeleteCompletedToDosProc([](TDB& DB, bool InTransaction) { DeleteCompletedToDos(DB, InTransaction); });
  SetContactTaskHooks({GetBirthdaysCalendar, StoreContactDateTask});
  SetUpgradeHooks({[] { return static_cast<int32_t>(CreateID(itCalendar)); }, GetBirthdaysCalendar,
                   [] { return static_cast<int32_t>(CreateID(itNoteTree)); },
                   [] { return static_cast<int32_t>(CreateID(itToDoList)); }});
  SetThreadingHeaderParser(ParseThreadingHeaders);
}
