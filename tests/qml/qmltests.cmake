# QML tests: each folder of tests/qml/ is one test run of tst_*.qml files, importing the modules by URI
# from build/qml. They render offscreen with the software scene graph, which needs no OpenGL.

find_package(Qt6 6.4 REQUIRED COMPONENTS QuickTest)

# qmltestrunner with a local HTTP server for the Managers that the tests create (the context property
# testServer), and the test network configurations of the query model tests.
add_executable(velmora_qmltestrunner ${CMAKE_CURRENT_LIST_DIR}/qmltestmain.cpp ${CMAKE_CURRENT_LIST_DIR}/qmltestmain.qrc)
target_link_libraries(velmora_qmltestrunner PRIVATE Velmora VelmoraTestSupport Qt6::QuickTest Qt6::Qml)
target_include_directories(velmora_qmltestrunner PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/models)

# velmora_add_qml_test(<name> <folder> [runner]): runs the tests of tests/qml/<folder> with the given test
# runner, by default the one above.
function(velmora_add_qml_test name folder)
    set(runner velmora_qmltestrunner)
    if(ARGN)
        set(runner ${ARGN})
    endif()
    add_test(NAME ${name}
        COMMAND ${runner} -input ${CMAKE_CURRENT_LIST_DIR}/${folder} -import ${PROJECT_BINARY_DIR}/qml)
    velmora_set_test_environment(${name})
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "QT_QUICK_BACKEND=software")
    if(ARGN AND VELMORA_SANITIZER_PRELOAD)
        # A runner built elsewhere has no sanitizer runtime of its own.
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "LD_PRELOAD=${VELMORA_SANITIZER_PRELOAD}")
    endif()
endfunction()

velmora_add_qml_test(tst_qmlcore core)
velmora_add_qml_test(tst_qmlui ui Qt6::qmltestrunner)
velmora_add_qml_test(tst_qmlonboard onboard Qt6::qmltestrunner)
# A simulated ICE portal; the test environment unsets the variable first.
set_property(TEST tst_qmlonboard APPEND PROPERTY
    ENVIRONMENT_MODIFICATION "VELMORA_ONBOARD_FAKE_CONFIG=set:${CMAKE_CURRENT_LIST_DIR}/onboard/data/vehicle.json")
