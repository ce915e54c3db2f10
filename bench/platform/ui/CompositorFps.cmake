# The compositor's frame rate on its own, built with every preset (natively and for the browser)
# so that the browser checks can set the two side by side.
add_executable(museum-compositor-fps ${CMAKE_CURRENT_LIST_DIR}/CompositorFps.cpp)
target_include_directories(museum-compositor-fps PRIVATE ${MUSEUM_SOURCE_ROOT})
target_link_libraries(museum-compositor-fps PRIVATE museum_ui)
if(EMSCRIPTEN)
  set(fonts /usr/share/fonts/truetype/dejavu)
  set_target_properties(museum-compositor-fps PROPERTIES SUFFIX ".js"
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fps)
  target_link_options(museum-compositor-fps PRIVATE -sENVIRONMENT=web,worker
    -sALLOW_MEMORY_GROWTH=1 "SHELL:--preload-file ${fonts}/DejaVuSans.ttf@${fonts}/DejaVuSans.ttf"
    "SHELL:--preload-file ${fonts}/DejaVuSans-Bold.ttf@${fonts}/DejaVuSans-Bold.ttf")
endif()
