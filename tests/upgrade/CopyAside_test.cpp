// The copy of a database made before its conversion: a new file with the database's own
// permissions, never written through a link planted at its predictable name, and when it cannot
// be written the conversion does not run.
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "upgrade/UpgradeFixture.h"

namespace {

class CopyAsideTest : public TUpgradeTest {
 protected:
  // Links at the copy's name for this minute and the next (the name carries the minute), each
  // pointing at Target.
  void PlantLinks(const QString& Target) {
    const QDateTime now = QDateTime::currentDateTime();
    for (const QDateTime& t : {now, now.addSecs(60)})
      ASSERT_TRUE(QFile::link(Target, TempPath(QStringLiteral("old.backup_convert_") +
                                               t.toString(QStringLiteral("yyyyMMdd_HHmm")) +
                                               QStringLiteral(".qiro.bak"))));
  }
  // The copies made: regular files whose names begin like the copy's.
  QStringList Copies() {
    QStringList copies;
    for (const QFileInfo& f : QDir(TempDir()).entryInfoList({QStringLiteral("old.backup_convert_*")}, QDir::Files | QDir::System))
      if (!f.isSymLink()) copies << f.filePath();
    return copies;
  }
};

// A private database gets a private copy, and a link at the copy's name leaves its target as it
// was: the copy goes under another name.
TEST_F(CopyAsideTest, CopyIsNewAndAsPrivateAsTheDatabase) {
  const QString old = OldVersion(184);
  ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0600), 0);
  const QString victim = TempPath(QStringLiteral("victim.txt"));
  {
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("precious");
  }
  PlantLinks(victim);
  UpgradeAndCompare(old);
  QFile f(victim);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "precious");
  const QStringList copies = Copies();
  ASSERT_EQ(copies.size(), 1) << copies.join('|').toStdString();
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(copies[0]).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Value(copies[0], "select DBVersion from DBParams"), 184);
}

// A copy that cannot be written stops the conversion with a message, and the database stays as
// it was (here the copy's name is taken by a link to a file that does not exist).
TEST_F(CopyAsideTest, FailedCopyStopsTheConversion) {
  const QString old = OldVersion(184);
  const QStringList before = Structure(old);
  const QString nowhere = TempPath(QStringLiteral("nowhere.bak"));
  PlantLinks(nowhere);
  TDatabase db;
  EXPECT_FALSE(db.Open(old, "SYSDBA", LocalAdminPassword, QString()));
  EXPECT_FALSE(db.Connected());
  ASSERT_EQ(Boxes().size(), 1);
  EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("The database was not converted"))) << Boxes()[0].toStdString();
  EXPECT_EQ(Structure(old), before);
  EXPECT_EQ(Value(old, "select DBVersion from DBParams"), 184);
  EXPECT_FALSE(QFileInfo::exists(nowhere));
  EXPECT_TRUE(Copies().isEmpty());
}

}  // namespace
