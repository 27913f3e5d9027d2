# The project's layers, each allowed to use only those listed after it.
# Dependencies point one way: the game program over the match and the
# menu toolkit, those over the engine, the engine over the image library,
# everything over the platform layer. The setup tools use the engine's
# enumeration and lists only.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.25)
endif()

set(VX_LAYERS platform image engine combat menu setup game assets)
set(VX_USES_platform)
set(VX_USES_image platform)
set(VX_USES_engine image platform)
set(VX_USES_combat engine image platform)
set(VX_USES_menu engine image platform)
set(VX_USES_setup engine platform)
set(VX_USES_game combat menu engine image platform)
set(VX_USES_assets engine image platform)

# Fails with a message naming every #include "<folder>/..." in <root>/<layer>
# that reaches a project folder the layer may not use.
function(vx_check_layer_includes root)
  set(faults)
  foreach(layer ${VX_LAYERS})
    set(forbidden ${VX_LAYERS})
    list(REMOVE_ITEM forbidden ${layer} ${VX_USES_${layer}})
    file(GLOB_RECURSE sources "${root}/${layer}/*.h" "${root}/${layer}/*.cpp")
    foreach(source ${sources})
      file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z_]+/")
      foreach(line ${includes})
        string(REGEX REPLACE "^[^\"]*\"([a-z_]+)/.*$" "\\1" folder "${line}")
        if(folder IN_LIST forbidden)
          file(RELATIVE_PATH where "${root}" "${source}")
          list(APPEND faults "  ${where}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(faults)
    list(JOIN faults "\n" text)
    message(FATAL_ERROR "A layer includes headers from above it:\n${text}")
  endif()
endfunction()

# Fails when a project library links a project library that its layer may
# not use. Called once every library is defined.
function(vx_check_layer_links)
  foreach(layer ${VX_LAYERS})
    set(allowed vx_${layer})
    foreach(lower ${VX_USES_${layer}})
      list(APPEND allowed vx_${lower} vx_${lower}_entry)
    endforeach()
    if(NOT TARGET vx_${layer})
      continue()
    endif()
    get_target_property(links vx_${layer} LINK_LIBRARIES)
    foreach(lib ${links})
      if(lib MATCHES "^vx_" AND NOT lib IN_LIST allowed)
        message(FATAL_ERROR "vx_${layer} links ${lib}, which lies above it or beside it")
      endif()
    endforeach()
  endforeach()
endfunction()

# Run as a script (cmake -DVX_ROOT=<sources> -P VxLayers.cmake) for the test.
if(CMAKE_SCRIPT_MODE_FILE AND VX_ROOT)
  vx_check_layer_includes("${VX_ROOT}")
endif()
