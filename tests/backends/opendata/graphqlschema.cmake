# The OpenTripPlanner query documents must validate against the published GraphQL schemas beside the
# project. Runs where Node.js and the "graphql" package are installed (scripts/setup-and-build.sh puts
# it into build/tools); skipped otherwise, and when the schemas are absent (VELMORA_SHARED_SCHEMAS, set in
# tests/CMakeLists.txt).
set(VELMORA_NODE_MODULES "${CMAKE_BINARY_DIR}/tools/node_modules" CACHE PATH "node_modules directory holding the graphql package")
find_program(VELMORA_NODE_EXECUTABLE NAMES node nodejs)
if(VELMORA_NODE_EXECUTABLE)
    add_test(NAME graphql_query_documents
        COMMAND ${VELMORA_NODE_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/validate-otp-queries.js
            "${VELMORA_SHARED_SCHEMAS}/otp" ${PROJECT_SOURCE_DIR}/lib/resources/otp)
    set_tests_properties(graphql_query_documents PROPERTIES
        SKIP_RETURN_CODE 77 TIMEOUT 60 ENVIRONMENT "NODE_PATH=${VELMORA_NODE_MODULES}")
else()
    message(STATUS "Node.js not found: the GraphQL query documents are not validated")
endif()
