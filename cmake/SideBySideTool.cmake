# A program built with every preset, natively and for the browser, so that a browser check or
# benchmark can set the two side by side on the same input. In the browser it is a page's
# script in FOLDER below the build, with the link options the page needs beside the common ones.
function(museum_add_side_by_side_tool name)
  cmake_parse_arguments(ARG "" "SOURCE;FOLDER" "LIBRARIES;WEB_LINK_OPTIONS" ${ARGN})
  add_executable(${name} ${ARG_SOURCE})
  target_include_directories(${name} PRIVATE ${MUSEUM_SOURCE_ROOT})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
  if(EMSCRIPTEN)
    set_target_properties(${name} PROPERTIES SUFFIX ".js"
                          RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${ARG_FOLDER})
    target_link_options(${name} PRIVATE -sENVIRONMENT=web,worker -sALLOW_MEMORY_GROWTH=1
                        ${ARG_WEB_LINK_OPTIONS})
  endif()
endfunction()
