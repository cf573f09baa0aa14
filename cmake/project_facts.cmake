# Facts about the product that the programs, the About box and the package all show, kept
# here once. They reach the sources through the generated header tqm_version.h (target
# tqm_version) and the package through packaging/CMakeLists.txt.

# The maker's web address as the windows show it (the caption writes it in capitals). A
# placeholder under the reserved .example domain until the maker's real address is known.
set(TQM_MAKER_NAME "Ostrevin")
set(TQM_MAKER_URL "www.ostrevin.example")
set(TQM_MAKER_MAIL "support@ostrevin.example")
set(TQM_LICENSE "MIT")
set(TQM_COPYRIGHT_YEARS "2026")

# The build date: the day of configuration, or of SOURCE_DATE_EPOCH where a reproducible
# build sets it (string(TIMESTAMP) reads it), so two builds of one source give one package.
string(TIMESTAMP TQM_BUILD_DATE "%Y-%m-%d" UTC)

set(TQM_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${PROJECT_SOURCE_DIR}/cmake/tqm_version.h.in"
               "${TQM_GENERATED_DIR}/tqm_version.h" @ONLY)
add_library(tqm_version INTERFACE)
target_include_directories(tqm_version INTERFACE "${TQM_GENERATED_DIR}")
