find_package(PkgConfig REQUIRED)
pkg_check_modules(UI_TEST_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)

museum_add_tests(ui_toolkit_tests
  CompositorTest.cpp
  EventSystemTest.cpp
  LayoutTest.cpp
  VideoSurfaceTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/../media/VideoFixtures.cpp)
# The video fixture is encoded by the test with FFmpeg's encoders.
target_link_libraries(ui_toolkit_tests PRIVATE museum_ui_toolkit PkgConfig::UI_TEST_FFMPEG)
