# Installs the built library into a scratch prefix, then configures, builds and runs the consumer project
# against that installed package, and loads the installed QML modules by URI from the prefix's import path.
# Run with -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DQMLTESTRUNNER=... -DQML_DIR=... -DQML_TESTS=...
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix"
    RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/build"
    "-DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix" "-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring the consumer failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK_DIR}/build" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "building the consumer failed: ${rc}")
endif()
execute_process(COMMAND "${WORK_DIR}/build/consumer" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the consumer failed: ${rc}")
endif()
# PRELOAD: the sanitizer runtimes, which qmltestrunner needs to load the modules of a sanitizer build.
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QML_IMPORT_PATH=
    "XDG_CACHE_HOME=${WORK_DIR}/home/cache" "XDG_DATA_HOME=${WORK_DIR}/home/data" "LD_PRELOAD=${PRELOAD}"
    "${QMLTESTRUNNER}" -input "${QML_TESTS}" -import "${WORK_DIR}/prefix/${QML_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the installed QML modules failed: ${rc}")
endif()
