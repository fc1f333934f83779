if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release)
endif()

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wnon-virtual-dtor)

# Results are exact to the bit on every processor, so no multiply and add may be fused.
# Nothing reads errno after a mathematical function; saying so lets sqrt and lrint be instructions.
add_compile_options(-ffp-contract=off -fno-math-errno)

# Highway dispatches statically: these flags select NEON and AVX2, not one of its slow fallbacks.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  add_compile_options(-march=armv8-a+crypto)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  add_compile_options(-march=x86-64-v3)
  add_compile_definitions(HWY_DISABLE_PCLMUL_AES)
endif()

if(MFNR_SANITIZE)
  add_compile_options(-fsanitize=${MFNR_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${MFNR_SANITIZE})
endif()
