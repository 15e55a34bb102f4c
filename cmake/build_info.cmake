# Writes the build's version and commit into a source file (cmake -P, run at every build): the
# file is rewritten only when they changed, so an unchanged commit rebuilds nothing.
#   cmake -DSOURCE=<tree> -DOUT=<file.cpp> -DVERSION=<x.y.z> -P build_info.cmake
execute_process(COMMAND git -C "${SOURCE}" rev-parse --short=12 HEAD
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed OR commit STREQUAL "")
  set(commit "unknown") # a tree without its history, e.g. unpacked from a source archive
else()
  execute_process(COMMAND git -C "${SOURCE}" status --porcelain --untracked-files=no
                  OUTPUT_VARIABLE changes ERROR_QUIET)
  if(NOT changes STREQUAL "")
    string(APPEND commit "-modified")
  endif()
endif()
set(text "// Written by cmake/build_info.cmake at build time.
#include \"server/service/build_info.h\"

namespace zv::server {
const char* buildVersion() { return \"${VERSION}\"; }
const char* buildCommit() { return \"${commit}\"; }
} // namespace zv::server
")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
