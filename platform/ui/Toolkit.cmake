# The toolkit's components on the engine: layout rectangles, canvases, graphics, controls,
# the event system and the compositor.
add_library(museum_ui_toolkit STATIC
  RatioFitter.cpp
  Canvas.cpp
  CanvasWalk.cpp
  ContentSizeFitter.cpp
  EventSystem.cpp
  Graphic.cpp
  GraphicRaycaster.cpp
  Image.cpp
  InputField.cpp
  LayoutRebuilder.cpp
  RawImage.cpp
  RectTransform.cpp
  ScrollRect.cpp
  Selectable.cpp
  Slider.cpp
  Text.cpp
  Toggle.cpp
  UiRenderer.cpp
  UiTypes.cpp
  VerticalLayoutGroup.cpp
  VideoPicture.cpp
  VideoSurface.cpp
  EngineVideoPlayer.cpp)
target_include_directories(museum_ui_toolkit PUBLIC ${MUSEUM_SOURCE_ROOT})
target_link_libraries(museum_ui_toolkit PUBLIC museum_ui museum_engine museum_media)
