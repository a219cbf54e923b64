# cmake -P lv2_presets.cmake: run in the LV2 bundle after the framework's generator.
# A program only chooses the generation mode. The generated presets.ttl also carries
# every state value and every parameter as they stood in a new instance, so a preset
# chosen in a host would wipe the melody, the locks and the drums and reset every
# setting. Rewritten here to hold the `mode` value alone, read from the generated file
# so that what each program sets stays decided by the plug-in.
file(READ presets.ttl generated)
string(REGEX MATCHALL "<[^>\n]*#preset[0-9]+>\n" presets "${generated}")
if(NOT presets)
  message(FATAL_ERROR "presets.ttl holds no preset")
endif()
set(out "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n")
foreach(head IN LISTS presets)
  string(STRIP "${head}" uri)
  string(FIND "${generated}" "${head}" at)
  string(SUBSTRING "${generated}" ${at} -1 rest)
  if(NOT rest MATCHES "lv2:symbol \"mode\" ;[ \n]*pset:value ([0-9.+-]+)")
    message(FATAL_ERROR "presets.ttl: ${uri} sets no mode")
  endif()
  string(APPEND out "\n${uri}\n    lv2:port [\n        lv2:symbol \"mode\" ;\n        pset:value ${CMAKE_MATCH_1}\n    ] .\n")
endforeach()
file(WRITE presets.ttl "${out}")
