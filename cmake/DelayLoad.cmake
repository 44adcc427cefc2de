# Windows looks for a DLL that is not one of its KnownDLLs in the program's folder first, before
# main runs and before any search can be narrowed. The system libraries that are not are linked
# delay-loaded instead: each is loaded at its first call, after main has restricted the search
# to System32. norvane::NAME is that library for NAME (winhttp, bcrypt, msimg32).
function(norvane_delay_loaded name dll)
  find_library(NORVANE_IMPORT_${name} ${name} REQUIRED)
  set(folder ${CMAKE_BINARY_DIR}/delayload)
  set(def ${folder}/${name}.def)
  set(lib ${folder}/lib${name}_delay.a)
  file(MAKE_DIRECTORY ${folder})
  # Every function the import library names, as the DLL exports it.
  execute_process(COMMAND ${CMAKE_NM} -g --defined-only ${NORVANE_IMPORT_${name}}
                  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "I __imp_[A-Za-z0-9_@?$]+" imports "${symbols}")
  list(TRANSFORM imports REPLACE "^I __imp_" "")
  list(REMOVE_DUPLICATES imports)
  list(JOIN imports "\n" exports)
  file(WRITE ${def}.new "LIBRARY ${dll}\nEXPORTS\n${exports}\n")
  file(COPY_FILE ${def}.new ${def} ONLY_IF_DIFFERENT)
  find_program(DLLTOOL NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-dlltool dlltool REQUIRED)
  execute_process(COMMAND ${DLLTOOL} --input-def ${def} --dllname ${dll} --output-delaylib ${lib}
                  COMMAND_ERROR_IS_FATAL ANY)
  add_library(norvane::${name} STATIC IMPORTED GLOBAL)
  set_target_properties(norvane::${name} PROPERTIES IMPORTED_LOCATION ${lib}
                                                    INTERFACE_LINK_LIBRARIES delayimp)
endfunction()

if(WIN32)
  norvane_delay_loaded(winhttp winhttp.dll)
  norvane_delay_loaded(bcrypt bcrypt.dll)
  norvane_delay_loaded(msimg32 msimg32.dll)
endif()
