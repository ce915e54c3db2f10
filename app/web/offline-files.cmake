# Run as a script after the app links: writes the service worker with the site's files and
# their hash, copies the manifest and the registration, and links them from the page.
# The files it writes get their compressed copies too, beside the others'.
# Usage: cmake -DSITE=DIR -DWEB=DIR -DGZIP=PROGRAM -P offline-files.cmake
set(files index.html page.js offline.js museum-ar.js museum-ar.wasm museum-ar.worker.js
          museum-ar.data manifest.webmanifest icon-192.png icon-512.png)
file(COPY ${WEB}/offline.js ${WEB}/manifest.webmanifest DESTINATION ${SITE})

file(READ ${SITE}/index.html page)
if(NOT page MATCHES "manifest.webmanifest")
  string(REPLACE "</head>" "  <link rel=\"manifest\" href=\"manifest.webmanifest\">\n  <link rel=\"icon\" href=\"icon-192.png\">\n</head>" page "${page}")
  string(REPLACE "</body>" "  <script src=\"offline.js\"></script>\n</body>" page "${page}")
  file(WRITE ${SITE}/index.html "${page}")
endif()

set(digests "")
set(quoted "")
foreach(f IN LISTS files)
  if(NOT EXISTS ${SITE}/${f})
    message(FATAL_ERROR "the site has no ${f}")
  endif()
  file(SHA256 ${SITE}/${f} digest)
  string(APPEND digests "${f} ${digest}\n")
  list(APPEND quoted "'${f}'")
endforeach()
string(SHA256 SITE_VERSION "${digests}")
string(SUBSTRING ${SITE_VERSION} 0 16 SITE_VERSION)
list(JOIN quoted ", " APP_FILES)
configure_file(${WEB}/sw.js ${SITE}/sw.js @ONLY)
execute_process(COMMAND ${GZIP} -9 -k -f index.html sw.js offline.js manifest.webmanifest
                WORKING_DIRECTORY ${SITE} RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "gzip failed in ${SITE}")
endif()
