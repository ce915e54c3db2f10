# The tracker's cost per frame on a camera video, built with every preset (natively and for the
# browser) so that the browser benchmark can set the two side by side on the same frames.
add_executable(museum-tracker-cost ${CMAKE_CURRENT_LIST_DIR}/TrackerCost.cpp)
target_include_directories(museum-tracker-cost PRIVATE ${MUSEUM_SOURCE_ROOT})
target_link_libraries(museum-tracker-cost PRIVATE museum_tracking)
if(EMSCRIPTEN)
  # The page fetches the tracker data and the video into the file system before main() runs.
  set_target_properties(museum-tracker-cost PROPERTIES SUFFIX ".js"
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tracker-cost)
  target_link_options(museum-tracker-cost PRIVATE -sENVIRONMENT=web,worker
    -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1)
endif()
