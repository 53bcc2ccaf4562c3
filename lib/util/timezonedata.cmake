# Compiles the tz database's zone.tab into the library as the table of the time-zone lookup by coordinate
# (timezonelookup.cpp). Nothing is read at run time; the table is rebuilt when zone.tab changes.

set(VELMORA_ZONE_TAB "/usr/share/zoneinfo/zone.tab" CACHE FILEPATH
    "zone.tab of the tz database, compiled into the time-zone lookup by coordinate")
if(NOT EXISTS "${VELMORA_ZONE_TAB}")
    message(FATAL_ERROR "The tz database's zone table was not found at '${VELMORA_ZONE_TAB}'. Install the "
        "tzdata package or point VELMORA_ZONE_TAB at a zone.tab file.")
endif()

set(_velmora_tz_generator "${PROJECT_SOURCE_DIR}/cmake/generate-timezone-table.cmake")
set(_velmora_tz_table "${CMAKE_CURRENT_BINARY_DIR}/timezonetable_p.h")
add_custom_command(
    OUTPUT "${_velmora_tz_table}"
    COMMAND ${CMAKE_COMMAND} "-DZONE_TAB=${VELMORA_ZONE_TAB}" "-DOUTPUT=${_velmora_tz_table}"
        -P "${_velmora_tz_generator}"
    DEPENDS "${VELMORA_ZONE_TAB}" "${_velmora_tz_generator}"
    COMMENT "Generating the time-zone table from ${VELMORA_ZONE_TAB}"
    VERBATIM)
set_source_files_properties("${_velmora_tz_table}" PROPERTIES GENERATED TRUE SKIP_AUTOGEN TRUE)
target_sources(Velmora PRIVATE "${_velmora_tz_table}")
