# Precompiled headers (GCC, and clang in the fuzz build): the standard library and QtCore parsed once
# per build instead of once per source file, which is most of a small file's compile time. A
# precompiled header is taken only where the macros it was built with are defined the same way, so
# there are two: one for the programs' code (strict strings), one for tests and helpers. Each is
# built once by an empty host library that links QtCore alone and is reused by every target of its
# kind; a new target that links Qt gets it without asking.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$" OR CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
endif()

set(quorvane_pch_headers
    <algorithm> <functional> <memory> <optional> <utility> <variant> <vector>
    <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDateTime> <QtCore/QDir>
    <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QHash> <QtCore/QJsonArray> <QtCore/QJsonDocument>
    <QtCore/QJsonObject> <QtCore/QObject> <QtCore/QProcess> <QtCore/QRegularExpression>
    <QtCore/QString> <QtCore/QStringList> <QtCore/QTemporaryDir> <QtCore/QTimer> <QtCore/QVariant>)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/pch_host.cpp CONTENT "// Hosts a precompiled header.\n")
foreach(kind programs tests)
    add_library(pch_${kind} STATIC ${CMAKE_BINARY_DIR}/generated/pch_host.cpp)
    target_link_libraries(pch_${kind} PRIVATE Qt6::Core)
    target_precompile_headers(pch_${kind} PRIVATE ${quorvane_pch_headers})
endforeach()
quorvane_strict_strings(pch_programs)

function(quorvane_targets_below dir out)
    get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        quorvane_targets_below(${sub} more)
        list(APPEND found ${more})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

quorvane_targets_below(${PROJECT_SOURCE_DIR} all_targets)
foreach(target IN LISTS all_targets)
    get_target_property(type ${target} TYPE)
    get_target_property(libs ${target} LINK_LIBRARIES)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$" OR target MATCHES "^pch_"
            OR NOT libs MATCHES "(^|;)(Qt6::|platform|translation|quorvane_core|quorvane_gui|fetchwick_core|fetchwick_gui|guisupport)")
        continue()
    endif()
    get_target_property(defines ${target} COMPILE_DEFINITIONS)
    if(defines MATCHES "QT_NO_CAST_FROM_ASCII")
        target_precompile_headers(${target} REUSE_FROM pch_programs)
    else()
        target_precompile_headers(${target} REUSE_FROM pch_tests)
    endif()
endforeach()
