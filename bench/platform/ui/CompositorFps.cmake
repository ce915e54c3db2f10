# The compositor's frame rate on its own, natively and in the browser.
set(fonts /usr/share/fonts/truetype/dejavu)
museum_add_side_by_side_tool(museum-compositor-fps
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/CompositorFps.cpp
  LIBRARIES museum_ui
  FOLDER fps
  WEB_LINK_OPTIONS "SHELL:--preload-file ${fonts}/DejaVuSans.ttf@${fonts}/DejaVuSans.ttf"
    "SHELL:--preload-file ${fonts}/DejaVuSans-Bold.ttf@${fonts}/DejaVuSans-Bold.ttf")
