# The video decoder's cost per picture, built with every preset (natively and for the browser)
# so that the browser benchmark can set the two side by side on the same files.
add_executable(museum-decode-cost ${CMAKE_CURRENT_LIST_DIR}/DecodeCost.cpp)
target_include_directories(museum-decode-cost PRIVATE ${MUSEUM_SOURCE_ROOT})
target_link_libraries(museum-decode-cost PRIVATE museum_media)
if(EMSCRIPTEN)
  # The page fetches the videos into the file system before main() runs; the decoder's worker
  # thread comes from the pool, as main() waits for its pictures without returning.
  set_target_properties(museum-decode-cost PROPERTIES SUFFIX ".js"
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/decode-cost)
  target_link_options(museum-decode-cost PRIVATE -sENVIRONMENT=web,worker
    -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1 -sPTHREAD_POOL_SIZE=4)
endif()
