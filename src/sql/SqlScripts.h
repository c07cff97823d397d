#pragma once
#include <QByteArray>

// The script that creates the schema of a new database (8-bit text), run by the script runner.
QByteArray NewDBScript();

// The scripts of the schema upgrade, one a step (8-bit text, with "@CURRENT" lines that the
// upgrade expands from the new-database script).
QByteArray To120Script();
QByteArray To118Script();
QByteArray To116Script();
QByteArray To112Script();
QByteArray To110Script();
QByteArray To100Script();
QByteArray To90Script();
QByteArray To85Script();
QByteArray To80Script();
QByteArray To75Script();
QByteArray To72Script();
QByteArray To65Script();
QByteArray To58Script();
QByteArray To55Script();
QByteArray To50Script();
QByteArray To45Script();
QByteArray To42Script();
QByteArray To40Script();
QByteArray To37Script();
QByteArray To352Script();
QByteArray To325Script();
QByteArray To32Script();
QByteArray To31Script();
QByteArray To302Script();
QByteArray To301Script();
QByteArray Fix30();
QByteArray To30Script();
QByteArray To272Script();
QByteArray To271Script();
QByteArray To27Script();
QByteArray To251Script();
QByteArray To25_2Script();
QByteArray To25_1Script();
QByteArray To25_0Script();
QByteArray To22Script();
QByteArray AddCatItCount();
