// bench-deps: qiro_model qiro_testsupport
// Contacts: field-data strings of 100,000 contacts built and parsed in memory, and 100,000
// contacts stored into and loaded from a real database.
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>

#include "database/Data.h"
#include "foundation/LangStr.h"
#include "foundation/QIROUtils.h"
#include "model/contacts/ContactLists.h"
#include "model/fields/FieldsData.h"
#include "support/TestSupport.h"

namespace {
using Clock = std::chrono::steady_clock;
double Secs(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Birthdays make a yearly task series per contact: measured on their own, on fewer contacts.
bool WithBirthdays = false;

void Fill(TContact* c, int i) {
  c->SetFieldByID(cfFirstName, QStringLiteral("First%1").arg(i));
  c->SetFieldByID(cfLastName, QStringLiteral("Lästname%1").arg(i));
  c->SetFieldByID(3, QStringLiteral("+49 30 %1").arg(1000000 + i));
  c->SetFieldByID(5, QStringLiteral("user%1@example.com").arg(i));
  c->SetFieldByID(7, QStringLiteral("Main Street %1").arg(i % 500));
  c->SetFieldByID(8, QStringLiteral("Town %1").arg(i % 70));
  if (WithBirthdays)
    c->SetFieldByID(cfBirthday, QStringLiteral("%1.%2.19%3").arg(1 + i % 28, 2, 10, QChar(u'0')).arg(1 + i % 12, 2, 10, QChar(u'0')).arg(50 + i % 50));
  if (i % 10 == 0) c->SetFieldByID(cfNotes, QString(400, u'n'));
}
}  // namespace

// Arguments: the number of plain contacts (100,000) and of contacts with a birthday (1,000).
int main(int argc, char** argv) {
  const int N = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  const int NB = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
  InitLangFrom(ProgramFolder(), 0x0409);
  FormatSettings.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
  FormatSettings.DateSeparator = u'.';
  QTemporaryDir dir;
  const QString file = CopyTemplateDatabase(dir.filePath(QStringLiteral("bench.qiro")));
  auto db = OpenTestDB(file);
  db->Rights() = TUserRights{-1, -1, true, false, false, false};

  TContactList list(db.get(), false);
  const auto t0 = Clock::now();
  for (int i = 0; i < N; ++i) Fill(list.AddNew(), i);
  const auto t1 = Clock::now();

  // Field-data strings: build all, then parse all back into the contacts.
  std::vector<QByteArray> data;
  data.reserve(N);
  for (int i = 0; i < N; ++i) data.push_back(list.Get(i)->BuildFieldsData());
  const auto t2 = Clock::now();
  for (int i = 0; i < N; ++i) list.Get(i)->ReadFieldsData(data[static_cast<size_t>(i)]);
  const auto t3 = Clock::now();
  size_t bytes = 0;
  for (const QByteArray& d : data) bytes += static_cast<size_t>(d.size());

  list.Store(false);
  const auto t4 = Clock::now();
  TContactList loaded(db.get(), false);
  loaded.LoadAll();
  const auto t5 = Clock::now();
  for (int i = 0; i < loaded.Count(); i += 997) loaded.FindItem(loaded.Get(i)->idItem());
  std::vector<int64_t> ids;
  for (int i = 0; i < N; i += 10) ids.push_back(list.Get(i)->idItem());
  QStringList idText;
  for (int64_t id : ids) idText << QString::number(id);
  const auto t6 = Clock::now();
  TContactList byIDs(db.get(), false);
  byIDs.Load(idText.join(u','));
  const auto t7 = Clock::now();

  // Group names of every contact: a group for every 10 contacts (10,000 groups of 10 members),
  // read in the group view's order.
  {
    TContactList groups(db.get(), true);
    for (int i = 0; i < std::max(1, N / 10); ++i) {
      auto* g = static_cast<TContactGroup*>(groups.AddNew());
      g->SetFieldByID(cfGroupName, QStringLiteral("Group %1").arg(i));
      for (int k = 0; k < 10; ++k) g->AddContact(QString::number(list.Get((i * 10 + k) % N)->idItem()));
    }
    groups.Store(false);
  }
  const auto t8 = Clock::now();
  loaded.LoadGroupNames();
  const auto t9 = Clock::now();
  int withNames = 0;
  for (int i = 0; i < loaded.Count(); ++i) withNames += loaded.Get(i)->GroupNames().isEmpty() ? 0 : 1;

  // Contacts with a birthday: each store also writes the contact's yearly task series.
  WithBirthdays = true;
  TContactList born(db.get(), false);
  for (int i = 0; i < NB; ++i) Fill(born.AddNew(), i);
  const auto t10 = Clock::now();
  born.Store(false);
  const auto t11 = Clock::now();
  // The same contacts with another birthday: each series is written again over its old rows.
  for (int i = 0; i < NB; ++i)
    born.Get(i)->SetFieldByID(cfBirthday, QStringLiteral("%1.%2.1990").arg(1 + (i + 7) % 28, 2, 10, QChar(u'0')).arg(1 + (i + 5) % 12, 2, 10, QChar(u'0')));
  const auto t12 = Clock::now();
  born.Store(false);
  const auto t13 = Clock::now();
  const int series = db->ReadFieldAsInteger(QStringLiteral("select count(*) from TaskEditView where idField=15 and idTask=idParent"));

  std::printf("contacts: %d, field-data bytes: %zu (%.1f per contact)\n", N, bytes, double(bytes) / N);
  std::printf("set values (7-8 fields each):   %.3f s\n", Secs(t0, t1));
  std::printf("build field-data strings:       %.3f s (%.2f us/contact)\n", Secs(t1, t2), Secs(t1, t2) * 1e6 / N);
  std::printf("parse field-data strings:       %.3f s (%.2f us/contact)\n", Secs(t2, t3), Secs(t2, t3) * 1e6 / N);
  std::printf("store %d contacts:          %.3f s\n", N, Secs(t3, t4));
  std::printf("load %d contacts:           %.3f s (%d loaded)\n", N, Secs(t4, t5), loaded.Count());
  std::printf("load %zu contacts by ids:    %.3f s (%d loaded)\n", ids.size(), Secs(t6, t7), byIDs.Count());
  std::printf("group names of all contacts:    %.3f s (%d with names)\n", Secs(t8, t9), withNames);
  std::printf("store %d contacts with birthdays: %.3f s (%.2f ms/contact, %d yearly task series)\n", NB, Secs(t10, t11),
              Secs(t10, t11) * 1e3 / NB, series);
  std::printf("store them with other birthdays: %.3f s (%.2f ms/contact)\n", Secs(t12, t13), Secs(t12, t13) * 1e3 / NB);
  return series == NB && withNames == N && loaded.Count() == N && byIDs.Count() == static_cast<int>(ids.size()) ? 0 : 1;
}
