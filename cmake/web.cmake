# The web build (-DZV_WEB=ON, configured with `emcmake cmake -S . -B build-web`): the game, the
# engine and the headless runner compiled with Emscripten; the runner runs under node.
#
# Its libraries are the ones tools/web-deps.sh builds from Debian's source packages into
# ZV_WEB_DEPS (build-web/deps by default). Each one is an imported target of a file linked by path
# (a bare -lSDL2_mixer would turn into Emscripten's downloading port), under the names the native
# build's find_package gives, so that the folders' CMakeLists.txt do not change:
#   ZLIB::ZLIB  PNG::PNG  glm::glm  nlohmann_json::nlohmann_json  CLI11::CLI11
#   zv_web::freetype  zv_web::SDL2  zv_web::SDL2_ttf  zv_web::SDL2_mixer  (for a browser front end)
# Threads::Threads is empty: the web build starts no thread (zv::threadsAvailable), since a thread
# in a page needs cross-origin isolation.
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "ZV_WEB needs Emscripten's toolchain: emcmake cmake -S . -B build-web -DZV_WEB=ON")
endif()
set(ZV_WEB_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH "The prefix tools/web-deps.sh built the web libraries into")
if(NOT EXISTS "${ZV_WEB_DEPS}/.built")
  message(FATAL_ERROR "No web libraries in ${ZV_WEB_DEPS}: run tools/web-deps.sh ${CMAKE_BINARY_DIR} first")
endif()

# Emscripten's JavaScript tools, which every link runs, need the node modules Debian installs
# beside node-acorn (node itself does not look there): each link gets NODE_PATH.
execute_process(COMMAND dpkg -L node-acorn OUTPUT_VARIABLE acorn_files RESULT_VARIABLE acorn_status)
string(REGEX MATCH "[^\n]*/acorn\n" acorn_dir "${acorn_files}")
if(NOT acorn_status EQUAL 0 OR acorn_dir STREQUAL "")
  message(FATAL_ERROR "node-acorn is not installed (tools/web-deps.sh installs emscripten with it)")
endif()
get_filename_component(ZV_NODE_MODULES "${acorn_dir}" DIRECTORY)
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${ZV_NODE_MODULES})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${ZV_NODE_MODULES})

# zv_web_library(<target> <file in lib/> [<extra include folder>] [LINKS <target>...])
function(zv_web_library target file)
  cmake_parse_arguments(ARG "" "INCLUDE" "LINKS" ${ARGN})
  set(path "${ZV_WEB_DEPS}/lib/${file}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${path} is missing: run tools/web-deps.sh ${CMAKE_BINARY_DIR} again")
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${path}"
    INTERFACE_INCLUDE_DIRECTORIES "${ZV_WEB_DEPS}/include;${ARG_INCLUDE}"
    INTERFACE_LINK_LIBRARIES "${ARG_LINKS}")
endfunction()

# zv_web_headers(<target>): a header-only library copied into the prefix.
function(zv_web_headers target)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ZV_WEB_DEPS}/include")
endfunction()

zv_web_library(ZLIB::ZLIB libz.a)
zv_web_library(PNG::PNG libpng16.a LINKS ZLIB::ZLIB)
zv_web_library(zv_web::freetype libfreetype.a INCLUDE "${ZV_WEB_DEPS}/include/freetype2" LINKS ZLIB::ZLIB)
zv_web_library(zv_web::SDL2 libSDL2.a INCLUDE "${ZV_WEB_DEPS}/include/SDL2")
zv_web_library(zv_web::SDL2_ttf libSDL2_ttf.a LINKS zv_web::SDL2 zv_web::freetype)
zv_web_library(zv_web::SDL2_mixer libSDL2_mixer.a LINKS zv_web::SDL2)
zv_web_headers(glm::glm)
zv_web_headers(nlohmann_json::nlohmann_json)
zv_web_headers(CLI11::CLI11)
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)

# Everything: C++ exceptions caught (the options' parser and the JSON reader report errors by
# throwing), and no fused multiply-add, so that arithmetic rounds as on the desktop.
add_compile_options(-fexceptions -ffp-contract=off)
# Its library keeps the coroutine names in std::experimental (platform/compat.h), which clang 14
# calls deprecated on every coroutine.
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1)

# zv_web_node_program(<target>): an executable run by node (`node --no-experimental-fetch x.js`)
# on the machine's own files, with its exit status passed on.
function(zv_web_node_program target)
  target_link_options(${target} PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)
endfunction()

# zv_web_page_program(<target>): an executable for a page, with SDL2 from the prefix. SDL2 built
# from its own sources (not Emscripten's port) calls two JavaScript helpers that the link leaves
# out unless named; their names start with "$", so they come from a file rather than through the
# shell.
file(WRITE "${CMAKE_BINARY_DIR}/sdl2-library-funcs.json" "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
function(zv_web_page_program target)
  target_link_options(${target} PRIVATE -sENVIRONMENT=web
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/sdl2-library-funcs.json")
endfunction()
