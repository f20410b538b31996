# The four Roboto faces compiled into the program.
# Included from CMakeLists.txt: finds the font files and defines the rule that
# generates the byte arrays, setting QV_PDF_ROBOTO_SOURCE to the generated file.
# Run as a script (cmake -DOUTPUT=<file.cpp> -DREGULAR=<ttf> -DBOLD=<ttf>
# -DITALIC=<ttf> -DBOLD_ITALIC=<ttf> -P pdf_roboto_embed.cmake): writes it.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(roboto_faces "")
  foreach(face Regular Bold Italic BoldItalic)
    find_file(QV_ROBOTO_${face} Roboto-${face}.ttf
              PATHS /usr/share/fonts/truetype/roboto/unhinted /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF
              NO_DEFAULT_PATH REQUIRED)
    list(APPEND roboto_faces ${QV_ROBOTO_${face}})
  endforeach()
  set(QV_PDF_ROBOTO_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/pdf_roboto_data.cpp)
  add_custom_command(
    OUTPUT ${QV_PDF_ROBOTO_SOURCE}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${QV_PDF_ROBOTO_SOURCE} -DREGULAR=${QV_ROBOTO_Regular}
            -DBOLD=${QV_ROBOTO_Bold} -DITALIC=${QV_ROBOTO_Italic} -DBOLD_ITALIC=${QV_ROBOTO_BoldItalic}
            -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${roboto_faces} ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Embedding the Roboto faces")
  return()
endif()

set(body "// Generated at build time from the Roboto font files; do not edit.\n#include \"formats/pdf_roboto_data.h\"\n\nnamespace qv {\n")
foreach(face REGULAR BOLD ITALIC BOLD_ITALIC)
  file(READ "${${face}}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(TOLOWER "${face}" name)
  string(APPEND body "\nstatic const unsigned char k_${name}[${size}] = {\n${bytes}};\n")
  string(APPEND body "const PdfFontBytes kRoboto_${name}{k_${name}, ${size}};\n")
endforeach()
string(APPEND body "\n}  // namespace qv\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
