/*
 * Checks on one database that contacts' dates and the task series made for them agree. The
 * contacts are read through their list class and the tasks with one query, and
 * DateTaskRuleViolations then joins the two in memory. It groups the task rows by master, tests
 * each master's series against its contact, looks for rows whose master was not found, and last
 * goes through the live contacts to count the series of each date. The code only reads, and it
 * goes on after a breach, so one call reports as many as it can find.
 */
#include "DateTaskRule.h"

#include <map>
#include <set>
#include <vector>

#include "database/Data.h"
#include "model/contacts/ContactLists.h"
#include "model/core/ContactDates.h"

namespace {

struct TRuleContact {
  QString Name;
  bool Live = false;
  uint64_t Readers = 0;
  // Field -> month and day of its date (absent: no date).
  std::map<int32_t, std::pair<int, int>> Dates;
};

// A null parent, contact or field is held as 0. A Parent of 0 or equal to ID marks the row as a
// master.
struct TRuleTask {
  int64_t ID = 0, Parent = 0, Contact = 0;
  int32_t Field = 0;
  uint64_t Readers = 0;
  TDateTime Start;
};

QString DateRuleFieldName(int32_t Field) {
  return Field == cfBirthday ? QStringLiteral("birthday") : Field == cfAnniversary ? QStringLiteral("anniversary")
                                                                                 : QStringLiteral("field %1").arg(Field);
}

// Drops the year, so that a birth date of 3 May 1980 and a task on 3 May 2025 both give {5, 3}.
std::pair<int, int> DateRuleMonthDay(TDateTime D) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(D, y, mo, d, h, mi, s, ms);
  return {mo, d};
}

/// Every contact of the database, live and trashed, with its birthday and anniversary.
std::map<int64_t, TRuleContact> RuleContacts(TDB& DB) {
  std::map<int64_t, TRuleContact> out;
  // Trashed contacts are loaded as well, so that a task of a contact in the trash can be told from
  // one whose contact does not exist.
  for (bool trashed : {false, true}) {
    TContactList l(&DB, false, false, trashed);
    l.LoadAll();
    for (int i = 0; i < l.Count(); ++i) {
      TContact* c = l[i];
      TRuleContact& r = out[c->idItem()];
      r.Name = c->Subject();
      r.Live = !trashed;
      r.Readers = c->Access();
      for (int32_t field : {static_cast<int32_t>(cfBirthday), static_cast<int32_t>(cfAnniversary)}) {
        const TDateTime d = StrToContactDate(c->GetFieldByID(field));
        // A date that is empty gets no entry, and the checks read a missing entry as "this contact
        // has no such date".
        if (!d.IsZero()) r.Dates[field] = DateRuleMonthDay(d);
      }
    }
  }
  return out;
}

/// The live tasks of the database that are date tasks or belong to a series whose master is one.
std::vector<TRuleTask> RuleTasks(TDB& DB) {
  std::vector<TRuleTask> out;
  // The second condition brings in rows that have no contact themselves but whose master has one;
  // without it a series that is a date series in part of its rows would go unnoticed. The
  // subselect does not look at the master's Status, so live occurrences of a master that is no
  // longer live are loaded too.
  TSQLRef q = DB.ExecReadSQL(QStringLiteral(
      "select t.idTask,t.idParent,t.idContact,t.idField,t.ReadAccess,t.StartTime from Tasks t where t.Status=0 and "
      "(coalesce(t.idContact,0)<>0 or t.idParent in(select m.idTask from Tasks m where coalesce(m.idContact,0)<>0))"));
  while (!q->Eof()) {
    TRuleTask t;
    t.ID = q->Field(0).AsInt64();
    t.Parent = q->Field(1).IsNull() ? 0 : q->Field(1).AsInt64();
    t.Contact = q->Field(2).IsNull() ? 0 : q->Field(2).AsInt64();
    t.Field = q->Field(3).IsNull() ? 0 : static_cast<int32_t>(q->Field(3).AsInteger());
    t.Readers = static_cast<uint64_t>(q->Field(4).AsInt64());
    t.Start = q->Field(5).AsDateTime();
    out.push_back(t);
    q->Next();
  }
  q->Close();
  return out;
}

}  // namespace

int DateTaskRows(TDB& DB) {
  // Counts rows that name a contact themselves. A row that belongs to a date series through its
  // master alone is left out here, though RuleTasks loads it.
  return DB.ReadFieldAsInteger(QStringLiteral("select count(*) from Tasks where Status=0 and coalesce(idContact,0)<>0"));
}

