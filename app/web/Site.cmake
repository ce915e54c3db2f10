# The browser build's site in build/web/site: the page, the app's JavaScript, WebAssembly and
# worker script, and the shipped data (the assets and the default fonts) packed into one file
# the page loads before the app starts.
set(MUSEUM_SITE_DIR ${CMAKE_BINARY_DIR}/site)
set(web_dir ${CMAKE_CURRENT_SOURCE_DIR}/web)
set_target_properties(museum-ar PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MUSEUM_SITE_DIR} SUFFIX ".js")
target_compile_definitions(museum-ar PRIVATE MUSEUM_ASSETS_DIR="/assets"
  MUSEUM_PACKAGED_DIR="/assets/packaged" MUSEUM_INSTALL_ASSETS="assets")

set(fonts /usr/share/fonts/truetype/dejavu)
# (SHELL: keeps CMake from merging the repeated flags.)
set(preload "SHELL:--preload-file ${MUSEUM_ASSETS_DIR}@/assets"
            # The desktop demo's own visit.
            "SHELL:--exclude-file ${MUSEUM_ASSETS_DIR}/scripts")
# The plates' tracker data is made by the native build's tool (the browser build has no tools):
# the site serves what the native build made in packaged/targets beside the page, each file
# with its gzipped copy. It is not packed into the first download: the camera scene fetches it
# into the data folder when it first opens.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(MUSEUM_WEB_TRACKER_DATA ${CMAKE_SOURCE_DIR}/build/default/packaged CACHE PATH
    "the native build's tracker data folder (holding targets/) that the site serves")
if(EXISTS ${MUSEUM_WEB_TRACKER_DATA}/targets)
  file(GLOB tracker_files CONFIGURE_DEPENDS ${MUSEUM_WEB_TRACKER_DATA}/targets/*)
  set(tracker_stamp ${CMAKE_BINARY_DIR}/site-tracker-data.stamp)
  add_custom_command(
    OUTPUT ${tracker_stamp}
    # Made afresh, so a plate left out of the data leaves the site too.
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${MUSEUM_SITE_DIR}/packaged
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${MUSEUM_WEB_TRACKER_DATA}/targets
            ${MUSEUM_SITE_DIR}/packaged/targets
    COMMAND ${GZIP_PROGRAM} -9 -k -r ${MUSEUM_SITE_DIR}/packaged/targets
    COMMAND ${CMAKE_COMMAND} -E touch ${tracker_stamp}
    DEPENDS ${tracker_files}
    COMMENT "The plates' tracker data beside the page")
  add_custom_target(museum_site_tracker_data DEPENDS ${tracker_stamp})
  add_dependencies(museum-ar museum_site_tracker_data)
else()
  message(WARNING "MUSEUM_WEB_TRACKER_DATA: no tracker data in ${MUSEUM_WEB_TRACKER_DATA}/targets "
                  "(build the default preset first); the camera scene will say so")
endif()
foreach(face DejaVuSans DejaVuSans-Bold DejaVuSans-Oblique DejaVuSans-BoldOblique)
  list(APPEND preload "SHELL:--preload-file ${fonts}/${face}.ttf@${fonts}/${face}.ttf")
endforeach()

# Worker threads: the HTTP client's, the video players', the tracker's and the short-lived loads.
# They come from a pool made before the app starts: a thread made beyond it would start only
# once the page's event loop runs again.
target_link_options(museum-ar PRIVATE
  -sPTHREAD_POOL_SIZE=16
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=134217728
  -sMAXIMUM_MEMORY=2147483648
  -sENVIRONMENT=web,worker
  -sEXPORTED_RUNTIME_METHODS=FS
  ${preload})

file(GLOB_RECURSE shipped CONFIGURE_DEPENDS ${MUSEUM_ASSETS_DIR}/*)
set_property(TARGET museum-ar APPEND PROPERTY LINK_DEPENDS ${shipped})
# The page's own files are written after the link: a change to one of them relinks.
set_property(TARGET museum-ar APPEND PROPERTY LINK_DEPENDS ${web_dir}/index.html
             ${web_dir}/page.js ${web_dir}/sw.js ${web_dir}/offline.js
             ${web_dir}/manifest.webmanifest)
# The page beside the app, and every file also gzipped for the servers that send FILE.gz to
# clients taking gzip.
add_custom_command(TARGET museum-ar POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${web_dir}/index.html ${web_dir}/page.js
          ${MUSEUM_SITE_DIR}/
  COMMAND ${GZIP_PROGRAM} -9 -k -f index.html page.js museum-ar.js museum-ar.worker.js
          museum-ar.wasm museum-ar.data
  WORKING_DIRECTORY ${MUSEUM_SITE_DIR}
  COMMENT "The site's page and its compressed files")
include(${CMAKE_CURRENT_SOURCE_DIR}/web/Offline.cmake)
