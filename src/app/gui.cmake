# The desktop application: the worksheet window with its commands, and the
# executable that starts it.
add_library(worksheet_gui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/EntryField.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EntryField.h
  ${CMAKE_CURRENT_LIST_DIR}/NoteField.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NoteField.h
  ${CMAKE_CURRENT_LIST_DIR}/TemplateForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TemplateForm.h
)
set_target_properties(worksheet_gui PROPERTIES AUTOMOC ON)
target_include_directories(worksheet_gui PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(worksheet_gui PUBLIC app_core results_gui platform_qt Qt6::Widgets)

add_executable(tavelkor ${CMAKE_CURRENT_LIST_DIR}/Tavelkor_Deutsche.cpp)
target_link_libraries(tavelkor PRIVATE worksheet_gui)
install(TARGETS tavelkor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Menu entry, icon and software-centre description of the desktop program.
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${packaging_dir}/org.example.Tavelkor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging_dir}/org.example.Tavelkor.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging_dir}/tavelkor.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 128 256)
  install(FILES ${packaging_dir}/icons/tavelkor-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tavelkor.png)
endforeach()
