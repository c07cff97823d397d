#pragma once
#include <QByteArray>

// The script that creates the schema of a new database (8-bit text), run by the script runner.
QByteArray NewDBScript();
