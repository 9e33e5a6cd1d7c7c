# One static library per source folder. A library links only the libraries of the folders below
# it; which those are is written once, in its tarnivel_library call.
#
# The layering check links every library on its own, as a shared object that must resolve each of
# its symbols from the libraries it names: a call into a folder above (or beside) it that it does
# not link is then a link error, not something a later link happens to resolve.
if(TARNIVEL_SANITIZE)
  # The sanitizer runtimes are linked into executables only, so shared objects of instrumented
  # code always have undefined symbols.
  set(check_default OFF)
else()
  set(check_default ON)
endif()
option(TARNIVEL_CHECK_LAYERS "Link each library alone to prove it uses nothing above it"
       ${check_default})

# tarnivel_library(NAME SOURCES files... [LINKS libraries...])
function(tarnivel_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${TARNIVEL_GENERATED_DIR})
  target_link_libraries(${name} PUBLIC ${L_LINKS})
  tarnivel_warnings(${name})
  if(TARNIVEL_CHECK_LAYERS)
    add_library(${name}_layer_check SHARED ${PROJECT_SOURCE_DIR}/cmake/layer_check.cc)
    target_link_libraries(${name}_layer_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
    target_link_options(${name}_layer_check PRIVATE LINKER:--no-undefined)
    set_target_properties(${name}_layer_check PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/layer-check)
  endif()
endfunction()
