# The results viewer window (Qt Widgets).
add_library(results_gui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TemplateResults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TemplateResults.h
)
set_target_properties(results_gui PROPERTIES AUTOMOC ON)
target_include_directories(results_gui PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(results_gui PUBLIC platform platform_qt Qt6::Widgets)
