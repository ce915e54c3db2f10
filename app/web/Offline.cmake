# The site kept offline and installable: the service worker (its cache named by a hash of the
# site's files, so each build replaces the last), the manifest, its icons drawn from the
# splash plate, and the page linked to them.
set(offline_icons ${MUSEUM_SITE_DIR}/icon-192.png ${MUSEUM_SITE_DIR}/icon-512.png)
if(NOT TARGET museum-web-icons)
  add_executable(museum-web-icons ${MUSEUM_SOURCE_ROOT}/tools/webicons/main.cpp)
  target_link_libraries(museum-web-icons PRIVATE museum_media museum_ui)
  # Runs in node at build time, on the real files.
  target_link_options(museum-web-icons PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1
                      -sALLOW_MEMORY_GROWTH=1)
endif()
find_program(MUSEUM_NODE node REQUIRED)
set(splash_plate ${MUSEUM_ASSETS_DIR}/resources/plates/Aves_plate001.jpg)
add_custom_command(
  OUTPUT ${offline_icons}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MUSEUM_SITE_DIR}
  # (Its own fetch would take the place of the file reads.)
  COMMAND ${MUSEUM_NODE} --no-experimental-fetch $<TARGET_FILE:museum-web-icons> ${splash_plate} ${MUSEUM_SITE_DIR}
  DEPENDS museum-web-icons ${splash_plate}
  COMMENT "The app's icons from the splash plate")
add_custom_target(museum_site_icons DEPENDS ${offline_icons})
add_dependencies(museum-ar museum_site_icons)

add_custom_command(TARGET museum-ar POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DSITE=${MUSEUM_SITE_DIR} -DWEB=${web_dir} -DGZIP=${GZIP_PROGRAM}
          -P ${web_dir}/offline-files.cmake
  COMMENT "The site's service worker and manifest")
