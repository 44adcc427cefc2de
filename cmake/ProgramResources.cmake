# norvane_program_resources(TARGET DESCRIPTION [DPI_AWARE]): the icon, version and manifest of
# one of our Windows programs, which is then signed. DPI_AWARE: the program scales itself for
# each monitor.
function(norvane_program_resources target description)
  cmake_parse_arguments(P "DPI_AWARE" "" "" ${ARGN})
  set(NORVANE_NAME ${target})
  set(NORVANE_DESCRIPTION ${description})
  set(NORVANE_ICON ${PROJECT_SOURCE_DIR}/assets/norvane.ico)
  set(NORVANE_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  set(NORVANE_DPI_SETTINGS "")
  if(P_DPI_AWARE)
    set(NORVANE_DPI_SETTINGS "
  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">
    <windowsSettings>
      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>
      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2</dpiAwareness>
    </windowsSettings>
  </application>")
  endif()
  set(shell ${PROJECT_SOURCE_DIR}/src/shell/win32)
  configure_file(${shell}/Program.manifest.in ${NORVANE_MANIFEST} @ONLY)
  configure_file(${shell}/Program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  target_link_libraries(${target} PRIVATE norvane_version)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
               ${NORVANE_ICON} ${NORVANE_MANIFEST})
  norvane_sign_program(${target})
endfunction()
