// Stream records (the clipboard and import format) of every item kind, the recurrence rule, the
// category and the mail rules: any bytes are read or refused with a stream read error; what was
// read and written, read again, writes the same bytes.
#include <QBuffer>
#include <cstdio>
#include <functional>

#include "FuzzTarget.h"
#include "foundation/Random.h"
#include "mail/messages/MessageList.h"
#include "mail/rules/MailRules.h"
#include "model/config/Categories.h"
#include "model/contacts/ContactLists.h"
#include "model/notes/Notes.h"
#include "model/passwords/PassEntries.h"
#include "model/passwords/PassGroups.h"
#include "model/tasks/RepeatInfo.h"
#include "model/tasks/Tasks.h"
#include "model/tasks/ToDos.h"
#include "platform/Errors.h"

namespace {
// Reads Bytes into a fresh object of the kind and writes it again; nullopt when the reader
// refused the bytes. New ids are drawn from the same random state each time, so that a record
// read twice gets the same ones.
using TReadWrite = std::function<QByteArray(QIODevice& In)>;

std::optional<QByteArray> ReadWrite(const TReadWrite& Kind, const QByteArray& Bytes) {
  QBuffer in;
  in.setData(Bytes);
  in.open(QIODevice::ReadOnly);
  SetRandom64State(0x5eed);
  SysRandSeed = 0x5eed;
  // Nor may the ids an earlier reading handed out to its new records steer this one's draws.
  FuzzDatabase()->ForgetTakenIDs();
  std::optional<QByteArray> out;
  try {
    out = Kind(in);
  } catch (const EQIROError& e) {
    if (qEnvironmentVariableIsSet("QIRO_FUZZ_DEBUG")) std::fprintf(stderr, "refused: %s\n", e.what());
  }
  return out;
}

template <class TList, class... TArgs>
TReadWrite ListKind(TArgs... Args) {
  return [=](QIODevice& In) {
    TList list(FuzzDatabase(), Args...);
    list.LoadFromStream(In);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    list.StoreToStream(out);
    return out.data();
  };
}

const std::vector<TReadWrite>& Kinds() {
  static const std::vector<TReadWrite> kinds = {
      ListKind<TContactList>(false),
      ListKind<TContactList>(true),
      ListKind<TNoteList>(false),
      ListKind<TTaskList>(),
      ListKind<TToDoList>(),
      ListKind<TPassEntryList>(),
      ListKind<TPassGroupList>(),
      ListKind<TMessageList>(),
      [](QIODevice& In) {
        TMailRuleList list(FuzzDatabase());
        list.LoadFromStream(In, true);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        list.StoreToStream(out);
        return out.data();
      },
      [](QIODevice& In) {
        TRepeatInfo rule(nullptr);
        rule.LoadFromStream(In);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        rule.StoreToStream(out);
        return out.data();
      },
      [](QIODevice& In) {
        TCategory category;
        category.LoadFromStream(In);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        category.StoreToStream(out);
        return out.data();
      },
  };
  return kinds;
}
}  // namespace

QIRO_FUZZ_TARGET(streams) {
  if (Size == 0) return;
  const TReadWrite& kind = Kinds()[Data[0] % Kinds().size()];
  const QByteArray record(reinterpret_cast<const char*>(Data + 1), static_cast<qsizetype>(Size - 1));
  // Every reading draws from the same random state: a new id is then often one the record
  // already has (drawn by the reading before), which shows where such an id would mix two
  // things up.
  const std::optional<QByteArray> first = ReadWrite(kind, record);
  if (!first) return;
  // The first reading may replace what the record cannot keep (ids of another kind draw new
  // ones); from then on a record written and read again is written the same.
  const std::optional<QByteArray> second = ReadWrite(kind, *first);
  FUZZ_CHECK(second.has_value());
  if (!second) return;
  const std::optional<QByteArray> third = ReadWrite(kind, *second);
  FUZZ_CHECK(third.has_value());
  if (!third || *third == *second) return;
  if (qEnvironmentVariableIsSet("QIRO_FUZZ_DEBUG"))
    std::fprintf(stderr, "first  %s\nsecond %s\nthird  %s\n", first->toHex().constData(), second->toHex().constData(),
                 third->toHex().constData());
  // But for the values of new ids: a reading draws one for each field definition it reads
  // before it draws those of the fields it adds, so when the second reading put two copied
  // definitions of one name into one, the third draws other ids for what it adds. Ids have a
  // fixed size, and the reading after that draws the same ones again.
  FUZZ_CHECK(third->size() == second->size());
  const std::optional<QByteArray> fourth = ReadWrite(kind, *third);
  FUZZ_CHECK(fourth.has_value());
  if (fourth) FUZZ_CHECK(*fourth == *third);
}
