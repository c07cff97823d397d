/*
 * Builds one script that inserts a user row and grants that name rights on the objects an open
 * uses, then runs it through Exec, so the file must already hold the schema.
 */
#include "opening/OpeningFixture.h"

// The one mask fills both UserMask and ReadAccessMask, because arg replaces every %2.
void TOpeningTest::AddUser(const QString& file, const QString& name, int64_t mask, int64_t writeMask, int fullAccess,
                           int editCategory, int editContField, int editNoteIcon, int active) {
  // What an open reads and writes as that user.
  QString script = QStringLiteral(
                       "insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask,FullAccess,EditCategory,"
                       "EditContField,EditNoteIcon,UserActive) values ('%1',%2,%2,%3,%4,%5,%6,%7,%8);")
                       .arg(name)
                       .arg(mask)
                       .arg(writeMask)
                       .arg(fullAccess)
                       .arg(editCategory)
                       .arg(editContField)
                       .arg(editNoteIcon)
                       .arg(active);
  for (const char* object : {"DBPARAMS", "PARAMVIEW", "PARAM2VIEW", "FIELDEDITVIEW"})
    script += QStringLiteral("grant all on %1 to \"%2\";").arg(QLatin1String(object), name);
  // The quotes keep the name's case, so it must match the login's exactly.
  script += QStringLiteral("grant select on FIELDFULLVIEW to \"%1\";").arg(name);
  Exec(file, script);
}
