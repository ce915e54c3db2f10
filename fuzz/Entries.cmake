# The bodies of the fuzzers, one library each. The libFuzzer mains (fuzz preset) and the corpus
# replay test (default test run) both link them, so a seed or a finding runs the same code in
# both.
include_guard(GLOBAL)

set(_fuzz_dir ${MUSEUM_SOURCE_ROOT}/fuzz)

function(museum_add_fuzz_entry name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${MUSEUM_SOURCE_ROOT})
endfunction()

# The expression the table's fields were defined by, matched by PCRE2: the table fuzzer and the
# parser's tests compare the parser with it.
museum_add_fuzz_entry(museum_fuzz_csv_reference ${_fuzz_dir}/localization/CsvFieldReference.cpp)
target_link_libraries(museum_fuzz_csv_reference PUBLIC museum_localization_text)

museum_add_fuzz_entry(museum_fuzz_csv_table ${_fuzz_dir}/localization/CsvTableInput.cpp)
target_link_libraries(museum_fuzz_csv_table PUBLIC museum_localization_text museum_fuzz_csv_reference)

museum_add_fuzz_entry(museum_fuzz_stored_text ${_fuzz_dir}/files/StoredTextInput.cpp)
target_link_libraries(museum_fuzz_stored_text PUBLIC museum_subsystems)

museum_add_fuzz_entry(museum_fuzz_server_reply ${_fuzz_dir}/server/ServerReplyInput.cpp)
target_link_libraries(museum_fuzz_server_reply PUBLIC museum_subsystems)

museum_add_fuzz_entry(museum_fuzz_scene ${_fuzz_dir}/platform/engine/SceneInput.cpp)
target_link_libraries(museum_fuzz_scene PUBLIC museum_ui_toolkit)

museum_add_fuzz_entry(museum_fuzz_target_data ${_fuzz_dir}/platform/tracking/TargetDataInput.cpp)
target_link_libraries(museum_fuzz_target_data PUBLIC museum_tracking)

museum_add_fuzz_entry(museum_fuzz_camera_path ${_fuzz_dir}/platform/tracking/CameraPathInput.cpp)
target_link_libraries(museum_fuzz_camera_path PUBLIC museum_tracking)

museum_add_fuzz_entry(museum_fuzz_settings ${_fuzz_dir}/app/SettingsInput.cpp)
target_link_libraries(museum_fuzz_settings PUBLIC museum_app)

museum_add_fuzz_entry(museum_fuzz_date_time_fields ${_fuzz_dir}/widgets/DateTimeFieldInput.cpp)
target_link_libraries(museum_fuzz_date_time_fields PUBLIC museum_subsystems)

set(MUSEUM_FUZZ_CORPUS_DIR ${_fuzz_dir}/corpus)
