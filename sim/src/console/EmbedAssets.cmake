# Writes the console's page, script and style into a header as raw strings,
# so the binary serves them with no files beside it.
#   cmake -DASSET_DIR=... -DOUTPUT=... -P EmbedAssets.cmake
set(_assets "console.html=kConsoleHtml" "console.css=kConsoleCss" "console.js=kConsoleJs")
set(_text "// Generated from sim/src/console/page/ at build time; edit those files.\n#pragma once\n\nnamespace quilvo_sim {\n")
foreach(_pair IN LISTS _assets)
  string(REGEX REPLACE "=.*" "" _file "${_pair}")
  string(REGEX REPLACE ".*=" "" _name "${_pair}")
  file(READ "${ASSET_DIR}/${_file}" _content)
  string(FIND "${_content}" ")quilvo_asset\"" _clash)
  if(NOT _clash EQUAL -1)
    message(FATAL_ERROR "${_file} holds the raw-string delimiter")
  endif()
  string(APPEND _text "inline constexpr char ${_name}[] = R\"quilvo_asset(${_content})quilvo_asset\";\n")
endforeach()
string(APPEND _text "\n}  // namespace quilvo_sim\n")
file(WRITE "${OUTPUT}.tmp" "${_text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
