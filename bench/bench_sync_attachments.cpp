// bench-deps: qiro_sync qiro_testsupport
// Peak memory of a two-way contacts run that copies many attachment bytes: Count contacts on
// the first side, each with two attachments of Size KB of data that does not compress, all new
// to the second side (2 * Count * Size KB copied). The peak (resident memory high-water mark
// during the run, above where it stood before) should not grow with the bytes copied. Without
// argument: 250 contacts of 2 x 1 MB (500 MB); "small": 25 contacts (50 MB); "<count> <KB>"
// runs that size.
#include <QRandomGenerator>

#include "model/contacts/ContactLists.h"
#include "model/core/Attachments.h"
#include "SyncBench.h"

namespace {
using SyncBench::Clock;
using SyncBench::Secs;

TDateTime Clk;

void RunOnce(int Count, int SizeKB) {
  QTemporaryDir dir;
  const SyncBench::TPlaces places(dir);
  std::unique_ptr<TDB> db[3];
  SyncBench::OpenTwo(places, db);

  const auto s0 = Clock::now();
  Clk = EncodeDateTime(2025, 1, 1, 10, 0);
  QRandomGenerator random(42);
  QByteArray data(SizeKB * 1024, Qt::Uninitialized);
  {
    TContactList l(db[1].get(), false);
    for (int i = 0; i < Count; ++i) {
      TContact* c = l.AddNew();
      c->SetFieldByID(cfFirstName, QStringLiteral("First%1").arg(i));
      c->SetFieldByID(cfLastName, QStringLiteral("Last%1").arg(i));
    }
    l.Store(false);
    for (int i = 0; i < Count; ++i) {
      TAttachmentList a(db[1].get(), l[i]->idItem());
      for (int k = 0; k < 2; ++k) {
        random.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        TAttachment* x = a.AddNew();
        x->SetFileName(QStringLiteral("file%1.bin").arg(k));
        x->LoadDataFromStream(data);
      }
      a.Store(false, false);
    }
  }
  data = QByteArray();
  for (int side : {1, 2}) {
    db[side]->Close();
    db[side] = places.Open(side, QStringLiteral("s%1.qiro").arg(side));
  }
  const auto s1 = Clock::now();

  Clk = EncodeDateTime(2025, 1, 2, 10, 0);
  SyncFloor::ResetPeak();
  const double before = SyncFloor::PeakBytes();
  const double run = SyncBench::TimedRun(*db[1], *db[2], siContacts);
  const double peak = SyncFloor::PeakBytes() - before;
  const int copied = db[2]->ReadFieldAsInteger(QStringLiteral("select count(*) from AttachmentNameView"));
  std::printf("%d contacts, %d attachments of %d KB (%.0f MB) on one side: setup %.2f s, run %.2f s, %d attachments "
              "on the other side after it, peak %.1f MB\n",
              Count, 2 * Count, SizeKB, 2.0 * Count * SizeKB / 1024, Secs(s0, s1), run, copied, peak / 1048576.0);
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
  InitLangFrom(ProgramFolder(), 0x0409);
  SetNowSource([] { return Clk; });
  const QString arg = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
  if (arg.toInt() > 0) {
    RunOnce(arg.toInt(), argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 1024);
    return 0;
  }
  RunOnce(25, 1024);
  if (arg != QLatin1String("small")) RunOnce(250, 1024);
  return 0;
}
