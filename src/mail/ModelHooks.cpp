/*
 * Connects lower layers to the item and mail models by handing them functions to call back. One
 * function turns raw header bytes into threading values and address lists, and the other registers
 * it together with the to-do, contact and upgrade hooks.
 */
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

TThreadingHeaders ParseThreadingHeaders(const QByteArray& Headers) {
  TRawByteStringList lines;
  lines.SetText(Headers);
  // The model's own readers, so that the rebuild threads a message as the model does.
  TThreadingHeaders h;
  h.MessageID = HeaderMessageID(lines);
  h.InReplyTo = HeaderInReplyTo(lines);
  // The reply id has to be read first, because both the references and the thread id are derived
  // from it.
  h.References = HeaderReferences(lines, h.InReplyTo);
  h.ThreadID = ThreadIDOf(h.References, h.InReplyTo);
  static const char* const names[] = {"From", "To", "Cc", "Bcc"};
  // The position in names is also the slot in Addresses: 0 holds From, 3 holds Bcc. Reordering the
  // names would file addresses under the wrong header.
  for (size_t i = 0; i < 4; ++i)
    for (const TEmailAddressItem& a : ParseRawAddressList(GetHeaderValue(names[i], lines)))
      h.Addresses[i] << a.Address;
  return h;
}

void InitItemModel() {
  TBaseTaskList::ToDoFactory = [](TBaseTaskList* List) { return std::make_unique<TToDo>(List); };
  SetDeleteCompletedToDosProc([](TDB& DB, bool InTransaction) { DeleteCompletedToDos(DB, InTransaction); });
  SetContactTaskHooks({GetBirthdaysCalendar, StoreContactDateTask});
  // These hooks are matched by position, so their order must follow the struct that receives them.
  SetUpgradeHooks({[] { return static_cast<int32_t>(CreateID(itCalendar)); }, GetBirthdaysCalendar,
                   [] { return static_cast<int32_t>(CreateID(itNoteTree)); },
                   [] { return static_cast<int32_t>(CreateID(itToDoList)); }});
  SetThreadingHeaderParser(ParseThreadingHeaders);
}
