# Run with -DOUT=... -DSYMBOL=... -DFILES=a;b;c : writes a .cpp defining QByteArray SYMBOL().
set(hex "")
foreach(f IN LISTS FILES)
  file(READ ${f} part HEX)
  string(APPEND hex ${part})
endforeach()
string(LENGTH "${hex}" hexlen)
math(EXPR len "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" body "${body}")
file(WRITE ${OUT}.tmp
"// Generated from SQL files; do not edit.\n#include <QByteArray>\n"
"static const unsigned char data_${SYMBOL}[] = {\n${body}0x00};\n"
"QByteArray ${SYMBOL}() { return QByteArray(reinterpret_cast<const char*>(data_${SYMBOL}), ${len}); }\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
