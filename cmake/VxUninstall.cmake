# Removes an install: every file that install_manifest.txt lists (under
# $DESTDIR where one is set, as the install put them there), then each
# directory they lay in that is left empty, bottom up, up to the directory
# they all share (the prefix), which stays. A directory that still holds
# anything stays, whoever made it; an empty one holds nothing another
# program could miss.
#   cmake -P cmake/VxUninstall.cmake BUILD/install_manifest.txt
# (the target "uninstall" runs it on the build's own list).
if(NOT CMAKE_ARGV3)
  message(FATAL_ERROR "usage: cmake -P VxUninstall.cmake BUILD/install_manifest.txt")
endif()
get_filename_component(manifest "${CMAKE_ARGV3}" ABSOLUTE)
if(NOT EXISTS "${manifest}")
  message(FATAL_ERROR "no ${manifest}: nothing was installed from this build (cmake --install writes that list)")
endif()
file(STRINGS "${manifest}" files)
if(NOT files)
  message(STATUS "${manifest} lists nothing to remove")
  return()
endif()

# below(PATH DIR OUT): whether PATH lies below the directory DIR.
function(below path dir out)
  string(FIND "${path}" "${dir}/" at)
  if(at EQUAL 0 OR (dir STREQUAL "/" AND NOT path STREQUAL "/"))
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The directory every file lies below.
list(GET files 0 first)
get_filename_component(top "${first}" DIRECTORY)
foreach(f IN LISTS files)
  if(NOT IS_ABSOLUTE "${f}" OR f STREQUAL "/")
    message(FATAL_ERROR "${manifest} names ${f}, which is no absolute path: not a list of installed files")
  endif()
  below("${f}" "${top}" inside)
  while(NOT inside)
    get_filename_component(top "${top}" DIRECTORY)
    below("${f}" "${top}" inside)
  endwhile()
endforeach()

set(dirs)
foreach(f IN LISTS files)
  set(path "$ENV{DESTDIR}${f}")
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    message(WARNING "${path} is a directory, not the file installed: left as it is")
  elseif(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Uninstalling: ${path}")
    file(REMOVE "${path}")
  else()
    message(STATUS "Not there: ${path}")
  endif()
  get_filename_component(dir "${f}" DIRECTORY)
  below("${dir}" "${top}" inside)
  while(inside)
    list(APPEND dirs "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
    below("${dir}" "${top}" inside)
  endwhile()
endforeach()

# Deeper ones first; rmdir removes a directory only when it is empty.
list(REMOVE_DUPLICATES dirs)
list(SORT dirs ORDER DESCENDING)
foreach(dir IN LISTS dirs)
  set(path "$ENV{DESTDIR}${dir}")
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    execute_process(COMMAND rmdir -- "${path}" RESULT_VARIABLE kept OUTPUT_QUIET ERROR_QUIET)
    if(kept EQUAL 0)
      message(STATUS "Removed the empty directory: ${path}")
    endif()
  endif()
endforeach()
