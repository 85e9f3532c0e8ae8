# Widget tests of the results viewer (Qt Test, offscreen platform).
find_program(PDFTOTEXT_EXECUTABLE pdftotext)
add_executable(results_viewer_gui ${CMAKE_CURRENT_LIST_DIR}/results_viewer_gui.cpp)
set_target_properties(results_viewer_gui PROPERTIES AUTOMOC ON)
target_link_libraries(results_viewer_gui PRIVATE results_gui platform_qt Qt6::Test)
target_compile_definitions(results_viewer_gui PRIVATE
  PDFTOTEXT_EXECUTABLE="${PDFTOTEXT_EXECUTABLE}")
add_test(NAME results_viewer_gui COMMAND results_viewer_gui)
set_tests_properties(results_viewer_gui PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
