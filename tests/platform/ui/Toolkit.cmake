museum_add_tests(ui_toolkit_tests
  CompositorTest.cpp
  EventSystemTest.cpp
  LayoutTest.cpp
  VisitorScriptTest.cpp)
target_link_libraries(ui_toolkit_tests PRIVATE museum_ui_toolkit)
