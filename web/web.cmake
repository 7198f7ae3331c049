# The game as one web page, build-web/ze.html: the program compiled to
# WebAssembly with Asyncify, so that its loops keep their shape and every
# wait hands the thread back to the browser; the page's script, xterm.js and
# a subset of IPA Gothic put into the same file.

# AbortGame's exception, and the restart after the end, are caught.
target_compile_options(zecore PUBLIC -fexceptions)

add_executable(ze_web ${PROJECT_SOURCE_DIR}/src/platform/web/web_main.cpp)
target_link_libraries(ze_web PRIVATE zecore)
set_target_properties(ze_web PROPERTIES OUTPUT_NAME ze SUFFIX .js)
target_link_options(ze_web PRIVATE
  -fexceptions
  -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=65536
  -sENVIRONMENT=web
  -sFILESYSTEM=0
  -sMALLOC=emmalloc
  -sINVOKE_RUN=0
  -sEXPORTED_RUNTIME_METHODS=callMain
  -sINITIAL_MEMORY=16777216)

set(ZE_WEB_DIR ${PROJECT_SOURCE_DIR}/web)
set(ZE_NODE_MODULES ${PROJECT_SOURCE_DIR}/node_modules CACHE PATH "Where npm ci put xterm.js")
set(ZE_IPA_GOTHIC /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf CACHE FILEPATH
  "The font the page's subset is made from")
set(ZE_IPA_GOTHIC_LICENCE /usr/share/doc/fonts-ipafont-gothic/copyright CACHE FILEPATH
  "The font's licence, put into the page")
find_program(ZE_PYTHON NAMES python3 REQUIRED)
# fontTools and brotli come from Debian, for its own python3.
find_program(ZE_FONT_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ZE_FONT_PYTHON)
  set(ZE_FONT_PYTHON ${ZE_PYTHON})
endif()

# Only the characters the game can draw: those of its Shift-JIS table.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/ze-font.woff2
  COMMAND ${ZE_FONT_PYTHON} ${ZE_WEB_DIR}/make_font.py ${PROJECT_SOURCE_DIR}/src/console/sjis.cpp
    ${ZE_IPA_GOTHIC} ${CMAKE_BINARY_DIR}/ze-font.woff2
  DEPENDS ${ZE_WEB_DIR}/make_font.py ${PROJECT_SOURCE_DIR}/src/console/sjis.cpp
  COMMENT "The page's font")

# The game's icon for a phone's home screen, as the page's web app manifest
# names it.
find_program(ZE_RSVG_CONVERT NAMES rsvg-convert REQUIRED)
set(ZE_ICON ${PROJECT_SOURCE_DIR}/packaging/ze.svg)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/ze.svg ${CMAKE_BINARY_DIR}/ze-192.png ${CMAKE_BINARY_DIR}/ze-512.png
  COMMAND ${CMAKE_COMMAND} -E copy ${ZE_ICON} ${CMAKE_BINARY_DIR}/ze.svg
  COMMAND ${ZE_RSVG_CONVERT} -w 192 -h 192 -b black ${ZE_ICON} -o ${CMAKE_BINARY_DIR}/ze-192.png
  COMMAND ${ZE_RSVG_CONVERT} -w 512 -h 512 -b black ${ZE_ICON} -o ${CMAKE_BINARY_DIR}/ze-512.png
  DEPENDS ${ZE_ICON}
  COMMENT "The page's icons")

add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/ze.html
  COMMAND ${ZE_PYTHON} ${ZE_WEB_DIR}/make_page.py
    --template ${ZE_WEB_DIR}/ze.html --page-script ${ZE_WEB_DIR}/page.js
    --more-script ${ZE_WEB_DIR}/keys.js --more-script ${ZE_WEB_DIR}/install.js
    --service-worker ${ZE_WEB_DIR}/sw.js
    --icon ${CMAKE_BINARY_DIR}/ze.svg:any:image/svg+xml
    --icon ${CMAKE_BINARY_DIR}/ze-192.png:192x192:image/png
    --icon ${CMAKE_BINARY_DIR}/ze-512.png:512x512:image/png
    --program $<TARGET_FILE:ze_web> --wasm $<TARGET_FILE_DIR:ze_web>/ze.wasm --font ${CMAKE_BINARY_DIR}/ze-font.woff2
    --xterm ${ZE_NODE_MODULES}/@xterm/xterm --version ${PROJECT_VERSION}
    --licence ${PROJECT_SOURCE_DIR}/LICENSE --font-licence ${ZE_IPA_GOTHIC_LICENCE}
    --out ${CMAKE_BINARY_DIR}/ze.html
  DEPENDS ze_web ${ZE_WEB_DIR}/make_page.py ${ZE_WEB_DIR}/ze.html ${ZE_WEB_DIR}/page.js ${ZE_WEB_DIR}/keys.js
    ${ZE_WEB_DIR}/install.js ${ZE_WEB_DIR}/sw.js ${CMAKE_BINARY_DIR}/ze.svg ${CMAKE_BINARY_DIR}/ze-192.png
    ${CMAKE_BINARY_DIR}/ze-512.png
    ${CMAKE_BINARY_DIR}/ze-font.woff2 ${ZE_NODE_MODULES}/@xterm/xterm/lib/xterm.js
    ${PROJECT_SOURCE_DIR}/LICENSE ${ZE_NODE_MODULES}/@xterm/xterm/LICENSE ${ZE_IPA_GOTHIC_LICENCE}
  BYPRODUCTS ${CMAKE_BINARY_DIR}/ze.webmanifest ${CMAKE_BINARY_DIR}/sw.js ${CMAKE_BINARY_DIR}/index.html
  COMMENT "The page, in one file, and what a web host serves beside it")
add_custom_target(ze_page ALL DEPENDS ${CMAKE_BINARY_DIR}/ze.html)
