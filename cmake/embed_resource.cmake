# Writes a C++ source holding the bytes of IN as a registered resource.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp"
"#include <win32/resources.h>\n"
"namespace {\n"
"const unsigned char data_${ID}[] = {\n${bytes}0};\n"
"const win32::ResourceRegistration reg_${ID}(${TYPE}, \"${NAME}\", data_${ID}, ${size});\n"
"}\n")
file(RENAME "${OUT}.tmp" "${OUT}")
