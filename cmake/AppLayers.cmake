# The app's folders as layers, from the bottom. A folder's target may use only folders below
# it, and its sources may include only the folders its target uses: the build checks both, the
# first when configuring, the second before compiling the folder.
set(MUSEUM_APP_LAYERS core server files localization interface widgets ar screens app)
set(MUSEUM_LAYER_CHECK ${CMAKE_CURRENT_LIST_DIR}/CheckLayerIncludes.cmake)

# The target of an app folder: museum_app for app/, museum_app_FOLDER for the others.
function(museum_app_folder_target folder out)
  if(folder STREQUAL "app")
    set(${out} museum_app PARENT_SCOPE)
  else()
    set(${out} museum_app_${folder} PARENT_SCOPE)
  endif()
endfunction()

# museum_app_folder(SOURCES file... [USES folder...] [LINKS target...])
# Makes the static library of the calling folder (named after it) from SOURCES, using the
# app folders USES (each below this one) and the other libraries LINKS.
function(museum_app_folder)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "" "SOURCES;USES;LINKS")
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME folder)
  list(FIND MUSEUM_APP_LAYERS ${folder} own)
  if(own EQUAL -1)
    message(FATAL_ERROR "${folder}/ is not one of the app's layers (${MUSEUM_APP_LAYERS})")
  endif()
  museum_app_folder_target(${folder} target)
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${MUSEUM_SOURCE_ROOT})
  foreach(used IN LISTS ARG_USES)
    list(FIND MUSEUM_APP_LAYERS ${used} below)
    if(below EQUAL -1 OR NOT below LESS own)
      message(FATAL_ERROR "${folder}/CMakeLists.txt: ${folder} uses ${used}, which is not a "
                          "layer below it (from the bottom: ${MUSEUM_APP_LAYERS})")
    endif()
    museum_app_folder_target(${used} used_target)
    target_link_libraries(${target} PUBLIC ${used_target})
  endforeach()
  target_link_libraries(${target} PUBLIC ${ARG_LINKS})

  # Every header and source of the folder, its detail/ and platform parts too.
  file(GLOB_RECURSE checked CONFIGURE_DEPENDS LIST_DIRECTORIES false
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/layer-includes.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} "-DUSES=${ARG_USES}"
            "-DLAYERS=${MUSEUM_APP_LAYERS}" -DROOT=${MUSEUM_SOURCE_ROOT} -DSTAMP=${stamp}
            -P ${MUSEUM_LAYER_CHECK}
    DEPENDS ${checked} ${MUSEUM_LAYER_CHECK}
    COMMENT "Checking that ${folder}/ includes only the layers it uses"
    VERBATIM)
  add_custom_target(${target}_layer_check DEPENDS ${stamp})
  add_dependencies(${target} ${target}_layer_check)
endfunction()
