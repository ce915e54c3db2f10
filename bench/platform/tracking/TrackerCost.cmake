# The tracker's cost per frame on a camera video, natively and in the browser. The page fetches
# the tracker data and the video into the file system before main() runs.
museum_add_side_by_side_tool(museum-tracker-cost
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/TrackerCost.cpp
  LIBRARIES museum_tracking
  FOLDER tracker-cost
  WEB_LINK_OPTIONS -sFORCE_FILESYSTEM=1)