QStringList DateTaskRuleViolations(TDB& DB, int Side) {
  QStringList out;
  const std::map<int64_t, TRuleContact> contacts = RuleContacts(DB);
  const std::vector<TRuleTask> tasks = RuleTasks(DB);
  // Builds the start of a line, such as "side 2, contact '?' (17), birthday: " when contact 17 is
  // not in the map.
  auto who = [&](int64_t Contact, int32_t Field) {
    const auto c = contacts.find(Contact);
    return QStringLiteral("side %1, contact '%2' (%3), %4: ")
        .arg(Side)
        .arg(c == contacts.end() ? QStringLiteral("?") : c->second.Name)
        .arg(Contact)
        .arg(DateRuleFieldName(Field));
  };
  // The rows of each series by its master; the masters of each contact date.
  std::map<int64_t, std::vector<const TRuleTask*>> series;
  // The pointers here and in series lead into tasks, which must stay unchanged while they are in
  // use.
  std::map<int64_t, const TRuleTask*> masters;
  std::map<std::pair<int64_t, int32_t>, int> seriesOf;
  for (const TRuleTask& t : tasks) {
    // Row 10 with parent 10 and row 11 with parent 10 both go to series[10], and 10 is entered as
    // a master. Row 12 with parent 9 goes to series[9]; if row 9 was not loaded, that series has
    // no master and is reported further down.
    const bool master = t.Parent == 0 || t.Parent == t.ID;
    series[master ? t.ID : t.Parent].push_back(&t);
    if (master) masters[t.ID] = &t;
  }
  for (const auto& [id, m] : masters) {
    if (m->Contact == 0) continue;
    // Counted before the checks, so a series with faults still counts as one and its contact is
    // not also reported as having 0 series.
    ++seriesOf[{m->Contact, m->Field}];
    const auto c = contacts.find(m->Contact);
    if (c == contacts.end()) {
      out << who(m->Contact, m->Field) + QStringLiteral("a live series of a contact that does not exist");
      continue;
    }
    // No continue here: a trashed contact still has its dates and readers loaded, so the rows can
    // be compared with them.
    if (!c->second.Live) out << who(m->Contact, m->Field) + QStringLiteral("a live series of a contact in the trash");
    const auto date = c->second.Dates.find(m->Field);
    if (date == c->second.Dates.end()) {
      out << who(m->Contact, m->Field) + QStringLiteral("a live series of a contact without that date");
      continue;
    }
    std::set<std::pair<int, int>> days;  // (year-independent) day of each row, to find doubles
    std::set<int64_t> starts;
    for (const TRuleTask* t : series[id]) {
      // A row of another contact or field is reported once and skipped, since comparing it with
      // this contact's readers and day would say nothing more.
      if (t->Contact != m->Contact || t->Field != m->Field) {
        out << who(m->Contact, m->Field) + QStringLiteral("row %1 of its series belongs to contact %2, field %3")
                                               .arg(t->ID)
                                               .arg(t->Contact)
                                               .arg(t->Field);
        continue;
      }
      if (t->Readers != c->second.Readers)
        out << who(m->Contact, m->Field) + QStringLiteral("row %1 has readers %2, its contact %3")
                                               .arg(t->ID)
                                               .arg(t->Readers)
                                               .arg(c->second.Readers);
      const std::pair<int, int> day = DateRuleMonthDay(t->Start);
      // A date of 29 February may have its row on 28 February, as most years have no 29th. The
      // reverse is not accepted: a date on the 28th with a row on the 29th is a breach.
      const bool leap = date->second == std::make_pair(2, 29) && day == std::make_pair(2, 28);
      if (day != date->second && !leap)
        out << who(m->Contact, m->Field) + QStringLiteral("row %1 falls on %2-%3, the date on %4-%5")
                                               .arg(t->ID)
                                               .arg(day.first)
                                               .arg(day.second)
                                               .arg(date->second.first)
                                               .arg(date->second.second);
      // The cast cuts the time of day off: starts of 45000.375 and 45000.625 are both day 45000
      // and count as a double. The year is part of this number, so the rows of different years do
      // not collide.
      if (!starts.insert(static_cast<int64_t>(t->Start.Value)).second)
        out << who(m->Contact, m->Field) + QStringLiteral("two rows of its series on day %1 (row %2)")
                                               .arg(static_cast<int64_t>(t->Start.Value))
                                               .arg(t->ID);
    }
  }
  // Rows of date series whose master is gone (or not live).
  for (const auto& [id, rows] : series)
    if (!masters.count(id))
      for (const TRuleTask* t : rows)
        if (t->Contact != 0) out << who(t->Contact, t->Field) + QStringLiteral("occurrence %1 without a live master").arg(t->ID);
  // Every live contact date has its one series.
  for (const auto& [id, c] : contacts) {
    // This pass starts from the contacts because a date without a series has no master and cannot
    // show up in the loop above. A missing entry in seriesOf counts as 0; both 0 and 2 or more are
    // reported.
    if (!c.Live) continue;
    for (const auto& [field, day] : c.Dates) {
      const auto n = seriesOf.find({id, field});
      const int count = n == seriesOf.end() ? 0 : n->second;
      if (count != 1) out << who(id, field) + QStringLiteral("%1 series").arg(count);
    }
  }
  return out;
}
