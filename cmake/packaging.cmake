# The archives, made by cpack in the build folder: the one place that says what each holds.
#   Windows: favscripts-VERSION-windows.zip, favscripts.exe and its README.txt.
#   Linux:   favscripts-VERSION-portable.tar.gz, a folder with the program, a user README, the
#            icon and a menu entry the user can install from wherever the folder is unpacked.
set(CPACK_PACKAGE_NAME favscripts)
if(TARGET favscripts_win32)
  # Notepad before Windows 10 reads neither LF line ends nor UTF-8 without its byte-order mark.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/ui/win32/README.txt")
  file(READ "${PROJECT_SOURCE_DIR}/ui/win32/README.txt" readme)
  string(REPLACE "\n" "\r\n" readme "${readme}")
  string(ASCII 239 187 191 bom)
  file(WRITE "${PROJECT_BINARY_DIR}/windows/README.txt" "${bom}${readme}")
  install(TARGETS favscripts_win32 RUNTIME DESTINATION .)
  install(FILES "${PROJECT_BINARY_DIR}/windows/README.txt" DESTINATION .)
  set(CPACK_PACKAGE_FILE_NAME "favscripts-${PROJECT_VERSION}-windows")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
elseif(TARGET favscripts_qt)
  install(TARGETS favscripts_qt RUNTIME DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)
  install(FILES app/desktop/README.txt resources/favscripts.svg app/desktop/favscripts.desktop.in
          DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)
  install(PROGRAMS app/desktop/install-menu-entry.sh DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)
  set(CPACK_PACKAGE_FILE_NAME "favscripts-${PROJECT_VERSION}-portable")
  set(CPACK_GENERATOR TGZ)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL portable)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_ARCHIVE_PORTABLE_FILE_NAME "favscripts-${PROJECT_VERSION}-portable")
  include(CPack)
endif()
