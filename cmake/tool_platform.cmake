# What the tool and its model library need per system. On Windows the
# tool's POSIX calls go through tools/posix_win.h (force-included), the
# encodings through the Windows code page functions; elsewhere through the
# system and iconv.
if(WIN32)
  set(SCENAC_ENCODING_SOURCES ${CMAKE_SOURCE_DIR}/tools/encoding.cpp ${CMAKE_SOURCE_DIR}/tools/encoding_win.cpp
                              ${CMAKE_SOURCE_DIR}/tools/posix_win.cpp)
else()
  set(SCENAC_ENCODING_SOURCES ${CMAKE_SOURCE_DIR}/tools/encoding.cpp ${CMAKE_SOURCE_DIR}/tools/encoding_iconv.cpp)
endif()

# Every file of tools/ that is not the other system's.
function(scenac_tool_sources out)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*.cpp)
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_(posix|iconv)\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win\\.cpp$")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(scenac_tool_platform target)
  if(WIN32)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tools/win_include)
    target_compile_options(${target} PRIVATE -include ${CMAKE_SOURCE_DIR}/tools/posix_win.h)
    target_link_libraries(${target} PRIVATE shell32)
  endif()
endfunction()

# The header-only libraries come from the build machine's packages when
# cross-compiling: a package file of our own points at just their headers,
# so that no other header of the build machine is seen.
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(hosted ${CMAKE_BINARY_DIR}/host-headers)
  foreach(pkg CLI11:CLI nlohmann_json:nlohmann)
    string(REPLACE ":" ";" parts ${pkg})
    list(GET parts 0 name)
    list(GET parts 1 folder)
    find_path(${name}_HOST_INCLUDE ${folder} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
    if(NOT ${name}_HOST_INCLUDE)
      message(FATAL_ERROR "${name} headers not found (Debian: libcli11-dev, nlohmann-json3-dev)")
    endif()
    file(MAKE_DIRECTORY ${hosted}/${name}/include)
    file(CREATE_LINK ${${name}_HOST_INCLUDE}/${folder} ${hosted}/${name}/include/${folder} SYMBOLIC)
    file(WRITE ${hosted}/${name}/${name}Config.cmake
"if(NOT TARGET ${name}::${name})
  add_library(${name}::${name} INTERFACE IMPORTED)
  set_target_properties(${name}::${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${hosted}/${name}/include)
endif()
")
    set(${name}_DIR ${hosted}/${name} CACHE PATH "" FORCE)
  endforeach()
endif()
