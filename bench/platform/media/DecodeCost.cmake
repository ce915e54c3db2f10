# The video decoder's cost per picture, natively and in the browser. The page fetches the videos
# into the file system before main() runs; the decoder's worker thread comes from the pool, as
# main() waits for its pictures without returning.
museum_add_side_by_side_tool(museum-decode-cost
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/DecodeCost.cpp
  LIBRARIES museum_media
  FOLDER decode-cost
  WEB_LINK_OPTIONS -sFORCE_FILESYSTEM=1 -sPTHREAD_POOL_SIZE=4)
