# ccache for every build of the tree (plain, sanitizers, fuzz, the mingw cross build), its cache
# in the user's cache folder. Keys leave out where the checkout is: paths under the source folder
# are read relative to it and the working folder is not hashed, so a fresh clone elsewhere on the
# machine compiles from what another clone left; __FILE__ and debug information name files from
# the source folder alike, so a reused object names the clone that uses it.
option(NORVANE_CCACHE "Compile through ccache when it is installed" ON)
find_program(NORVANE_CCACHE_PROGRAM ccache)
find_program(NORVANE_ENV_PROGRAM env)
if(NORVANE_CCACHE AND NORVANE_CCACHE_PROGRAM AND NORVANE_ENV_PROGRAM)
  # Precompiled headers are hashed by their contents; their defines and dates are the build's.
  set(launcher ${NORVANE_ENV_PROGRAM} CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${NORVANE_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
endif()
