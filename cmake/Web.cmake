# The browser build (emscripten): the libraries come from the prefixes scripts/web-deps.sh
# builds, the app shares its memory with worker threads, and exceptions are WebAssembly's own.
set(MUSEUM_WEB_DEPS "$ENV{MUSEUM_WEB_DEPS}" CACHE PATH "The folder of the browser build's libraries")
if(NOT MUSEUM_WEB_DEPS)
  set(MUSEUM_WEB_DEPS "$ENV{HOME}/.cache/museum-ar/web-deps" CACHE PATH "" FORCE)
endif()
if(NOT EXISTS "${MUSEUM_WEB_DEPS}/prefixes.cmake")
  message(FATAL_ERROR "no libraries for the browser build in ${MUSEUM_WEB_DEPS}: run scripts/bootstrap.sh web")
endif()
include("${MUSEUM_WEB_DEPS}/prefixes.cmake")

# The toolchain searches only its own sysroot; the prefixes join it.
list(APPEND CMAKE_FIND_ROOT_PATH ${MUSEUM_WEB_PREFIXES})
list(APPEND CMAKE_PREFIX_PATH ${MUSEUM_WEB_PREFIXES})
set(pkg_config_dirs "")
foreach(prefix IN LISTS MUSEUM_WEB_PREFIXES)
  list(APPEND pkg_config_dirs "${prefix}/lib/pkgconfig")
endforeach()
# Only the prefixes' .pc files: never the machine's own libraries.
string(REPLACE ";" ":" pkg_config_dirs "${pkg_config_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${pkg_config_dirs}")
set(ENV{PKG_CONFIG_PATH} "")

# A frame task hands over to the next one with a tail call (symmetric transfer), which
# WebAssembly needs its tail-call feature for.
add_compile_options(-pthread -fwasm-exceptions -msimd128 -mtail-call)
# The coroutine types come from <experimental/coroutine> on purpose (platform/engine/detail).
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-pthread -fwasm-exceptions -mtail-call)

# nlohmann-json is header only: the machine's copy serves, without the rest of /usr/include.
set(web_include "${CMAKE_BINARY_DIR}/web-include")
file(MAKE_DIRECTORY "${web_include}")
if(NOT EXISTS "${web_include}/nlohmann")
  file(CREATE_LINK /usr/include/nlohmann "${web_include}/nlohmann" SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${web_include}")

# The desktop-only parts stay out: tests, benchmarks, fuzzers and the offline tools.
set(MUSEUM_TESTS OFF CACHE BOOL "" FORCE)
set(MUSEUM_BENCH OFF CACHE BOOL "" FORCE)
set(MUSEUM_FUZZ OFF CACHE BOOL "" FORCE)
list(APPEND MUSEUM_EXCLUDE tools)
