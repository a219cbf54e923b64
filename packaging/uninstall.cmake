# cmake -P uninstall.cmake -DMANIFEST=...: what the uninstall target runs. Removes every
# file the last `cmake --install` of this build put in place (its install_manifest.txt),
# then the folders of the plug-in's own that this leaves empty: the LV2 and VST3
# bundles, libexec/trevola-ostinaro and the documents' folder. Nothing else is touched.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing was installed from this build (no ${MANIFEST})")
endif()
file(STRINGS "${MANIFEST}" installed)
foreach(path IN LISTS installed)
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    file(REMOVE "${path}")
    message(STATUS "Removed ${path}")
  endif()
  get_filename_component(folder "${path}" DIRECTORY)
  while(folder MATCHES "/(TrevolaOstinaro\\.lv2|TrevolaOstinaro\\.vst3|trevola-ostinaro)(/|$)" AND IS_DIRECTORY "${folder}")
    file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
    if(left)
      break()
    endif()
    file(REMOVE_RECURSE "${folder}")
    message(STATUS "Removed ${folder}/")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
