# Writes a C++ source that holds a file byte for byte as a NUL-terminated char array.
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DSYMBOL=<name> -DHEADER=<header> -P embed_text.cmake
# The array is written as hex bytes, so any content (quotes, backslashes, trigraphs,
# CR LF line ends) survives unchanged.
foreach(var INPUT OUTPUT SYMBOL HEADER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_text.cmake: ${var} is not set")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")

# 32 bytes per line, then every byte as 0xNN,
string(REPEAT "[0-9a-f]" 64 line_pattern)
string(REGEX REPLACE "(${line_pattern})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")

get_filename_component(input_name "${INPUT}" NAME)
set(content "// Generated at build time from ${input_name}; do not edit.\n")
string(APPEND content "#include \"${HEADER}\"\n\n")
string(APPEND content "namespace vgx {\n\n")
string(APPEND content "const char ${SYMBOL}[] = {\n${bytes}\n0x00};\n\n")
string(APPEND content "const std::size_t ${SYMBOL}Length = ${byte_count};\n\n")
string(APPEND content "} // namespace vgx\n")

# Rewrite only on change so dependants are not rebuilt for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
