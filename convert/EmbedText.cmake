# Writes a C++ source holding the bytes of one text file as a char array, so
# the library carries its templates without reading files at run time.
# cmake -DIN=<file> -DOUT=<source> -DSYMBOL=<name> -P EmbedText.cmake
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}.tmp"
  "// Generated from ${IN}. Do not edit.\n"
  "#include <cstddef>\n"
  "namespace vel::qdc {\n"
  "extern const char ${SYMBOL}[] = {${bytes}0};\n"
  "extern const std::size_t ${SYMBOL}Size = sizeof(${SYMBOL}) - 1;\n"
  "}\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
