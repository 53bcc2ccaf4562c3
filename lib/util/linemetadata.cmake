# Compiles the readable line table (resources/line-metadata/lines.csv) into the constant arrays of the line
# metadata lookup (linemetadata.cpp). Nothing is parsed at run time; the table is rebuilt when the data or the
# generator change, and the build fails when the data do not fit the table format.

find_package(Python3 3.6 REQUIRED COMPONENTS Interpreter)

set(_velmora_lmd_generator "${PROJECT_SOURCE_DIR}/scripts/generate-linemetadata.py")
set(_velmora_lmd_source "${CMAKE_CURRENT_SOURCE_DIR}/resources/line-metadata/lines.csv")
set(_velmora_lmd_table "${CMAKE_CURRENT_BINARY_DIR}/linemetadata_data_p.h")
add_custom_command(
    OUTPUT "${_velmora_lmd_table}"
    COMMAND Python3::Interpreter "${_velmora_lmd_generator}" --input "${_velmora_lmd_source}"
        --output "${_velmora_lmd_table}"
    DEPENDS "${_velmora_lmd_source}" "${_velmora_lmd_generator}"
    COMMENT "Generating the line metadata table from lines.csv"
    VERBATIM)
set_source_files_properties("${_velmora_lmd_table}" PROPERTIES GENERATED TRUE SKIP_AUTOGEN TRUE)
target_sources(Velmora PRIVATE "${_velmora_lmd_table}")
