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
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY TARNIVEL_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY TARNIVEL_FOLDER_${name} ${folder})
  set_property(GLOBAL PROPERTY TARNIVEL_LINKS_${name} ${L_LINKS})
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

# Writes <build>/layers.txt: one line per source folder, "folder=folders;it;may;include", the
# folders of the libraries it links, directly or through others. The include check
# (cmake/CheckLayerIncludes.cmake, a test) holds every source's includes against it, which also
# catches what the link check cannot: an upward include that uses only inline code.
function(tarnivel_write_layer_map)
  get_property(libraries GLOBAL PROPERTY TARNIVEL_LIBRARIES)
  set(lines "")
  foreach(library IN LISTS libraries)
    get_property(folder GLOBAL PROPERTY TARNIVEL_FOLDER_${library})
    set(pending ${library})
    set(seen "")
    set(allowed "")
    while(pending)
      list(POP_FRONT pending current)
      if(current IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${current})
      get_property(current_folder GLOBAL PROPERTY TARNIVEL_FOLDER_${current})
      list(APPEND allowed ${current_folder})
      get_property(links GLOBAL PROPERTY TARNIVEL_LINKS_${current})
      foreach(link IN LISTS links)
        if(link IN_LIST libraries)
          list(APPEND pending ${link})
        endif()
      endforeach()
    endwhile()
    list(REMOVE_DUPLICATES allowed)
    string(APPEND lines "${folder}=${allowed}\n")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/layers.txt "${lines}")
endfunction()
