# Install step: owners and modes of the run-time layout (see CMakeLists.txt). Runs with the
# variables root, bin, spool_dirs, print_logs and run_user set by the install(CODE) before it.
set(dest "$ENV{DESTDIR}")

execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
  set(as_root TRUE)
else()
  set(as_root FALSE)
  message(STATUS "Not installing as root: owners left as they are "
                 "(filters must be root's, spool folders and print logs ${run_user}'s)")
endif()

function(velqor_set owner mode path)
  if(as_root)
    execute_process(COMMAND chown ${owner} "${path}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "cannot give ${path} to ${owner}")
    endif()
  endif()
  execute_process(COMMAND chmod ${mode} "${path}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot set mode ${mode} on ${path}")
  endif()
endfunction()

# The product's folders, from the vendor folder down to the filters' folders.
get_filename_component(vendor "${root}" DIRECTORY)
foreach(dir "${vendor}" "${root}" "${bin}" "${bin}/tmp")
  velqor_set(root:root 0755 "${dest}${dir}")
endforeach()

# Everything in the filters' folders: root's, not writable by others; print logs excepted.
foreach(branch usb net)
  velqor_set(root:root 0755 "${dest}${bin}/${branch}")
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${dest}${bin}/${branch}/*")
  foreach(entry IN LISTS entries)
    string(REPLACE "${dest}" "" installed "${entry}")
    list(FIND print_logs "${installed}" log_index)
    if(log_index EQUAL -1)
      velqor_set(root:root go-w "${entry}")
    endif()
  endforeach()
endforeach()

foreach(dir IN LISTS spool_dirs)
  velqor_set(${run_user}:${run_user} 0750 "${dest}${dir}")
endforeach()

foreach(log IN LISTS print_logs)
  if(NOT EXISTS "${dest}${log}")
    file(TOUCH "${dest}${log}")
  endif()
  velqor_set(${run_user}:${run_user} 0644 "${dest}${log}")
endforeach()
